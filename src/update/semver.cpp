/*
 * Parses version text strictly and orders versions by precedence. SemVer::parse() cuts the text
 * from the back, first the build part, then the pre-release part, and requires three numbers in
 * what remains. comparePrecedence() relies on the parser's refusal of leading zeros, so a SemVer
 * filled in by hand must keep that rule too.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace qb::update {
namespace {

// Empty text is not a number, here and in isIdentifier(); that is how "1..2" and "1.0.0-" are
// refused.
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> parseNumber(std::string_view s) {
    // A lone "0" passes, "01" does not.
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number above 18446744073709551615 does not fit in 64 bits and is refused, not wrapped.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Keeps empty parts, so "a..b" gives three and empty text gives one; the callers then reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    // The build part must go first because it may contain hyphens. "1.2.3-rc-1.4+x-y" gives build
    // "x-y", then pre-release "rc-1" and "4", then core "1.2.3".
    if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        for (auto id : split(build, '.'))
            if (!isIdentifier(id)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!isIdentifier(id)) return std::nullopt;
            // Only all-digit identifiers are barred from a leading zero; "0a" is allowed. They
            // stay text, so their length has no limit.
            if (isDigits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.preRelease.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = parseNumber(core[0]), minor = parseNumber(core[1]), patch = parseNumber(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::string SemVer::toString() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < preRelease.size(); ++i) s += (i == 0 ? "-" : ".") + preRelease[i];
    if (!build.empty()) s += "+" + build;
    return s;
}

// Equal here does not mean identical, since build is not compared.
std::strong_ordering comparePrecedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.preRelease.empty() || b.preRelease.empty()) return a.preRelease.empty() <=> b.preRelease.empty();
    std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& x = a.preRelease[i];
        const std::string& y = b.preRelease[i];
        bool xNum = isDigits(x), yNum = isDigits(y);
        if (xNum && yNum) {
            // No leading zeros, so the longer number is the larger one.
            if (auto c = x.size() <=> y.size(); c != 0) return c;
            if (auto c = x.compare(y) <=> 0; c != 0) return c;
        } else if (xNum != yNum) {
            // A numeric identifier ranks below one with letters or hyphens.
            return xNum ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal, the shorter list ranks lower: "alpha" comes before
    // "alpha.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

}  // namespace qb::update
