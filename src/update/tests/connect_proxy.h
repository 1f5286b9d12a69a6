// A minimal HTTP CONNECT proxy on 127.0.0.1 that records the tunnels it opens.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::update::test {

// Listens on a loopback port from a background thread, reads one CONNECT request per connection,
// notes its target and relays bytes both ways until either side closes. The constructor has the
// port ready before it returns, so url() is usable at once, and the destructor stops and joins the
// thread. Connections are served one after another, so a second client waits in the listen queue
// until the first tunnel ends. The mutex covers the target list, which the proxy thread extends
// while a test may be reading it.
class ConnectProxy {
  public:
    ConnectProxy() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 8);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port was zero at bind, so the kernel picked a free one; getsockname wrote it into
        // addr in network byte order.
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { acceptLoop(); });
    }
    ~ConnectProxy() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> tunnels() {
        std::lock_guard lock(mutex_);
        return tunnels_;
    }

  private:
    void acceptLoop() {
        while (!stop_) {
            int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            serve(client);  // one tunnel at a time is enough here
            ::close(client);
        }
    }

    void serve(int client) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1) head += c;
        // "CONNECT 127.0.0.1:443 HTTP/1.1"
        if (head.rfind("CONNECT ", 0) != 0) return;
        std::string target = head.substr(8, head.find(' ', 8) - 8);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the address is parsed or connected, so a target that cannot be
            // reached is listed too.
            tunnels_.push_back(target);
        }
        std::size_t colon = target.rfind(':');
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1))));
        if (::inet_pton(AF_INET, target.substr(0, colon).c_str(), &addr.sin_addr) != 1) return;
        int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(upstream);
            return;
        }
        const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        char buf[16384];
        // The one-second timeout lets an idle tunnel notice stop_; after a timeout both revents
        // are zero and neither side is read.
        while (!stop_ && ::poll(fds, 2, 1000) >= 0) {
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                // Index 1 - i is the opposite socket. End of stream, an error or a short send on
                // either side ends the whole tunnel.
                if (n <= 0 || ::send(fds[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) closed = true;
            }
            if (closed) break;
        }
        ::close(upstream);
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> tunnels_;
};

}  // namespace qb::update::test
