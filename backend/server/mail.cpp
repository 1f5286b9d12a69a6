/*
 * Stores outgoing mail in local files instead of delivering it, and lets a developer read it back
 * over HTTP. Each address has one file with one JSON object per line; sendMail appends to it and
 * mailFor returns its messages oldest first. Both hold the same mutex, so within this process a
 * read never meets a half-written line.
 */
#include "mail.h"

#include "auth_util.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace qb {
namespace {

std::mutex mailMutex;

// The sink file of an address: named by a hash, never by the address itself.
std::filesystem::path mailFile(const App& app, const std::string& address) {
    return std::filesystem::path(app.config.dataDir) / "mail" / (util::sha256Hex(util::lower(address)) + ".jsonl");
}

}  // namespace

void sendMail(const App& app, const MailMessage& m) {
    std::lock_guard lock(mailMutex);
    auto file = mailFile(app, m.to);
    std::filesystem::create_directories(file.parent_path());
    // Replaces the mode on every send, so group and others lose access even if the directory
    // already existed.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::ofstream out(file, std::ios::app);
    out << json{{"to", m.to}, {"subject", m.subject}, {"text", m.text}, {"links", m.links}}.dump() << '\n';
    if (!out) throw std::runtime_error("could not write to the mail sink");
}

json mailFor(const App& app, const std::string& address) {
    std::lock_guard lock(mailMutex);
    json list = json::array();
    // An address without mail has no file; the first getline then fails and the result is an empty
    // array.
    std::ifstream in(mailFile(app, address));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A line that does not parse is skipped, so the other messages stay readable.
        auto msg = json::parse(line, nullptr, false);
        if (!msg.is_discarded()) list.push_back(std::move(msg));
    }
    return list;
}

void registerMailRoutes(httplib::Server& server, App& app) {
    server.Get("/dev/mail", [&app](const httplib::Request& req, httplib::Response& res) {
        // Outside dev mode, or from another machine, the route answers as if it did not exist.
        if (!app.config.dev || !util::isLoopback(req)) {
            util::replyJson(res, 404, {{"message", "Not found"}});
            return;
        }
        std::string email = req.get_param_value("email");
        if (email.empty()) {
            util::replyJson(res, 400, {{"message", "email is required"}});
            return;
        }
        util::replyJson(res, 200, mailFor(app, email));
    });
}

}  // namespace qb
