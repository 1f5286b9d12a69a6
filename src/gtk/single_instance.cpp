/*
 * Lets one process per user hold a Unix stream socket while later launches send it their arguments
 * and working folder. claim() either binds the path or, when it is taken, connects, sends the
 * launch, closes its writing side and waits for one byte. In the holder, the GLib watch calls
 * accept_one(), which reads to the end of the stream, answers, and returns the launch for the
 * handler. A listen_fd_ of zero or more marks a held claim; release() gives it up, and reclaim()
 * tries to get it back with the handler that acquire() stored.
 */
#include "gtk/single_instance.h"

#include "base/fd.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qb {

namespace {

// send may take only part of the data, so the loop goes on from `off`. MSG_NOSIGNAL turns a closed
// peer into an error return instead of a SIGPIPE that would end the process.
bool send_all(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the size into a zeroed struct keeps the path terminated. A longer
    // path would be cut, so claim() checks the length first.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    return addr;
}

UniqueFd connect_to(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fd;
    sockaddr_un addr = address_of(path);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) fd.reset();
    return fd;
}

}  // namespace

// Only an absolute XDG_RUNTIME_DIR counts. With identifier "app" and user id 1000,
// "/run/user/1000" gives "/run/user/1000/app", and an unset variable gives "/tmp/app-1000", where
// the id keeps users apart.
std::string instance_runtime_dir(const std::string& identifier) {
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/') return std::string(rt) + "/" + identifier;
    return "/tmp/" + identifier + "-" + std::to_string(::getuid());
}

SocketSingleInstance::SocketSingleInstance(std::string runtime_dir, std::string name)
    : dir_(std::move(runtime_dir)), path_(dir_ + "/" + name + ".sock") {}

SocketSingleInstance::~SocketSingleInstance() {
    release();
}

SocketSingleInstance::Outcome SocketSingleInstance::claim(const Launch& launch, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return Outcome::Failed;
    };
    // Equality fails too, because the terminating null needs a byte: a 108-byte sun_path holds 107
    // characters.
    if (path_.size() >= sizeof(sockaddr_un{}.sun_path)) return fail("socket path too long: " + path_);
    if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + dir_ + ": " + std::strerror(errno));
    // An existing folder passed mkdir's check, so its type and owner are tested here. lstat does
    // not follow a symbolic link, which therefore fails the folder test.
    struct stat st {};
    if (::lstat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return fail(dir_ + " is not a folder of this user");
    // The mask picks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
    // is kept.
    if ((st.st_mode & 077) != 0 && ::chmod(dir_.c_str(), 0700) != 0) return fail("cannot restrict " + dir_);

    // The first round may find a stale socket file and remove it; the second then binds, or hands
    // over to a launch that bound in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return fail(std::string("socket: ") + std::strerror(errno));
        sockaddr_un addr = address_of(path_);
        // bind creates the socket file and fails with EADDRINUSE when the path exists, whether its
        // owner is alive or not. Only the connect below tells the two apart.
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            if (::listen(fd.get(), 8) != 0) return fail(std::string("listen: ") + std::strerror(errno));
            ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
            listen_fd_ = fd.release();
            return Outcome::Primary;
        }
        int bind_err = errno;
        if (bind_err != EADDRINUSE) return fail(std::string("bind: ") + std::strerror(bind_err));
        UniqueFd peer = connect_to(path_);
        if (peer.valid()) {
            // A running instance that hangs must not hang every later launch too.
            timeval tv{kHandOverTimeoutSeconds, 0};
            ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
            // accept_one() reads until the end of the stream, so the writing side is closed after
            // sending; the other direction stays open for the answer.
            bool ok = send_all(peer.get(), encode_launch(launch));
            ::shutdown(peer.get(), SHUT_WR);
            char ack;
            // Zero means the peer closed without taking the launch, and -1 an error or timeout.
            // The value of the byte is not looked at.
            ssize_t n = ok ? ::recv(peer.get(), &ack, 1, 0) : -1;
            if (n == 1) return Outcome::HandedOver;
            return fail("the running instance did not answer");
        }
        // Nobody listens: a stale socket from a process that died. Replace it.
        ::unlink(path_.c_str());
    }
    return fail("cannot claim " + path_);
}

std::optional<Launch> SocketSingleInstance::accept_one() {
    if (listen_fd_ < 0) return std::nullopt;
    // The listening socket is non-blocking, so this fails at once when nobody waits, which ends
    // the loop in watch().
    UniqueFd fd(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
        return std::nullopt;
    // Reading runs inside the main loop's callback, so a silent peer must not block a recv for
    // long.
    timeval tv{2, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string data;
    char buf[4096];
    while (true) {
        ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // Tested after the append, so data can pass the cap by up to one buffer, 4096 bytes.
        if (data.size() > kMaxLaunchBytes) break;
    }
    auto launch = decode_launch(data);
    // The answer confirms that the launch was received and decoded; the handler runs only
    // afterwards.
    if (launch) send_all(fd.get(), "k");
    return launch;
}

// False covers both a launch handed over and a failure; only the failure sets error_.
bool SocketSingleInstance::acquire(const std::vector<std::string>& argv, Handler on_second_launch) {
    std::string cwd;
    if (char* c = ::getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    std::string err;
    switch (claim({argv, cwd}, &err)) {
        case Outcome::HandedOver:
            return false;
        case Outcome::Failed:
            error_ = err;
            return false;
        case Outcome::Primary:
            break;
    }
    // Must be stored before watch(), which does nothing without a handler. It stays stored after
    // release() so that reclaim() can use it.
    handler_ = std::move(on_second_launch);
    watch();
    return true;
}

void SocketSingleInstance::watch() {
    if (listen_fd_ < 0 || !handler_) return;
    watch_id_ = g_unix_fd_add(
        listen_fd_, G_IO_IN,
        +[](gint, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SocketSingleInstance*>(data);
            while (auto launch = self->accept_one()) self->handler_(launch->args, launch->cwd);
            return G_SOURCE_CONTINUE;
        },
        this);
}

// The watch goes first so that the main loop never polls a closed descriptor. The file is removed
// only by a holder, so a launch that was handed over leaves the running instance's socket alone.
// Resetting both fields makes a second call, such as the destructor's, do nothing.
void SocketSingleInstance::release() {
    if (watch_id_) {
        g_source_remove(watch_id_);
        watch_id_ = 0;
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(path_.c_str());
    }
}

bool SocketSingleInstance::reclaim() {
    if (listen_fd_ >= 0) return true;
    // Another program that took the claim meanwhile keeps it: this launch
    // would only be handed to it, so nothing is sent.
    if (auto peer = connect_to(path_); peer.valid()) return false;
    // The empty launch only fills the parameter, since becoming the holder sends nothing.
    if (claim({{}, ""}) != Outcome::Primary) return false;
    watch();
    return true;
}

}  // namespace qb
