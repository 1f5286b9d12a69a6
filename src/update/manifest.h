// The update manifest, latest.json:
//   {"version": "0.5.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig text>"}}}
#pragma once

#include <string>
#include <string_view>

#include "update/semver.h"

namespace qb::update {

struct UpdateManifest {
    SemVer version;
    std::string versionText;
    std::string notes;      // release notes (Markdown); may be empty
    std::string pubDate;    // as given; may be empty
    std::string url;        // package address for this platform, always https
    std::string signature;  // the .minisig text, decoded from Base64
};

// The platform key of this build, e.g. "linux-x86_64".
std::string_view currentPlatform();

// Reads the manifest for `platform`; throws UpdateError naming what is wrong.
UpdateManifest parseManifest(std::string_view json, std::string_view platform);

bool isHttpsUrl(std::string_view url);

}  // namespace qb::update
