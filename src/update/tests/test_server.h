// An HTTPS server on 127.0.0.1 with a certificate from the fixtures folder.
#pragma once

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "fixtures.h"

namespace qb::update::test {

// Serves from its own thread for as long as the object lives. url() and plainUrl() name the same
// TLS port and differ only in the scheme.
class TestServer {
  public:
    TestServer(const std::string& cert, const std::string& key)
        : server_((fixtureDir() / cert).c_str(), (fixtureDir() / key).c_str()) {
        // Checked before the thread starts, because throwing with a joinable thread would end the
        // program.
        if (!server_.is_valid()) throw std::runtime_error("the test server cannot load its certificate");
        // The system picks a free port, and port_ is set before the thread exists.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TestServer() {
        // Must come before join(), which would otherwise wait for a listening loop that does not
        // end.
        server_.stop();
        thread_.join();
    }
    httplib::SSLServer& http() { return server_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::string plainUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace qb::update::test
