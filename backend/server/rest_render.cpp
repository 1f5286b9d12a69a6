#include "rest_render.h"

#include "errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qb::rest {

namespace {

// JSON text written through a cursor into a string that grows ahead of it:
// room is made once for a value and its key, whose pieces are then copied
// without a size check each.
class JsonOut {
  public:
    explicit JsonOut(size_t reserve) : at_(buf_.data()), end_(at_) { grow(reserve); }

    // Makes room for n more bytes.
    void room(size_t n) {
        if (static_cast<size_t>(end_ - at_) < n) grow(n);
    }
    size_t written() const { return static_cast<size_t>(at_ - buf_.data()); }
    void put(char c) { *at_++ = c; }
    void put(const char* p, size_t n) {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    std::string take() {
        buf_.resize(written());
        return std::move(buf_);
    }

    // s as a JSON string. The database's text is valid UTF-8, so only
    // quotes, backslashes and control characters need escaping. Needs room
    // for n + 2 bytes; an escape makes room for what it adds.
    void string(const char* p, size_t n) {
        put('"');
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
            put(run, static_cast<size_t>(c - run));
            run = c + 1;
            room(6 + static_cast<size_t>(end - c));  // this escape, the rest and the closing quote
            escape(ch);
        }
        put(run, static_cast<size_t>(end - run));
        put('"');
    }

  private:
    // Whether any of the 8 bytes in x is below 0x20, a quote or a backslash.
    static bool needsEscape8(uint64_t x) {
        constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
        return ((x - ones * 0x20) & ~x & highs) | zeroByte(x ^ (ones * '"')) | zeroByte(x ^ (ones * '\\'));
    }

    void escape(unsigned char ch) {
        static const char hex[] = "0123456789abcdef";
        put('\\');
        switch (ch) {
            case '"':
            case '\\':
                put(static_cast<char>(ch));
                return;
            case '\n':
                put('n');
                return;
            case '\r':
                put('r');
                return;
            case '\t':
                put('t');
                return;
            case '\b':
                put('b');
                return;
            case '\f':
                put('f');
                return;
            default:
                put("u00", 3);
                put(hex[ch >> 4]);
                put(hex[ch & 15]);
        }
    }

    // The string's bytes past the cursor are filler, cut off by take().
    void grow(size_t n) {
        size_t used = written();
        buf_.resize(std::max(used + n, buf_.size() * 2));
        at_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }

    std::string buf_;
    char* at_;
    char* end_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Writes one value; needs room for s.size() + 8 bytes.
void putValue(JsonOut& json, OutKind kind, std::string_view s) {
    switch (kind) {
        case OutKind::Raw:
            json.put(s);
            return;
        case OutKind::Bool:
            if (s == "t")
                json.put("true", 4);
            else
                json.put("false", 5);
            return;
        case OutKind::Number:
            // NaN and infinities are not JSON numbers; they go as text.
            if (!s.empty() && (isDigit(s[0]) || (s[0] == '-' && s.size() > 1 && isDigit(s[1]))))
                json.put(s);
            else
                json.string(s.data(), s.size());
            return;
        case OutKind::Timestamp:
            // "2026-01-02 03:04:05.6+00" → "2026-01-02T03:04:05.6+00:00"
            if (s.size() > 19 && s[10] == ' ') {
                size_t sign = s.find_last_of("+-");
                bool shortOffset = sign != std::string_view::npos && sign > 18 && s.size() - sign == 3;
                json.put('"');
                json.put(s.data(), 10);
                json.put('T');
                json.put(s.substr(11));
                if (shortOffset) json.put(":00", 3);
                json.put('"');
            } else {
                json.string(s.data(), s.size());
            }
            return;
        case OutKind::String:
            json.string(s.data(), s.size());
            return;
    }
}

// The result's columns with their keys written out as `"key":`.
struct Layout {
    std::vector<OutKind> kinds;
    std::vector<std::string> keys;

    explicit Layout(const std::vector<OutColumn>& out) {
        for (auto& c : out) {
            JsonOut k(c.key.size() + 3);
            k.string(c.key.data(), c.key.size());
            k.put(':');
            keys.push_back(k.take());
            kinds.push_back(c.kind);
        }
    }
};

void putRow(JsonOut& json, const Layout& layout, const ResultView& rows, size_t r,
            std::vector<std::optional<std::string_view>>& cells) {
    size_t n = layout.kinds.size();
    rows.row(r, cells.data(), n);
    json.room(2);
    json.put('{');
    for (size_t i = 0; i < n; ++i) {
        // A comma, the key, the value, what it may add (quotes, a time's
        // offset minutes) and the row's closing brace.
        json.room(1 + layout.keys[i].size() + (cells[i] ? cells[i]->size() : 0) + 8 + 1);
        if (i) json.put(',');
        json.put(layout.keys[i]);
        if (cells[i])
            putValue(json, layout.kinds[i], *cells[i]);
        else
            json.put("null", 4);
    }
    json.put('}');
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
    Layout layout(out);
    std::vector<std::optional<std::string_view>> cells(out.size());
    JsonOut json(0);
    putRow(json, layout, rows, row, cells);
    return json.take();
}

std::string rowsToJson(const std::vector<OutColumn>& out, const ResultView& rows) {
    Layout layout(out);
    std::vector<std::optional<std::string_view>> cells(out.size());
    size_t n = rows.rows();
    JsonOut json(0);
    json.room(2);
    json.put('[');
    for (size_t r = 0; r < n; ++r) {
        json.room(1);
        if (r) json.put(',');
        putRow(json, layout, rows, r, cells);
        // Rows are alike in size: after the first, room for all of them.
        if (r == 0) json.room((json.written() + 1) * (n - 1) * 9 / 8);
    }
    json.room(1);
    json.put(']');
    return json.take();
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
