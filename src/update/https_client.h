// HTTPS GET on libcurl: TLS 1.2 or newer, certificate and host name always
// verified, https-only redirects, proxy environment variables honoured, size
// and time caps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb::update {

struct HttpsOptions {
    // Extra trust anchors (a PEM file) used instead of the system store. Empty in
    // the application; tests point it at their own certificate authority.
    std::string caFile;
    std::uint64_t maxBytes = 256ull << 20;
    long connectTimeoutSeconds = 30;
    long totalTimeoutSeconds = 30 * 60;
    // A transfer slower than 1 byte per second for this long is given up.
    long stallTimeoutSeconds = 60;
    long maxRedirects = 5;
    // Polled during a transfer; returning true abandons it (for example when the
    // program is quitting).
    std::function<bool()> cancelled;
};

struct DownloadSink {
    // Called once, before the first chunk (and also for an empty body), with the
    // announced length when the server gave one.
    std::function<void(std::optional<std::uint64_t> contentLength)> started;
    // Called once per chunk received.
    std::function<void(const char* data, std::size_t len)> chunk;
};

class HttpsClient {
  public:
    explicit HttpsClient(HttpsOptions options = {});

    // Whole body of a 200 response; throws UpdateError (prefixed by `what`).
    std::string get(std::string_view url, std::string_view what) const;

    // Streams a 200 response into `sink`; throws UpdateError (prefixed by `what`).
    void download(std::string_view url, std::string_view what, const DownloadSink& sink) const;

    const HttpsOptions& options() const { return options_; }

  private:
    HttpsOptions options_;
};

}  // namespace qb::update
