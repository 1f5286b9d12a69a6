/*
 * Checks the last step of a table request: turning result rows into JSON text, and turning a plan
 * and its outcome into status, headers and body. The JSON tests compare whole strings, with values
 * placed to hit the edges of the escaping and of the space set aside. The render tests pass in a
 * ready-made Outcome (body, row count, optional total), so no rows or SQL are involved, and they
 * read the range back from the reply's headers.
 */
#include "rest_render.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qb::rest;

// Gives the first header whose name matches exactly, or "" if there is none, so a missing range
// fails the comparison instead of stopping the test.
std::string header(const Reply& r, const std::string& name) {
    for (auto& [k, v] : r.headers)
        if (k == name) return v;
    return "";
}

TEST(RestJson, RowsAsTheHostedServiceGivesThem) {
    std::vector<OutColumn> out{{"id", OutKind::String},    {"n", OutKind::Number}, {"ok", OutKind::Bool},
                               {"at", OutKind::Timestamp}, {"doc", OutKind::Raw},  {"odd", OutKind::Number},
                               {"q\"k", OutKind::String}};
    qb::Rows rows;
    rows.values.push_back(
        {"a\"b\n", "-12.50", "t", "2026-01-02 03:04:05.123456+00", R"({"k": [1]})", "NaN", std::nullopt});
    rows.values.push_back({"x", "0", "f", "2026-01-02 03:04:05+05:30", std::nullopt, "Infinity", "é"});
    // Each column kind has its own form: the number keeps its text, NaN and Infinity become
    // strings, t and f become true and false, and the timestamp gets a T and a full offset. The
    // key with a quote in it is escaped like a value.
    EXPECT_EQ(
        rowsToJson(out, qb::RowsView(rows)),
        R"([{"id":"a\"b\n","n":-12.50,"ok":true,"at":"2026-01-02T03:04:05.123456+00:00","doc":{"k": [1]},"odd":"NaN","q\"k":null},)"
        R"({"id":"x","n":0,"ok":false,"at":"2026-01-02T03:04:05+05:30","doc":null,"odd":"Infinity","q\"k":"é"}])");
    EXPECT_EQ(rowsToJson(out, qb::RowsView(qb::Rows{})), "[]");
    // Room is planned from the first row; a far longer one still fits.
    std::string longText(5000, 'x');
    // The short row after the long one shows that writing carries on correctly once the space has
    // grown.
    EXPECT_EQ(rowsToJson({{"t", OutKind::String}}, qb::RowsView(qb::Rows{{}, {{"a"}, {longText}, {"b"}}, 0})),
              R"([{"t":"a"},{"t":")" + longText + R"("},{"t":"b"}])");
    EXPECT_EQ(rowToJson({{"k", OutKind::Bool}}, qb::RowsView(qb::Rows{{}, {{"f"}}, 0}), 0), R"({"k":false})");
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The texts differ in where the special character falls: after 16 plain characters, after 8, or as
// the 8th byte. Code that looks at eight bytes at a time must find it in any of these places. In
// abcdefg\x01hij the hex escape ends at h, which is not a hex digit.
TEST(RestJson, EscapesWhereverTheCharacterStands) {
    struct Case {
        std::string text, json;
    } cases[] = {
        {"plain text longer than eight bytes", R"("plain text longer than eight bytes")"},
        {"0123456789abcdef\"x", R"("0123456789abcdef\"x")"},       // a quote after two clean blocks
        {"01234567\\", R"("01234567\\")"},                         // a backslash at a block's start
        {std::string("abcdefg\x01hij"), R"("abcdefg\u0001hij")"},  // a control byte ending a block
        {"é 日本語 ünïcödé text", R"("é 日本語 ünïcödé text")"},   // bytes above 0x7f pass
        {"tab\there\nand\rmore", R"("tab\there\nand\rmore")"},
        // Text that grows twice and six times over when escaped.
        {std::string(300, '"'), '"' + repeated(R"(\")", 300) + '"'},
        {std::string(300, '\x1f'), '"' + repeated(R"(\u001f)", 300) + '"'},
    };
    for (auto& c : cases) {
        qb::Rows rows;
        rows.values.push_back({c.text});
        EXPECT_EQ(rowToJson({{"k", OutKind::String}}, qb::RowsView(rows), 0), R"({"k":)" + c.json + "}") << c.json;
    }
}

TEST(RestRender, StatusAndRangeOfReads) {
    // Without a total the range ends in an asterisk and the status stays 200. With one, a page
    // holding fewer rows than the total is 206, and the last row is offset + rows - 1: offset 5
    // with 3 rows of 8 gives 5-7/8. An empty page has no first or last row, so an asterisk takes
    // their place and the status is 200.
    struct Case {
        std::optional<long long> offset;
        long long rows;
        std::optional<long long> total;
        int status;
        const char* range;
    } cases[] = {
        {{}, 3, {}, 200, "0-2/*"}, {{}, 0, {}, 200, "*/*"},
        {{}, 3, 3, 200, "0-2/3"},  {{}, 3, 10, 206, "0-2/10"},  // a first page of more
        {5, 3, 8, 206, "5-7/8"},                                // a later page
        {20, 0, 8, 200, "*/8"},                                 // past the end
    };
    for (auto& c : cases) {
        Plan p;
        p.offset = c.offset;
        Reply r = render(p, Outcome{"[]", c.rows, c.total});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(header(r, "Content-Range"), c.range);
    }
}

// An insert is 201 with or without a body; update and delete turn from 204 to 200 only when rows
// are handed back, as the update cases show. The range of a write names no positions, and shows
// the count only if an exact one was preferred.
TEST(RestRender, WritesAnswerWithTheirRepresentationOrNothing) {
    struct Case {
        Method method;
        bool representation, count;
        int status;
        const char* range;
        bool body;
    } cases[] = {
        {Method::Insert, false, false, 201, "*/*", false}, {Method::Insert, true, true, 201, "*/2", true},
        {Method::Update, false, true, 204, "*/2", false},  {Method::Update, true, false, 200, "*/*", true},
        {Method::Delete, false, false, 204, "*/*", false},
    };
    for (auto& c : cases) {
        Plan p;
        p.method = c.method;
        p.prefer.representation = c.representation;
        p.prefer.countExact = c.count;
        // The total is left empty, so the 2 in the expected range comes from the number of rows
        // written.
        Reply r = render(p, Outcome{c.representation ? std::optional<std::string>("[1,2]") : std::nullopt, 2, {}});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(header(r, "Content-Range"), c.range);
        EXPECT_EQ(!r.body.empty(), c.body);
    }
}

TEST(RestRender, OneObjectOnlyForExactlyOneRow) {
    for (long long rows : {0LL, 1LL, 2LL}) {
        Plan p;
        p.single = true;
        // A refusal is thrown while a success is returned, so both end up in this one variable. No
        // rows and two rows are equally 406: the client asked for one object, and neither result
        // is one.
        int status = 0;
        try {
            status = render(p, Outcome{rows == 1 ? std::optional<std::string>("{}") : std::nullopt, rows, {}}).status;
        } catch (const qb::HttpError& e) {
            status = e.status;
        }
        EXPECT_EQ(status, rows == 1 ? 200 : 406) << rows;
    }
}

}  // namespace
