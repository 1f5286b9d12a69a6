/*
 * Encoding and decoding name the same variant of the base64 library, so whatever base64url()
 * writes, unbase64url() can read.
 */
#include "base64url.h"

#include "base/base64.h"

#include <string_view>

namespace qb {

std::string base64url(const unsigned char* data, size_t len) {
    return base64_encode(std::string_view(reinterpret_cast<const char*>(data), len), Base64::UrlNoPadding);
}

std::optional<std::string> unbase64url(const std::string& text) {
    return base64_decode(text, Base64::UrlNoPadding);
}

}  // namespace qb
