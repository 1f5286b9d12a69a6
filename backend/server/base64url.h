// Unpadded URL-safe base64, the encoding of token parts, random secrets and PKCE challenges.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qb {

std::string base64url(const unsigned char* data, size_t len);
// The bytes of an unpadded base64url text; nullopt when the text is not one.
std::optional<std::string> unbase64url(const std::string& text);

}  // namespace qb
