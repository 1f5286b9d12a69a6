// The per-user single-instance claim: a Unix socket in a 0700 folder, watched
// from the GLib main loop. Only peers of the same user are heard; launches
// are capped (core/desktop.h).
#pragma once

#include "core/desktop.h"
#include "core/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace qb {

class SocketSingleInstance : public SingleInstance {
  public:
    // How long a later launch waits for the running instance to take its launch.
    static constexpr int kHandOverTimeoutSeconds = 10;

    // runtime_dir: folder for the socket <name>.sock (created 0700 if missing).
    SocketSingleInstance(std::string runtime_dir, std::string name);
    ~SocketSingleInstance() override;
    SocketSingleInstance(const SocketSingleInstance&) = delete;
    SocketSingleInstance& operator=(const SocketSingleInstance&) = delete;

    enum class Outcome { Primary, HandedOver, Failed };
    // Becomes the running instance, or hands `launch` to the running one.
    Outcome claim(const Launch& launch, std::string* error = nullptr);
    // The listening socket (Primary only), to watch for readability.
    int listen_fd() const { return listen_fd_; }
    // Accepts and reads one waiting connection; nothing if the peer is another
    // user, sent too much, or sent something unreadable.
    std::optional<Launch> accept_one();
    const std::string& socket_path() const { return path_; }

    // SingleInstance: claim, and on success watch the socket on the default
    // main context, calling the handler on the main thread per later launch.
    bool acquire(const std::vector<std::string>& argv, Handler on_second_launch) override;
    // Closes and removes the socket.
    void release() override;
    bool reclaim() override;
    // Set when acquire() could neither claim nor hand over.
    const std::optional<std::string>& error() const { return error_; }

  private:
    void watch();

    std::string dir_, path_;
    int listen_fd_ = -1;
    unsigned watch_id_ = 0;
    Handler handler_;
    std::optional<std::string> error_;
};

// Folder for the single-instance socket: $XDG_RUNTIME_DIR/<identifier>, or a
// per-user folder under /tmp when there is no runtime folder.
std::string instance_runtime_dir(const std::string& identifier);

}  // namespace qb
