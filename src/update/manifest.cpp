/*
 * Turns the JSON text of a manifest into an UpdateManifest for one platform and refuses incomplete
 * input with an UpdateError. parseManifest() reads the common fields first, then the one entry
 * under "platforms" whose key equals the given platform; entries for other platforms are not
 * examined. The signature is only decoded from Base64 here, not checked against a package.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "update/error.h"
#include "update/minisign.h"

namespace qb::update {

std::string_view currentPlatform() {
#if defined(_WIN32)
    constexpr std::string_view os = "windows";
#elif defined(__APPLE__)
    constexpr std::string_view os = "darwin";
#else
    constexpr std::string_view os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    constexpr std::string_view arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    constexpr std::string_view arch = "i686";
#else
    constexpr std::string_view arch = "unknown";
#endif
    // Static, so the returned view stays valid after the call.
    static const std::string key = std::string(os) + "-" + std::string(arch);
    return key;
}

bool isHttpsUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // Refuses the bare scheme, which also keeps the index in the last line within the text.
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    // A slash straight after the scheme would mean an empty host.
    return url[scheme.size()] != '/';
}

namespace {

// Returns a reference into obj, so the result must not outlive the document. A JSON null counts as
// missing. The where text is the path put before the field name, as in "has no
// platforms.linux-x86_64.url".
const std::string& requireString(const nlohmann::json& obj, const char* field, const std::string& where) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) throw UpdateError("the update manifest has no " + where + field);
    if (!it->is_string()) throw UpdateError("the update manifest's " + where + field + " is not text");
    return it->get_ref<const std::string&>();
}

// A missing field and a null both give an empty string, but a value of another type still fails
// the whole manifest.
std::string optionalString(const nlohmann::json& obj, const char* field) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string()) throw UpdateError(std::string("the update manifest's ") + field + " is not text");
    return it->get<std::string>();
}

}  // namespace

UpdateManifest parseManifest(std::string_view text, std::string_view platform) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw UpdateError("the update manifest is not valid JSON");
    if (!doc.is_object()) throw UpdateError("the update manifest is not a JSON object");

    UpdateManifest m;
    m.versionText = requireString(doc, "version", "");
    auto version = SemVer::parse(m.versionText);
    if (!version)
        throw UpdateError("the update manifest's version \"" + m.versionText + "\" is not a semantic version");
    m.version = *version;
    m.notes = optionalString(doc, "notes");
    m.pubDate = optionalString(doc, "pub_date");

    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) throw UpdateError("the update manifest has no platforms");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        throw UpdateError("the update manifest has no package for " + std::string(platform));
    const std::string where = "platforms." + std::string(platform) + ".";
    m.url = requireString(*entry, "url", where);
    if (!isHttpsUrl(m.url)) throw UpdateError("the update package address is not https: " + m.url);
    const std::string& sig64 = requireString(*entry, "signature", where);
    // An empty signature fails here, since decodeBase64() refuses empty text.
    m.signature = decodeBase64(sig64, "the update manifest's signature");
    return m;
}

}  // namespace qb::update
