// Base64 in the two alphabets the program meets: the standard one with
// padding (bridge bodies, signature files) and the URL-safe one without
// padding (token parts, PKCE challenges).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

enum class Base64 { Standard, UrlNoPadding };

std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::Standard);

// The bytes of `text`, or nothing when it is not exactly an encoding in that
// alphabet: wrong characters or padding, a dangling character, or leftover
// bits that are not zero.
std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet = Base64::Standard);

}  // namespace qb
