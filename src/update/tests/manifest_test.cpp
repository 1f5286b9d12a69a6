/*
 * Feeds JSON documents to parseManifest and checks the fields it returns or the error it throws.
 * validManifest() builds a well-formed document, and the tests damage one part of it before
 * serialising it, so a refusal can be traced to that change. The table of bad manifests also
 * matches a piece of the error text, because the exception type alone would not show which check
 * refused the input.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "update/error.h"

namespace qb::update {
namespace {

using nlohmann::json;

// The two platforms have different addresses, so picking the wrong entry shows up in the url
// check. The document is returned by value, so a caller may edit its own.
json validManifest() {
    return json{{"version", "0.5.0"},
                {"notes", "* faster imports"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms",
                 {{"linux-x86_64", {{"url", "https://updates.example/q-0.5.0"}, {"signature", test::toBase64("sig")}}},
                  {"windows-x86_64", {{"url", "https://updates.example/q-0.5.0.exe"}, {"signature", "c2ln"}}}}}};
}

TEST(ManifestTest, ReadsThisPlatformsEntry) {
    UpdateManifest m = parseManifest(validManifest().dump(), "linux-x86_64");
    EXPECT_EQ(m.versionText, "0.5.0");
    EXPECT_EQ(m.notes, "* faster imports");
    EXPECT_EQ(m.pubDate, "2026-12-01T10:00:00Z");
    EXPECT_EQ(m.url, "https://updates.example/q-0.5.0");
    // The manifest holds the Base64 form of this text, so the parser must hand the signature back
    // already decoded.
    EXPECT_EQ(m.signature, "sig");
}

TEST(ManifestTest, NotesAndDateMayBeMissing) {
    json doc = validManifest();
    doc.erase("notes");
    // Two kinds of missing are covered: notes has no key at all, while pub_date is present but
    // null. Both must come back as empty text.
    doc["pub_date"] = nullptr;
    UpdateManifest m = parseManifest(doc.dump(), "linux-x86_64");
    EXPECT_EQ(m.notes, "");
    EXPECT_EQ(m.pubDate, "");
}

TEST(ManifestTest, RefusesBadManifests) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        // A fragment looked for anywhere in what(), not the whole message.
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no version", [](json& d) { d.erase("version"); }, "has no version"},
        {"version not text", [](json& d) { d["version"] = 5; }, "version is not text"},
        {"version not semver", [](json& d) { d["version"] = "v0.5"; }, "is not a semantic version"},
        {"notes not text", [](json& d) { d["notes"] = json::array(); }, "notes is not text"},
        {"no platforms", [](json& d) { d.erase("platforms"); }, "has no platforms"},
        {"platforms not an object", [](json& d) { d["platforms"] = "linux"; }, "has no platforms"},
        {"no entry for this platform", [](json& d) { d["platforms"].erase("linux-x86_64"); },
         "no package for linux-x86_64"},
        {"no url", [](json& d) { d["platforms"]["linux-x86_64"].erase("url"); }, "platforms.linux-x86_64.url"},
        {"http url", [](json& d) { d["platforms"]["linux-x86_64"]["url"] = "http://updates.example/q"; },
         "is not https"},
        {"file url", [](json& d) { d["platforms"]["linux-x86_64"]["url"] = "file:///tmp/q"; }, "is not https"},
        {"url without host", [](json& d) { d["platforms"]["linux-x86_64"]["url"] = "https:///q"; }, "is not https"},
        {"no signature", [](json& d) { d["platforms"]["linux-x86_64"].erase("signature"); },
         "has no platforms.linux-x86_64.signature"},
        {"empty signature", [](json& d) { d["platforms"]["linux-x86_64"]["signature"] = ""; }, "not valid Base64"},
        {"signature not Base64", [](json& d) { d["platforms"]["linux-x86_64"]["signature"] = "%%%"; },
         "not valid Base64"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh document. If edits piled up, the case that turns platforms into
        // a string would make the next edit's erase() throw a JSON error.
        json doc = validManifest();
        c.edit(doc);
        try {
            parseManifest(doc.dump(), "linux-x86_64");
            // Reached only when parseManifest returns. The failure is recorded without stopping,
            // so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(ManifestTest, RefusesTextThatIsNotAManifestObject) {
    // Covers empty text, non-JSON, valid JSON that is an array or a string, and an object cut off
    // before its closing brace. Requiring UpdateError also means the JSON library's own exceptions
    // must not escape.
    for (const char* text : {"", "not json", "[1,2]", "\"0.5.0\"", "{\"version\":\"0.5.0\""})
        EXPECT_THROW(parseManifest(text, "linux-x86_64"), UpdateError) << text;
}

}  // namespace
}  // namespace qb::update
