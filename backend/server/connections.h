// How the HTTP server takes connections. The HTTP library serves each
// keep-alive connection on one worker thread for as long as it stays open, so
// a fixed pool smaller than the number of open connections leaves the extra
// ones unserved until another closes. The workers here grow with the number
// of open connections instead, and the listen queue is deep enough for a
// burst of new ones.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qb {

// Runs each task (one connection) on an idle worker, or on a new one while
// fewer than `maxThreads` exist; past that, tasks wait for a worker.
// Workers are kept once started.
class ConnectionWorkers : public httplib::TaskQueue {
  public:
    explicit ConnectionWorkers(size_t maxThreads) : max_(maxThreads) {}
    ~ConnectionWorkers() override;
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

  private:
    void work();
    const size_t max_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

// Sets the server's worker pool, keep-alive policy and socket options, and
// deepens the listen queue once the socket is bound (deepenListenQueue).
class Listener {
  public:
    explicit Listener(httplib::Server& server);
    // Raises the listen backlog of the bound socket to the system's maximum.
    void deepenListenQueue() const;

  private:
    std::shared_ptr<int> fd_ = std::make_shared<int>(-1);
};

}  // namespace qb
