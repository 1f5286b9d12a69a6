/*
 * Checks how failures become HTTP answers: first the status chosen for a database state code, then
 * the whole reply for an exception raised under a given path. The path prefix selects the JSON
 * shape (table, auth or storage), and the exception's type decides how much of its own text
 * survives. The second test runs a table of exception and path pairs through the renderer and
 * compares status and body exactly.
 */
#include "errors.h"

#include <gtest/gtest.h>

namespace {

using namespace qb;

// The flag matters for 42501: the same refused permission is 403 when it is false and 401 when it
// is true. The classes 08 and 53 give 503.
TEST(Errors, StatusForSqlState) {
    EXPECT_EQ(statusForSqlState("23505", false), 409);
    EXPECT_EQ(statusForSqlState("23502", false), 400);
    EXPECT_EQ(statusForSqlState("42501", false), 403);
    EXPECT_EQ(statusForSqlState("42501", true), 401);
    EXPECT_EQ(statusForSqlState("428C9", false), 400);
    EXPECT_EQ(statusForSqlState("08006", false), 503);
    EXPECT_EQ(statusForSqlState("53300", false), 503);
    EXPECT_EQ(statusForSqlState("P0001", false), 400);
}

TEST(Errors, EachAreaInItsOwnShape) {
    struct Case {
        // An exception_ptr lets one array hold unrelated exception types, and gives the renderer
        // the same kind of handle a catch block gets from current_exception.
        std::exception_ptr error;
        const char* path;
        int status;
        // Value types count in the comparison: the auth shape carries its code as the number 400,
        // the storage shape as the string "409". An empty hint is expected as null, not as "".
        json body;
    } cases[] = {
        {std::make_exception_ptr(TableError(404, "PGRST205", "gone")),
         "/rest/v1/x",
         404,
         {{"code", "PGRST205"}, {"message", "gone"}, {"details", nullptr}, {"hint", nullptr}}},
        {std::make_exception_ptr(AuthError(400, "invalid_credentials", "Invalid login credentials")),
         "/auth/v1/token",
         400,
         {{"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}},
        {std::make_exception_ptr(StorageError(409, "Duplicate", "The resource already exists")),
         "/storage/v1/object/b/p",
         409,
         {{"statusCode", "409"}, {"error", "Duplicate"}, {"message", "The resource already exists"}}},
        // A database error in the table API keeps its state, text and status.
        {std::make_exception_ptr(PgError("23505", "duplicate key", "Key (id)=(1) exists.", "")),
         "/rest/v1/x",
         409,
         {{"code", "23505"}, {"message", "duplicate key"}, {"details", "Key (id)=(1) exists."}, {"hint", nullptr}}},
        // Elsewhere it reveals nothing.
        {std::make_exception_ptr(PgError("23505", "duplicate key", "secret", "")),
         "/auth/v1/signup",
         500,
         {{"code", 500}, {"error_code", "unexpected_failure"}, {"msg", "Unexpected failure"}}},
        {std::make_exception_ptr(std::runtime_error("token abc")),
         "/storage/v1/object/b",
         500,
         {{"statusCode", "500"}, {"error", "internal"}, {"message", "Unexpected failure"}}},
        {std::make_exception_ptr(std::runtime_error("boom")),
         "/rest/v1/x",
         500,
         {{"code", "PGRST000"}, {"message", "Internal server error"}, {"details", nullptr}, {"hint", nullptr}}},
    };
    for (auto& c : cases) {
        RenderedError r = renderError(c.error, c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    PgError refused("42501", "permission denied for function f", "", "");
    // Set before make_exception_ptr, which copies the object; a later change would not reach the
    // renderer. The flag turns the 403 of this state into 401.
    refused.anonymous = true;
    EXPECT_EQ(renderError(std::make_exception_ptr(refused), "/rest/v1/rpc/f").status, 401);
}

}  // namespace
