/*
 * Downloads over HTTPS with libcurl, either in pieces to a DownloadSink or as one string.
 * download() sets up a handle and runs it to the end on the calling thread; meanwhile libcurl
 * calls onWrite and onProgress. These can only abort, so onWrite leaves the reason in a Transfer
 * on download()'s stack. Afterwards download() reads that record before curl's own result code,
 * and throws an UpdateError with a readable message or passes on the sink's own exception.
 */
#include "update/https_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "update/error.h"
#include "update/manifest.h"

namespace qb::update {
namespace {

// Several threads may arrive here at once; one does the setup and the others wait. If it throws,
// the once_flag stays unset and the next call tries again.
void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw UpdateError("the HTTPS library failed to start");
    });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// State of one download, shared with the C callbacks through a raw pointer, so it must outlive
// curl_easy_perform. `received` never exceeds `maxBytes`.
struct Transfer {
    CURL* curl = nullptr;
    const DownloadSink* sink = nullptr;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool started = false;
    bool tooLarge = false;
    long badStatus = 0;
    std::exception_ptr error;

    // Tells the sink the announced size once, before the first chunk. Curl reports -1 when the
    // server gave no length, which becomes nullopt. With a limit of 1000, an announced 1001 stops
    // here before the sink hears anything.
    void start() {
        if (started) return;
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::optional<std::uint64_t> announced;
        if (length >= 0) announced = static_cast<std::uint64_t>(length);
        if (announced && *announced > maxBytes) {
            tooLarge = true;
            return;
        }
        if (sink->started) sink->started(announced);
    }
};

// Returning anything but `len` makes curl abort the transfer.
std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    try {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        // Statuses from 400 up are already stopped by FAILONERROR; this keeps bodies of others,
        // such as 206, from the sink.
        if (status != 200) {
            t->badStatus = status;
            return CURL_WRITEFUNC_ERROR;
        }
        t->start();
        if (t->tooLarge) return CURL_WRITEFUNC_ERROR;
        // This catches bodies sent without a length. Subtracting cannot wrap, as `received` is at
        // most `maxBytes`: with 990 of 1000 received, 10 more bytes pass and 11 are refused.
        if (len > t->maxBytes - t->received) {
            t->tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t->received += len;
        if (len > 0 && t->sink->chunk) t->sink->chunk(data, len);
        return len;
    } catch (...) {
        // An exception must not unwind through curl's C frames, so it is kept here and rethrown by
        // download().
        t->error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

// Curl also calls this while no data flows, so a stalled transfer can be cancelled. A nonzero
// result ends it with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    return (*cancelled)() ? 1 : 0;
}

void setOpt(CURLcode rc) {
    if (rc != CURLE_OK)
        throw UpdateError(std::string("the HTTPS client could not be set up: ") + curl_easy_strerror(rc));
}

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {}

// `what` opens the error messages, as in "<what> failed: ...". When this throws, the sink may
// already have received part of the data.
void HttpsClient::download(std::string_view url, std::string_view what, const DownloadSink& sink) const {
    const std::string prefix = std::string(what) + " failed: ";
    if (!isHttpsUrl(url)) throw UpdateError(prefix + "the address is not https: " + std::string(url));
    ensureCurl();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw UpdateError(prefix + "the HTTPS client could not be set up");
    CURL* c = handle.get();

    Transfer t;
    t.curl = c;
    t.sink = &sink;
    t.maxBytes = options_.maxBytes;
    char errbuf[CURL_ERROR_SIZE] = {};
    // A string_view need not end in a null byte, which curl requires, hence the copy.
    const std::string urlText(url);

    setOpt(curl_easy_setopt(c, CURLOPT_URL, urlText.c_str()));
    setOpt(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
    // The option above covers the first address only; this one holds redirects to https as well.
    setOpt(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    setOpt(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    setOpt(curl_easy_setopt(c, CURLOPT_MAXREDIRS, options_.maxRedirects));
    setOpt(curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    setOpt(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    setOpt(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!options_.caFile.empty()) setOpt(curl_easy_setopt(c, CURLOPT_CAINFO, options_.caFile.c_str()));
    // Without this, curl may use signals for timeouts, which does not work in a program with
    // several threads.
    setOpt(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    setOpt(curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L));
    setOpt(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds));
    setOpt(curl_easy_setopt(c, CURLOPT_TIMEOUT, options_.totalTimeoutSeconds));
    // Less than 1 byte per second for the stall time counts as a timeout, so a dead connection
    // ends before the total limit.
    setOpt(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
    setOpt(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds));
    // Lets curl refuse an announced size early; onWrite still counts the bytes that really arrive.
    setOpt(curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes)));
    setOpt(curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillarbent-updater"));
    setOpt(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf));
    setOpt(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite));
    setOpt(curl_easy_setopt(c, CURLOPT_WRITEDATA, &t));
    if (options_.cancelled) {
        setOpt(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress));
        setOpt(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &options_.cancelled));
        // Curl ignores the progress function unless NOPROGRESS is turned off.
        setOpt(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    }

    const CURLcode rc = curl_easy_perform(c);
    // An abort from onWrite reaches us only as a general write error, so the recorded causes are
    // checked before the switch on `rc`.
    if (t.error) std::rethrow_exception(t.error);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw UpdateError(prefix + "the response is larger than the limit of " + std::to_string(options_.maxBytes) +
                          " bytes");
    // `badStatus` is set when onWrite saw the answer; after FAILONERROR it is still 0 and the
    // status read from curl is used.
    if (t.badStatus != 0 || rc == CURLE_HTTP_RETURNED_ERROR)
        throw UpdateError(prefix + "the server answered HTTP " + std::to_string(t.badStatus ? t.badStatus : status));
    switch (rc) {
        case CURLE_OK:
            break;
        case CURLE_UNSUPPORTED_PROTOCOL: {
            // Both addresses belong to the curl handle, so they are copied. The effective address
            // is the fallback when curl names no redirect target.
            char* target = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
            std::string where = target ? std::string(target) : std::string();
            if (where.empty()) {
                char* effective = nullptr;
                curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
                if (effective) where = effective;
            }
            throw UpdateError(prefix + "refused a redirect to a non-https address" +
                              (where.empty() ? "" : " (" + where + ")"));
        }
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            throw UpdateError(prefix + "the server's certificate is not trusted (" + std::string(errbuf) + ")");
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            throw UpdateError(prefix + "the connection was cut before the transfer finished");
        case CURLE_OPERATION_TIMEDOUT:
            throw UpdateError(prefix + "the transfer timed out");
        case CURLE_ABORTED_BY_CALLBACK:
            throw UpdateError(prefix + "the transfer was cancelled");
        case CURLE_TOO_MANY_REDIRECTS:
            throw UpdateError(prefix + "too many redirects");
        default:
            throw UpdateError(prefix + (errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc))));
    }
    // An answer without a body, such as 204, never reaches onWrite, so its status is checked here.
    if (status != 200) throw UpdateError(prefix + "the server answered HTTP " + std::to_string(status));
    // An empty 200 answer has not called start() yet, and the sink still has to hear that the
    // transfer began. After a normal body this does nothing.
    t.start();
    if (t.tooLarge)
        throw UpdateError(prefix + "the response is larger than the limit of " + std::to_string(options_.maxBytes) +
                          " bytes");
}

// Memory use is bounded by `maxBytes`. If download() throws, the partial body is discarded, so a
// caller never gets a cut-off text.
std::string HttpsClient::get(std::string_view url, std::string_view what) const {
    std::string body;
    DownloadSink sink;
    sink.chunk = [&body](const char* data, std::size_t len) { body.append(data, len); };
    download(url, what, sink);
    return body;
}

}  // namespace qb::update
