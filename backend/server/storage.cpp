// Storage API (/storage/v1): upload without overwrite, batch removal, listing,
// signed download links and downloads for the signed-in owner.
//
// Object rows in storage.objects are written and read as the caller, so the
// bucket's row policies decide who may do what. The bytes live on disk under
// <data dir>/objects/<object id>; an object's name never becomes a path.
#include "errors.h"
#include "app.h"
#include "auth_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace qb {
namespace {

namespace fs = std::filesystem;
using httplib::Request;
using httplib::Response;

// Ten years of 365 days, 315,360,000 seconds: the longest life signObject grants a link.
constexpr long long kMaxSignedSeconds = 10LL * 365 * 24 * 3600;
// Counted in bytes, so a name with multi-byte characters reaches the limit with fewer characters.
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kMaxRemoveBatch = 1000;

StorageError storageError(int status, const std::string& error, const std::string& message) {
    return StorageError(status, error, message);
}

// Accepts 1 to 100 ASCII-style name characters. As a slash is refused, the first slash in
// "<bucket>/<name>" always separates the two, which the signed url claim relies on.
void checkBucketId(const std::string& bucket) {
    if (bucket.empty() || bucket.size() > 100) throw storageError(400, "InvalidBucketName", "Invalid bucket name");
    for (unsigned char c : bucket)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.')
            throw storageError(400, "InvalidBucketName", "Invalid bucket name");
}

// Object names are relative paths of non-empty segments without "." or "..",
// control characters or backslashes.
void checkObjectName(const std::string& name) {
    // A lambda that builds the error, so each check below throws the same one.
    auto bad = [] { return storageError(400, "InvalidKey", "Invalid key: the object name is not allowed"); };
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/') throw bad();
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') throw bad();
    // Walks the segments between slashes. "a/b" yields "a" and "b"; "a//b" and "a/" each yield an
    // empty segment and are refused.
    size_t start = 0;
    while (true) {
        size_t slash = name.find('/', start);
        std::string seg = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") throw bad();
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

// The bucket and object name of a route /…/<bucket>/<name>, both checked.
struct Target {
    std::string bucket, name;
};

// Takes the two captures of the route's pattern, so it fits only routes whose first group is the
// bucket and second the name.
Target objectTarget(const Request& req) {
    Target t{req.matches[1], req.matches[2]};
    checkBucketId(t.bucket);
    checkObjectName(t.name);
    return t;
}

// State shared by the storage handlers. It refers to the App without owning it, so the App must
// outlive the registered routes.
struct Storage {
    App& app;
    fs::path objectsDir;

    fs::path fileOf(const std::string& id) const {
        // Ids come from the database or newUuid, so another shape is an internal error and not a
        // client's mistake. The check keeps separators and dots out of the path.
        if (!util::isUuid(id)) throw std::runtime_error("object id is not a UUID");
        return objectsDir / id;
    }
};

// Maps database refusals to the storage service's errors.
// A refused write and a refused read (no grant for the anonymous role) differ
// only in wording.
[[noreturn]] void rethrowPg(const PgError& e, bool writing = false) {
    // 23505 is PostgreSQL's unique violation and 42501 its insufficient privilege. Other states
    // pass on unchanged to whoever handles PgError further up.
    if (e.sqlstate == "23505") throw storageError(409, "Duplicate", "The resource already exists");
    if (e.sqlstate == "42501")
        throw storageError(403, "Unauthorized",
                           writing ? "new row violates row-level security policy" : "Sign in to access this resource");
    throw e;
}

// The upload rules of a bucket. An unset field means no restriction, whereas an empty allowedTypes
// list admits no type.
struct Bucket {
    std::optional<long long> sizeLimit;
    std::optional<std::vector<std::string>> allowedTypes;
};

Bucket loadBucket(const App& app, const std::string& bucketId) {
    // Read as admin, so the limits apply even when the caller has no right to see the bucket's
    // row.
    auto tx = app.db->asAdmin();
    Rows r = tx->exec("select file_size_limit, to_json(allowed_mime_types)::text from storage.buckets where id = $1",
                      {bucketId});
    if (r.values.empty()) throw storageError(404, "Bucket not found", "Bucket not found");
    Bucket b;
    if (!util::isNull(r, 0, 0)) b.sizeLimit = std::stoll(util::cell(r, 0, 0));
    if (!util::isNull(r, 0, 1)) {
        json types = json::parse(util::cell(r, 0, 1));
        if (types.is_array()) {
            std::vector<std::string> list;
            // Lowercased because mimeOnly lowercases the upload's type and the two are compared as
            // whole strings.
            for (auto& t : types)
                if (t.is_string()) list.push_back(util::lower(t.get<std::string>()));
            b.allowedTypes = list;
        }
    }
    return b;
}

std::string mimeOnly(const std::string& contentType) {
    // Drops parameters and white space: "Text/HTML; charset=utf-8" becomes "text/html". Without a
    // semicolon find returns npos and substr keeps the whole text.
    std::string t = contentType.substr(0, contentType.find(';'));
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }), t.end());
    return util::lower(t);
}

// Decides whether a type sent by the client may be repeated in an error message; other characters
// or more than 100 of them lead to the general wording.
bool printableType(const std::string& t) {
    if (t.empty() || t.size() > 100) return false;
    for (unsigned char c : t)
        if (!std::isalnum(c) && c != '/' && c != '.' && c != '+' && c != '-') return false;
    return true;
}

// Stores the bytes first and the row second. A row therefore appears only once its file has been
// written, and a refused row takes the file with it. Checks that need no file come before both.
void upload(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    Caller caller = authenticate(app, req);
    auto [bucketId, name] = objectTarget(req);
    if (util::lower(req.get_header_value("x-upsert")) == "true")
        throw storageError(400, "InvalidRequest", "Overwriting an existing object is not supported");
    Bucket bucket = loadBucket(app, bucketId);

    // Points at the body or at a multipart part, both owned by the request, so the data is not
    // copied.
    const std::string* bytes = &req.body;
    std::string contentType, cacheControl = "no-cache";
    if (req.is_multipart_form_data()) {
        const httplib::MultipartFormData* file = nullptr;
        for (const auto& [field, part] : req.files) {
            // The cacheControl field holds the seconds alone: "3600" becomes "max-age=3600". The
            // file is the first part that has an empty field name or a filename; later ones are
            // ignored.
            if (field == "cacheControl")
                cacheControl = "max-age=" + part.content;
            else if (!file && (field.empty() || !part.filename.empty()))
                file = &part;
        }
        if (!file) throw storageError(400, "InvalidRequest", "The request carries no file");
        bytes = &file->content;
        contentType = file->content_type;
    } else {
        contentType = req.get_header_value("Content-Type");
        if (req.has_header("cache-control")) cacheControl = req.get_header_value("cache-control");
    }
    if (contentType.empty()) contentType = "application/octet-stream";
    std::string mime = mimeOnly(contentType);
    // An object of exactly the limit is accepted.
    if (bucket.sizeLimit && static_cast<long long>(bytes->size()) > *bucket.sizeLimit)
        throw storageError(413, "Payload too large", "The object exceeded the maximum allowed size");
    if (bucket.allowedTypes &&
        std::find(bucket.allowedTypes->begin(), bucket.allowedTypes->end(), mime) == bucket.allowedTypes->end())
        throw storageError(
            415, "invalid_mime_type",
            printableType(mime) ? "mime type " + mime + " is not supported" : "mime type is not supported");
    // The value is later sent as a response header, where a line break would start a new header.
    // An unsuitable value falls back to the default and does not fail the upload.
    if (cacheControl.size() > 200 || cacheControl.find_first_of("\r\n") != std::string::npos) cacheControl = "no-cache";

    // A fresh id per upload means the file is new, even when the name turns out to be taken and
    // the insert fails.
    std::string id = util::newUuid();
    fs::path file = st.fileOf(id);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        // Closing flushes the buffer, so a full disk can show up only here; the stream must be
        // tested after it.
        out.close();
        if (!out) {
            std::error_code ec;
            // The error_code overload does not throw on a file system error, so the exception that
            // follows is the one reported.
            fs::remove(file, ec);
            throw std::runtime_error("could not store the object");
        }
    }
    try {
        // sendObject later answers with mimetype and cacheControl from here. The eTag is the first
        // 32 hex digits of the content's SHA-256 in quotes.
        json metadata = {
            {"size", bytes->size()},          {"mimetype", mime},
            {"cacheControl", cacheControl},   {"eTag", "\"" + util::sha256Hex(*bytes).substr(0, 32) + "\""},
            {"contentLength", bytes->size()}, {"httpStatusCode", 200}};
        auto tx = app.db->asCaller(caller);
        try {
            tx->exec(
                "insert into storage.objects (id, bucket_id, name, owner, metadata) "
                "values ($1, $2, $3, auth.uid(), $4::jsonb)",
                {id, bucketId, name, metadata.dump()});
            tx->commit();
        } catch (const PgError& e) {
            // The StorageError thrown here leaves through the outer catch, which removes the file
            // before passing it on.
            rethrowPg(e, true);
        }
    } catch (...) {
        // Catches everything, since any failure before the commit would leave a file that no row
        // refers to.
        std::error_code ec;
        fs::remove(file, ec);
        throw;
    }
    util::replyJson(res, 200, json{{"Key", bucketId + "/" + name}, {"Id", id}});
}

// Deletes rows as the caller and then the files of exactly those rows. Names without a row, or
// whose row the policies withhold, are simply absent from the answer.
void removeObjects(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    Caller caller = authenticate(app, req);
    std::string bucketId = req.matches[1];
    checkBucketId(bucketId);
    // With exceptions turned off, malformed JSON comes back as a discarded value and gets the 400
    // below.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
        throw storageError(400, "InvalidRequest", "The body must be {\"prefixes\": [object names]}");
    // The entries are full object names despite the field's name. They are only compared with the
    // name column, so they skip checkObjectName.
    json names = json::array();
    for (auto& p : body["prefixes"]) {
        if (!p.is_string()) throw storageError(400, "InvalidRequest", "Every prefix must be a string");
        names.push_back(p);
    }
    if (names.size() > kMaxRemoveBatch) throw storageError(400, "InvalidRequest", "Too many objects in one request");
    // Starts as an array because a default json value is null, and a request that removes nothing
    // should answer [].
    json removed = json::array();
    std::vector<std::string> ids;
    {
        auto tx = app.db->asCaller(caller);
        try {
            Rows r = tx->exec(
                "delete from storage.objects where bucket_id = $1 and name in (select "
                "jsonb_array_elements_text($2::jsonb)) "
                "returning id, json_build_object('bucket_id', bucket_id, 'name', name, 'owner', owner, 'id', id, "
                "'updated_at', updated_at, 'created_at', created_at, 'last_accessed_at', updated_at, "
                "'metadata', metadata)::text",
                {bucketId, names.dump()});
            // The files are touched only after the commit; a failed transaction must not leave
            // rows whose bytes are gone.
            tx->commit();
            for (size_t i = 0; i < r.values.size(); ++i) {
                ids.push_back(util::cell(r, i, 0));
                removed.push_back(json::parse(util::cell(r, i, 1)));
            }
        } catch (const PgError& e) {
            rethrowPg(e);
        }
    }
    for (const auto& id : ids) {
        // A file that is missing or cannot be deleted does not fail the request, since its row is
        // already gone.
        std::error_code ec;
        fs::remove(st.fileOf(id), ec);
    }
    util::replyJson(res, 200, removed);
}

// Shows one level of the name hierarchy. Folders do not exist as rows; they are derived from the
// names below the prefix, so filtering, sorting and paging happen here in memory and not in the
// query.
void listObjects(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    Caller caller = authenticate(app, req);
    std::string bucketId = req.matches[1];
    checkBucketId(bucketId);
    json body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw storageError(400, "InvalidRequest", "The body must be a JSON object");
    // Trailing slashes collapse to one, so "photos" and "photos//" both become "photos/" and do
    // not match "photos2/a.jpg". An empty prefix stays empty and lists the top level.
    std::string prefix = body.value("prefix", std::string());
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty()) prefix += '/';
    // A missing or non-integer limit counts as 100 and is then held within 0 to 1000.
    long long limit =
        body.contains("limit") && body["limit"].is_number_integer() ? body["limit"].get<long long>() : 100;
    long long offset =
        body.contains("offset") && body["offset"].is_number_integer() ? body["offset"].get<long long>() : 0;
    std::string search = body.value("search", std::string());
    bool desc = body.contains("sortBy") && body["sortBy"].is_object() && body["sortBy"].value("order", "asc") == "desc";
    limit = std::clamp<long long>(limit, 0, 1000);
    offset = std::max<long long>(offset, 0);

    Rows r;
    {
        auto tx = app.db->asCaller(caller);
        try {
            // starts_with compares literally, so % and _ in a prefix are not wildcards as they
            // would be with LIKE.
            r = tx->exec(
                "select name, json_build_object('name', name, 'id', id, 'updated_at', updated_at, 'created_at', "
                "created_at, 'last_accessed_at', updated_at, 'metadata', metadata)::text "
                "from storage.objects where bucket_id = $1 and starts_with(name, $2) order by name",
                {bucketId, prefix});
            tx->commit();
        } catch (const PgError& e) {
            rethrowPg(e);
        }
    }
    std::vector<std::pair<std::string, json>> entries;
    std::set<std::string> folders;
    for (size_t i = 0; i < r.values.size(); ++i) {
        // With prefix "photos/", the name "photos/2024/a.jpg" leaves "2024/a.jpg" and yields the
        // folder "2024", while "photos/b.jpg" yields the object "b.jpg".
        std::string rest = util::cell(r, i, 0).substr(prefix.size());
        auto slash = rest.find('/');
        std::string entryName = slash == std::string::npos ? rest : rest.substr(0, slash);
        // The search is a case-sensitive substring test on this level's entry name, not on the
        // full path.
        if (!search.empty() && entryName.find(search) == std::string::npos) continue;
        if (slash != std::string::npos) {
            // insert reports whether the name is new, so a folder holding many objects is listed
            // once. Its null id distinguishes it from an object.
            if (folders.insert(entryName).second)
                entries.emplace_back(entryName, json{{"name", entryName},
                                                     {"id", nullptr},
                                                     {"updated_at", nullptr},
                                                     {"created_at", nullptr},
                                                     {"last_accessed_at", nullptr},
                                                     {"metadata", nullptr}});
        } else {
            json o = json::parse(util::cell(r, i, 1));
            // The row carries the full name; the listing gives it relative to the prefix.
            o["name"] = entryName;
            entries.emplace_back(entryName, o);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [desc](const auto& a, const auto& b) { return desc ? a.first > b.first : a.first < b.first; });
    json out = json::array();
    // Offset and limit count entries after folding, so a folder takes one place however many
    // objects it holds.
    for (long long i = offset; i < static_cast<long long>(entries.size()) && i < offset + limit; ++i)
        out.push_back(entries[static_cast<size_t>(i)].second);
    util::replyJson(res, 200, out);
}

struct StoredObject {
    std::string id, mimetype, cacheControl;
};

// What it finds depends on the transaction's role: for a caller, a row hidden by the policies
// gives the same 404 as a missing one. That error is a StorageError, so the callers' PgError
// handlers let it through.
StoredObject findObject(Tx& tx, const std::string& bucketId, const std::string& name) {
    Rows r = tx.exec(
        "select id, coalesce(metadata->>'mimetype', 'application/octet-stream'), "
        "coalesce(metadata->>'cacheControl', 'no-cache') from storage.objects "
        "where bucket_id = $1 and name = $2",
        {bucketId, name});
    if (r.values.empty()) throw storageError(404, "not_found", "Object not found");
    return {util::cell(r, 0, 0), util::cell(r, 0, 1), util::cell(r, 0, 2)};
}

void sendObject(const Storage& st, const StoredObject& obj, Response& res) {
    // Opened before any header is set, so a row without its file answers as a plain 404.
    std::ifstream in(st.fileOf(obj.id), std::ios::binary);
    if (!in) throw storageError(404, "not_found", "Object not found");
    std::ostringstream data;
    // The whole object is read into memory before it is sent.
    data << in.rdbuf();
    res.status = 200;
    res.set_header("Cache-Control", obj.cacheControl);
    // Uploaded content keeps the type its uploader declared. nosniff stops browsers from guessing
    // another, and the policy below keeps an HTML object from running scripts or loading
    // resources.
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
    res.set_content(data.str(), obj.mimetype);
}

// Issues a token for one object after checking that the caller can see its row. The permission is
// tested now and not again at download.
void signObject(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    Caller caller = authenticate(app, req);
    auto [bucketId, name] = objectTarget(req);
    json body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("expiresIn") || !body["expiresIn"].is_number())
        throw storageError(400, "InvalidRequest", "expiresIn must be a number of seconds");
    double expiresIn = body["expiresIn"].get<double>();
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    if (!(expiresIn >= st.app.config.signedUrlMinSeconds && expiresIn <= static_cast<double>(kMaxSignedSeconds)))
        throw storageError(400, "InvalidRequest", "expiresIn must be a number of seconds");
    {
        // The caller may sign only what the policies let them read.
        auto tx = app.db->asCaller(caller);
        try {
            findObject(*tx, bucketId, name);
            tx->commit();
        } catch (const PgError& e) {
            rethrowPg(e);
        }
    }
    long long iat = std::chrono::duration_cast<std::chrono::seconds>(app.now().time_since_epoch()).count();
    // Fractions of a second are dropped: with iat 1000 and expiresIn 60.9, exp is 1060.
    json claims = {{"url", bucketId + "/" + name}, {"iat", iat}, {"exp", iat + static_cast<long long>(expiresIn)}};
    std::string token = signJwt(claims, app.config.jwtSecret);
    // The path is relative to /storage/v1, the prefix under which the download route is
    // registered.
    util::replyJson(res, 200, json{{"signedURL", "/object/sign/" + bucketId + "/" + name + "?token=" + token}});
}

// Serves an object on the strength of its token alone, with no sign-in. The signature, the expiry
// and the url claim are all checked before the database is asked.
void signedDownload(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    auto [bucketId, name] = objectTarget(req);
    std::string token = req.get_param_value("token");
    if (token.empty()) throw storageError(400, "InvalidJWT", "Missing token");
    std::string why;
    auto claims = verifyJwt(token, app.config.jwtSecret, app.now(), &why);
    if (!claims) throw storageError(400, "InvalidJWT", why == "expired" ? "jwt expired" : "invalid signature");
    // A token signs exactly one object; access tokens carry no url and never match.
    if (!claims->contains("url") || !(*claims)["url"].is_string() ||
        (*claims)["url"].get<std::string>() != bucketId + "/" + name)
        throw storageError(400, "InvalidSignature", "The url does not match the signature");
    // There is no caller whose policies could apply, so the row is read as admin.
    auto tx = app.db->asAdmin();
    StoredObject obj = findObject(*tx, bucketId, name);
    tx->commit();
    sendObject(st, obj, res);
}

void authenticatedDownload(Storage& st, const Request& req, Response& res) {
    const App& app = st.app;
    Caller caller = authenticate(app, req);
    auto [bucketId, name] = objectTarget(req);
    // Declared outside the block so that the transaction ends before the file is read and sent.
    StoredObject obj;
    {
        auto tx = app.db->asCaller(caller);
        try {
            obj = findObject(*tx, bucketId, name);
            tx->commit();
        } catch (const PgError& e) {
            rethrowPg(e);
        }
    }
    sendObject(st, obj, res);
}

}  // namespace

// Prepares the objects directory and binds the handlers to their routes. The directory is created
// if needed, and its permissions are reset to owner-only at each start.
void registerStorageRoutes(httplib::Server& server, App& app) {
    util::initCrypto();
    auto st = std::make_shared<Storage>(Storage{app, fs::path(app.config.dataDir) / "objects"});
    fs::create_directories(st->objectsDir);
    fs::permissions(st->objectsDir, fs::perms::owner_all, fs::perm_options::replace);

    // Adapts a handler to the server's signature. Each lambda holds a copy of the shared pointer,
    // so the Storage lives as long as any route that uses it.
    auto route = [st](void (*fn)(Storage&, const Request&, Response&)) {
        return [st, fn](const Request& req, Response& res) { fn(*st, req, res); };
    };
    // Specific forms first: a bucket cannot be called "sign", "list" or "authenticated".
    server.Post(R"(/storage/v1/object/sign/([^/]+)/(.+))", route(signObject));
    server.Get(R"(/storage/v1/object/sign/([^/]+)/(.+))", route(signedDownload));
    server.Post(R"(/storage/v1/object/list/([^/]+))", route(listObjects));
    server.Get(R"(/storage/v1/object/authenticated/([^/]+)/(.+))", route(authenticatedDownload));
    server.Get(R"(/storage/v1/object/([^/]+)/(.+))", route(authenticatedDownload));
    server.Post(R"(/storage/v1/object/([^/]+)/(.+))", route(upload));
    server.Delete(R"(/storage/v1/object/([^/]+))", route(removeObjects));
}

}  // namespace qb
