#include "rest_render.h"

#include "errors.h"

#include <cstdint>
#include <cstring>

namespace qb::rest {

namespace {

// Appends s as a JSON string. The database's text is valid UTF-8, so only
// quotes, backslashes and control characters need escaping.
// Whether any of the 8 bytes in x is below 0x20, a quote or a backslash.
inline bool needsEscape8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    return ((x - ones * 0x20) & ~x & highs) | zeroByte(x ^ (ones * '"')) | zeroByte(x ^ (ones * '\\'));
}

void appendString(std::string& json, const char* p, size_t n) {
    static const char hex[] = "0123456789abcdef";
    json += '"';
    const char *run = p, *end = p + n;
    // Most values need no escaping: skip eight bytes at a time while so.
    const char* c = p;
    for (uint64_t x; end - c >= 8; c += 8) {
        std::memcpy(&x, c, 8);
        if (needsEscape8(x)) break;
    }
    for (; c < end; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
        json.append(run, c);
        run = c + 1;
        switch (ch) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            case '\b':
                json += "\\b";
                break;
            case '\f':
                json += "\\f";
                break;
            default:
                json += "\\u00";
                json += hex[ch >> 4];
                json += hex[ch & 15];
        }
    }
    json.append(run, end);
    json += '"';
}

void appendString(std::string& json, std::string_view s) {
    appendString(json, s.data(), s.size());
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void appendValue(std::string& json, OutKind kind, bool isNull, std::string_view s) {
    if (isNull) {
        json += "null";
        return;
    }
    switch (kind) {
        case OutKind::Raw:
            json += s;
            return;
        case OutKind::Bool:
            json += s == "t" ? "true" : "false";
            return;
        case OutKind::Number:
            // NaN and infinities are not JSON numbers; they go as text.
            if (!s.empty() && (isDigit(s[0]) || (s[0] == '-' && s.size() > 1 && isDigit(s[1]))))
                json += s;
            else
                appendString(json, s);
            return;
        case OutKind::Timestamp:
            // "2026-01-02 03:04:05.6+00" → "2026-01-02T03:04:05.6+00:00"
            if (s.size() > 19 && s[10] == ' ') {
                size_t sign = s.find_last_of("+-");
                bool shortOffset = sign != std::string_view::npos && sign > 18 && s.size() - sign == 3;
                json += '"';
                json.append(s.substr(0, 10));
                json += 'T';
                json.append(s.substr(11));
                if (shortOffset) json += ":00";
                json += '"';
            } else {
                appendString(json, s);
            }
            return;
        case OutKind::String:
            appendString(json, s);
            return;
    }
}

void appendRow(std::string& json, const std::vector<std::string>& keys, const std::vector<OutColumn>& out,
               const ResultView& rows, size_t r) {
    json += '{';
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) json += ',';
        json += keys[i];
        auto v = rows.value(r, i);
        appendValue(json, out[i].kind, !v, v.value_or(std::string_view()));
    }
    json += '}';
}

std::vector<std::string> encodedKeys(const std::vector<OutColumn>& out) {
    std::vector<std::string> keys;
    for (auto& c : out) {
        std::string k;
        appendString(k, c.key);
        keys.push_back(k + ":");
    }
    return keys;
}

const char* contentType(bool single) {
    return single ? "application/vnd.pgrst.object+json; charset=utf-8" : "application/json; charset=utf-8";
}

void checkSingle(bool single, long long rows) {
    if (single && rows != 1)
        throw TableError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(rows) + " rows");
}

}  // namespace

std::string rowToJson(const std::vector<OutColumn>& out, const ResultView& rows, size_t row) {
    std::string json;
    appendRow(json, encodedKeys(out), out, rows, row);
    return json;
}

std::string rowsToJson(const std::vector<OutColumn>& out, const ResultView& rows) {
    auto keys = encodedKeys(out);
    size_t n = rows.rows();
    std::string json = "[";
    for (size_t r = 0; r < n; ++r) {
        if (r) json += ',';
        appendRow(json, keys, out, rows, r);
        if (r == 0) json.reserve(json.size() * n + json.size() * n / 8);  // rows are alike in size
    }
    json += ']';
    return json;
}

Reply render(const Plan& plan, Outcome out) {
    checkSingle(plan.single, out.rows);
    Reply r;
    long long n = out.rows;
    std::string total = out.total ? std::to_string(*out.total) : "*";
    if (plan.method == Method::Read) {
        long long offset = plan.offset.value_or(0);
        std::string range = n > 0 ? std::to_string(offset) + "-" + std::to_string(offset + n - 1) : "*";
        r.headers.emplace_back("Content-Range", range + "/" + total);
        bool partial = out.total && n > 0 && (offset > 0 || offset + n < *out.total);
        r.status = partial ? 206 : 200;
        r.body = out.json ? std::move(*out.json) : std::string("[]");
        r.contentType = contentType(plan.single);
        return r;
    }
    r.headers.emplace_back("Content-Range", "*/" + (plan.prefer.countExact ? std::to_string(n) : std::string("*")));
    if (plan.prefer.representation) {
        r.status = plan.method == Method::Insert ? 201 : 200;
        r.body = out.json ? std::move(*out.json) : std::string("[]");
        r.contentType = contentType(plan.single);
    } else {
        r.status = plan.method == Method::Insert ? 201 : 204;
    }
    return r;
}

Reply renderCall(const Call& call, Outcome out, bool count) {
    Reply r;
    if (call.result == CallResult::Void) {
        r.status = 204;
        return r;
    }
    if (call.result == CallResult::Set) {
        checkSingle(call.single, out.rows);
        if (count)
            r.headers.emplace_back("Content-Range",
                                   (out.rows > 0 ? "0-" + std::to_string(out.rows - 1) : std::string("*")) + "/" +
                                       std::to_string(out.rows));
    }
    r.body = out.json.value_or("null");
    r.contentType = contentType(call.single);
    return r;
}

}  // namespace qb::rest
