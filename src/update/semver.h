// Semantic versions (SemVer 2.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers, empty for a release
    std::string build;                    // build metadata; plays no part in precedence

    // Strict SemVer 2.0 text: no leading "v", no leading zeros in numbers.
    static std::optional<SemVer> parse(std::string_view text);
    std::string toString() const;
};

// Precedence order of SemVer 2.0, section 11 (build metadata ignored).
std::strong_ordering comparePrecedence(const SemVer& a, const SemVer& b);

inline bool isNewer(const SemVer& candidate, const SemVer& current) {
    return comparePrecedence(candidate, current) == std::strong_ordering::greater;
}

}  // namespace qb::update
