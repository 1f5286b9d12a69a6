#include "connections.h"

#include <sys/socket.h>

namespace qb {

namespace {

// More connections than this queue for a worker; the client library of the
// app opens a handful per window.
constexpr size_t kMaxWorkers = 1024;
// Requests one connection may carry before the server closes it.
constexpr size_t kKeepAliveRequests = 100000;

}  // namespace

ConnectionWorkers::~ConnectionWorkers() {
    shutdown();
}

void ConnectionWorkers::enqueue(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    // Every queued connection needs a worker of its own: a busy one may stay
    // busy for as long as its client keeps the connection.
    if (idle_ < jobs_.size() && threads_.size() < max_)
        threads_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
}

void ConnectionWorkers::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
}

void ConnectionWorkers::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping, nothing left
        auto fn = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
    }
}

Listener::Listener(httplib::Server& server) {
    server.new_task_queue = [] { return new ConnectionWorkers(kMaxWorkers); };
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_tcp_nodelay(true);
    // SO_REUSEADDR only: a second server on the same port must fail to start
    // rather than share the port (SO_REUSEPORT) and split the requests.
    auto fd = fd_;
    server.set_socket_options([fd](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *fd = sock;
    });
}

void Listener::deepenListenQueue() const {
    // The HTTP library listens with a queue of 5: a burst of new connections
    // overflows it, and the kernel then drops the handshakes, which the
    // clients retry only after one, three, seven seconds. Listening again on
    // the bound socket only changes the queue's length.
    if (*fd_ >= 0) ::listen(*fd_, SOMAXCONN);
}

}  // namespace qb
