// Small helpers shared by the auth and storage areas: random secrets and
// their hashes, URL and form encoding, JSON replies and the request guard.
#pragma once

#include "app.h"
#include "base64url.h"

#include <map>
#include <string>
#include <string_view>

namespace qb::util {

// Call once before using the functions below (idempotent).
void initCrypto();

// A fresh secret: `bytes` random bytes as unpadded base64url.
std::string randomToken(size_t bytes = 32);
// A fresh random UUID (version 4).
std::string newUuid();
bool isUuid(std::string_view s);
std::string sha256Hex(std::string_view data);
// base64url(SHA-256(data)), as a PKCE S256 challenge.
std::string sha256Base64url(std::string_view data);
// base64url(HMAC-SHA-256(key, message)).
std::string hmacBase64url(std::string_view key, std::string_view message);
bool constantTimeEqual(std::string_view a, std::string_view b);

std::string urlEncode(std::string_view s);
std::string urlDecode(std::string_view s, bool plusIsSpace);
// application/x-www-form-urlencoded body → fields (the last value of a repeated name wins).
std::map<std::string, std::string> parseForm(std::string_view body);
std::string htmlEscape(std::string_view s);

// True when the request came from this machine.
bool isLoopback(const httplib::Request& req);
// The token of an "Authorization: Bearer <token>" header, or empty.
std::string bearerToken(const httplib::Request& req);

void replyJson(httplib::Response& res, int status, const json& body);

// Text of a result cell; throws when the cell is NULL.
const std::string& cell(const Rows& rows, size_t row, size_t col);
// Whether a cell is SQL NULL.
bool isNull(const Rows& rows, size_t row, size_t col);

// Lower-case ASCII copy.
std::string lower(std::string_view s);

}  // namespace qb::util
