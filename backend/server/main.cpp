// quillarbent-backend: the local stand-in for the hosted backend (table API,
// auth API, storage API) over the private PostgreSQL cluster.
#include "connections.h"
#include "server.h"

#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    qb::App app;
    try {
        app.config = qb::parseConfig(std::vector<std::string>(argv + 1, argv + argc),
                                     [](const char* n) { return std::getenv(n); });
    } catch (const std::invalid_argument& e) {
        std::cerr << "quillarbent-backend: " << e.what() << std::endl;
        return 2;
    }
    app.db = qb::makePgDb(app.config);

    // Replies of a few hundred kilobytes are built for every list read: keep
    // such blocks in the heap for reuse instead of mapping and unmapping fresh
    // pages each time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);

    // Ctrl+C and SIGTERM are taken by one thread that stops the server; every
    // other thread has them blocked.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    qb::Listener listener(server);
    server.set_payload_max_length(app.config.maxBodyBytes);
    qb::installCommonHandlers(server);
    server.Get("/health",
               [](const httplib::Request&, httplib::Response& res) { qb::sendJson(res, 200, R"({"status":"ok"})"); });
    qb::registerRestRoutes(server, app);
    qb::registerAuthRoutes(server, app);
    qb::registerStorageRoutes(server, app);

    std::thread stopper([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });

    // Loopback only: the server is a development and test stand-in.
    bool ok = server.bind_to_port("127.0.0.1", app.config.port);
    if (ok) {
        listener.deepenListenQueue();
        std::cerr << "quillarbent-backend listening on 127.0.0.1:" << app.config.port
                  << (app.config.dev ? " (dev)" : "") << std::endl;
        ok = server.listen_after_bind();
    } else {
        std::cerr << "quillarbent-backend: cannot listen on 127.0.0.1:" << app.config.port << " (in use?)" << std::endl;
    }
    kill(getpid(), SIGTERM);  // wakes the stopper if listen ended on its own
    stopper.join();
    std::cerr << "quillarbent-backend stopped" << std::endl;
    return ok ? 0 : 1;
}
