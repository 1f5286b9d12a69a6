// Auth API (/auth/v1): sign-up with or without e-mail confirmation, password
// sign-in, refresh-token rotation, PKCE code exchange, e-mail links
// (/verify), password recovery and change, sign-out, the user record, admin
// fixtures for tests and, in development, a stand-in Google consent page.
//
// Secrets (passwords, refresh tokens, codes, e-mail tokens) are stored only
// as hashes and never logged.
#include "errors.h"
#include "app.h"
#include "auth_util.h"
#include "mail.h"

#include <sodium.h>

#include <cmath>

namespace qb {
namespace {

using httplib::Request;
using httplib::Response;

// All three lifetimes reach the database as text and are added to its now(), so expiry is judged
// by the database clock. Access tokens are different: buildSession and verifyJwt take their time
// from app.now().
constexpr int kLinkLifetimeSeconds = 3600;    // e-mail links
constexpr int kCodeLifetimeSeconds = 300;     // PKCE authorisation codes
constexpr int kConsentLifetimeSeconds = 600;  // stand-in consent form
// Both limits are compared with std::string::size(), which counts bytes. A letter that takes two
// bytes in UTF-8 therefore counts twice: three such letters already reach the minimum of 6.
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxPassword = 72;

AuthError authError(int status, const std::string& code, const std::string& msg) {
    return AuthError(status, code, msg);
}

// One instance is built in registerAuthRoutes and shared by the handlers, which read it and do not
// change it. It holds App by reference, so the App must outlive the server that runs the routes.
struct AuthState {
    App& app;
    std::string dummyHash;   // verified against when the account does not exist
    std::string refreshKey;  // derives a rotated refresh token from its parent
};

// --- request checks ---------------------------------------------------------------

void requireApiKey(const App& app, const Request& req) {
    // A missing header reads as an empty string, which separates "no key" from "wrong key" in the
    // two 401 answers.
    std::string key = req.get_header_value("apikey");
    if (key.empty()) throw HttpError(401, json{{"message", "No API key found in request"}});
    // Either project key is accepted here, so passing this check says nothing about privilege;
    // requireServiceKey adds that.
    if (!util::constantTimeEqual(key, app.config.publishableKey) &&
        !util::constantTimeEqual(key, app.config.serviceKey))
        throw HttpError(401, json{{"message", "Invalid API key"}});
}

// The service key has to arrive as the bearer token. The apikey header may carry the publishable
// key, because requireApiKey accepts both, but that alone ends in 403.
void requireServiceKey(const App& app, const Request& req) {
    requireApiKey(app, req);
    if (!util::constantTimeEqual(util::bearerToken(req), app.config.serviceKey))
        throw authError(403, "not_admin", "User not allowed");
}

// Hands back a JSON object or throws, so callers can use find and contains without checking the
// type first. An empty body counts as {}, which lets each handler report its own missing fields
// instead of a parse error.
json parseBody(const Request& req) {
    if (req.body.empty()) return json::object();
    // With the last argument false the parser returns a discarded value on bad input instead of
    // throwing, and the next check turns that into a 400. Valid JSON that is not an object, such
    // as [1], is refused the same way.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw authError(400, "bad_json", "Could not parse request body as JSON");
    return body;
}

// A missing key and a value of another type both read as empty: {"password": 123} is treated like
// a body without a password. Callers that must tell these apart, as putUser does, look at the body
// themselves.
std::string str(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string normaliseEmail(std::string email) {
    while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.erase(email.begin());
    while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.pop_back();
    // The queries compare lower(email) with this value, so it has to be lower case already or an
    // existing account would not be found.
    return util::lower(email);
}

bool validEmail(const std::string& email) {
    if (email.empty() || email.size() > 255) return false;
    // Control characters and spaces are refused along with the delimiters. That keeps line breaks
    // out of the address, which linkMail later copies into the recipient of a message. Bytes above
    // 0x7f pass.
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\' || c == ',') return false;
    auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    return !domain.empty() && domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.';
}

// Applied wherever a password is about to be stored: sign-up, password change and admin creation.
// Sign-in skips it, so accounts keep working if the limits change.
void checkPasswordStrength(const std::string& password) {
    if (password.size() < kMinPassword)
        throw HttpError(422, json{{"code", 422},
                                  {"error_code", "weak_password"},
                                  {"msg", "Password should be at least 6 characters."},
                                  {"weak_password", {{"reasons", {"length"}}}}});
    if (password.size() > kMaxPassword)
        throw authError(422, "validation_failed", "Password cannot be longer than 72 characters");
}

// The result is a self-describing text that holds the random salt and the cost settings beside the
// hash, so one column is enough to store it. Two calls with the same password give different
// texts, which is why hashes are checked with verifyPassword and not compared.
std::string hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits set the time and memory one hash takes. libsodium reports failure
    // mostly when it cannot get that memory, and throwing here prevents an unfilled buffer from
    // being stored as a hash.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing failed");
    return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    // Salt and cost are read from the stored text, so older hashes still verify after the limits
    // in hashPassword change.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

struct Challenge {
    std::string challenge;
    std::string method;  // always "s256"
};

// The PKCE challenge of a request body, if it carries one. Only S256 is
// accepted: a plain challenge would hand the verifier to whoever sees the link.
std::optional<Challenge> readChallenge(const json& body) {
    std::string challenge = str(body, "code_challenge");
    std::string method = util::lower(str(body, "code_challenge_method"));
    // Absence means that both fields are empty. If one is given without the other, the request
    // fails: a lone challenge at the method check, a lone method at the length check.
    if (challenge.empty() && method.empty()) return std::nullopt;
    if (method != "s256") throw authError(400, "validation_failed", "Code challenge method must be s256");
    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits per character, unpadded base64url needs
    // 43 characters. Anything shorter could not match what pkceGrant computes from a verifier.
    if (challenge.size() < 43 || challenge.size() > 128)
        throw authError(400, "validation_failed", "Invalid code challenge");
    for (unsigned char c : challenge)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~')
            throw authError(400, "validation_failed", "Invalid code challenge");
    return Challenge{challenge, "s256"};
}

// --- redirects ------------------------------------------------------------------

bool redirectAllowed(const App& app, const std::string& url) {
    if (url.empty()) return false;
    if (url == app.config.siteUrl) return true;
    for (const auto& allowed : app.config.redirectAllowList)
        if (url == allowed) return true;
    return false;
}

// The redirect a link or consent returns to: the requested one when it is on
// the allow-list, else the fallback, else the site URL.
std::string redirectTarget(const App& app, const std::string& requested, const std::string& fallback = {}) {
    if (redirectAllowed(app, requested)) return requested;
    // The fallback goes through the same check even when it comes from the database, so a redirect
    // stored before the allow-list changed cannot bring back a target that has since been removed.
    if (redirectAllowed(app, fallback)) return fallback;
    return app.config.siteUrl;
}

std::string appendQuery(const std::string& url, const std::string& query) {
    auto hash = url.find('#');
    std::string base = hash == std::string::npos ? url : url.substr(0, hash);
    std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    return base + (base.find('?') == std::string::npos ? "?" : "&") + query + fragment;
}

void redirect303(Response& res, const std::string& location) {
    // Status 303 tells the browser to continue with GET even after a POST, which consentCallback
    // needs when it answers the submitted form.
    res.status = 303;
    res.set_header("Location", location);
}

// --- users and sessions ------------------------------------------------------------

const char* kUserJsonSql = R"SQL(
select json_build_object(
  'id', u.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', u.email, 'phone', '',
  'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
  'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
  'last_sign_in_at', u.last_sign_in_at,
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
  'identities', coalesce((
    select json_agg(json_build_object(
      'identity_id', i.id, 'id', i.provider_id, 'user_id', i.user_id, 'identity_data', i.identity_data,
      'provider', i.provider, 'last_sign_in_at', i.last_sign_in_at, 'created_at', i.created_at,
      'updated_at', i.updated_at, 'email', i.email) order by i.created_at)
    from auth.identities i where i.user_id = u.id), '[]'::json),
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text
from auth.users u where u.id = $1
)SQL";

// Reads through the caller's transaction, so it sees that transaction's uncommitted writes.
// Handlers use this to build the reply before they commit.
json userJson(Tx& tx, const std::string& userId) {
    Rows r = tx.exec(kUserJsonSql, {userId});
    if (r.values.empty()) throw authError(404, "user_not_found", "User not found");
    return json::parse(util::cell(r, 0, 0));
}

// Builds the token reply and stores nothing: the session row and the hash of refreshToken must
// already be written in the same transaction. issueSession calls it for a new session,
// refreshGrant for an existing one.
json buildSession(const App& app, Tx& tx, const std::string& userId, const std::string& sessionId,
                  const std::string& refreshToken) {
    json user = userJson(tx, userId);
    long long iat = std::chrono::duration_cast<std::chrono::seconds>(app.now().time_since_epoch()).count();
    // With the default lifetime of 3600, a token issued at 1000 expires at 4600. The same number
    // goes out as expires_at and in the exp claim, so client and server agree.
    long long exp = iat + app.config.accessTokenTtl;
    // The metadata claims are a snapshot of the user row. A later change to the row shows up in a
    // token at the next refresh or sign-in, because tokens already handed out are not rewritten.
    json claims = {{"iss", "quillarbent-local/auth/v1"},
                   {"sub", userId},
                   {"aud", "authenticated"},
                   {"exp", exp},
                   {"iat", iat},
                   {"email", user.value("email", "")},
                   {"phone", ""},
                   {"app_metadata", user["app_metadata"]},
                   {"user_metadata", user["user_metadata"]},
                   {"role", "authenticated"},
                   {"aal", "aal1"},
                   {"session_id", sessionId},
                   {"is_anonymous", false}};
    return json{{"access_token", signJwt(claims, app.config.jwtSecret)},
                {"token_type", "bearer"},
                {"expires_in", app.config.accessTokenTtl},
                {"expires_at", exp},
                {"refresh_token", refreshToken},
                {"user", user}};
}

// Starts a session inside the caller's transaction and leaves the commit to the caller, so
// spending a code and creating its session succeed or fail together.
json issueSession(const App& app, Tx& tx, const std::string& userId) {
    Rows s = tx.exec("insert into auth.sessions (user_id) values ($1) returning id", {userId});
    std::string sessionId = util::cell(s, 0, 0);
    // This is the first token of the chain and is random; its successors are derived from it in
    // refreshGrant. The plain value leaves in the reply, and the table gets its hash.
    std::string refresh = util::randomToken(32);
    tx.exec("insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)",
            {util::sha256Hex(refresh), sessionId});
    // This has to run before buildSession, which reads the user row again; otherwise the reply
    // would show the previous sign-in time.
    tx.exec("update auth.users set last_sign_in_at = now() where id = $1", {userId});
    return buildSession(app, tx, userId, sessionId, refresh);
}

struct TokenUser {
    std::string userId;
    std::string sessionId;
};

// The user and session of the request's access token; the session must still exist.
TokenUser userFromToken(const App& app, const Request& req) {
    std::string token = util::bearerToken(req);
    if (token.empty()) throw authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    // The project keys are valid bearer values elsewhere but name no user, so they get their own
    // answer instead of failing as malformed tokens.
    if (util::constantTimeEqual(token, app.config.publishableKey) ||
        util::constantTimeEqual(token, app.config.serviceKey))
        throw authError(403, "bad_jwt", "invalid claim: missing sub claim");
    std::string why;
    auto claims = verifyJwt(token, app.config.jwtSecret, app.now(), &why);
    if (!claims) throw authError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + why);
    std::string sub = claims->value("sub", std::string());
    std::string sid = claims->value("session_id", std::string());
    // The id must have UUID form before it is used in the query, and the role must be that of a
    // signed-in user. A correctly signed token for another role is refused.
    if (!util::isUuid(sub) || claims->value("role", std::string()) != "authenticated")
        throw authError(403, "bad_jwt", "invalid claim: missing sub claim");
    if (!util::isUuid(sid))
        throw authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    auto tx = app.db->asAdmin();
    // A signature alone would keep a token valid until exp. Looking up the session makes sign-out
    // and password change take effect at once, since both delete session rows. Requiring user_id
    // to match ties the session to the token's subject.
    Rows r = tx->exec("select 1 from auth.sessions where id = $1 and user_id = $2", {sid, sub});
    if (r.values.empty())
        throw authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return {sub, sid};
}

// Seconds to wait before another mail of this kind may go to the user, or 0.
int throttleWait(const App& app, Tx& tx, const std::string& userId, const char* column) {
    // The column name is joined into the SQL text because a name cannot be a bound parameter. It
    // must stay a literal from the code, as the callers do, and never come from a request.
    Rows r =
        tx.exec(std::string("select extract(epoch from now() - ") + column + ")::float8 from auth.users where id = $1",
                {userId});
    // A null timestamp means that no mail of this kind has been sent, so there is nothing to wait
    // for.
    if (r.values.empty() || util::isNull(r, 0, 0)) return 0;
    double elapsed = std::stod(util::cell(r, 0, 0));
    double wait = app.config.emailInterval - elapsed;
    // Rounding up matters: with an interval of 60 and 59.8 seconds elapsed, 0.2 remain and become
    // 1. A plain cast would give 0 and let the mail through early. At 12.3 elapsed the answer is
    // 48.
    return wait > 0 ? static_cast<int>(std::ceil(wait)) : 0;
}

// Must run before linkMail, which sets the same column to now(). Both callers have locked the user
// row with "for update", so a second request at the same moment waits and then sees the new
// timestamp.
void enforceThrottle(const App& app, Tx& tx, const std::string& userId, const char* column) {
    int wait = throttleWait(app, tx, userId, column);
    if (wait > 0)
        throw authError(429, "over_email_send_rate_limit",
                        "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
}

// Stores a one-time link token (replacing older unused ones of the same kind)
// and returns the mail carrying it; the caller sends it after committing.
MailMessage linkMail(const App& app, Tx& tx, const std::string& userId, const std::string& email,
                     const std::string& kind, const std::optional<Challenge>& challenge, const std::string& redirect) {
    std::string token = util::randomToken(32);
    // The kind used in links and the type used in the table differ; verify maps them back the same
    // way. Any kind other than "signup" is handled as recovery, so a new kind needs changes in
    // both places.
    std::string tokenType = kind == "signup" ? "confirmation" : "recovery";
    // The first condition removes this user's tokens of the type, so only the newest link works.
    // The second is housekeeping across all users and drops rows more than a day past expiry.
    tx.exec(
        "delete from auth.one_time_tokens where (user_id = $1 and token_type = $2) or expires_at < now() - interval '1 "
        "day'",
        {userId, tokenType});
    tx.exec("delete from auth.flow_state where expires_at < now() - interval '1 day'");
    // The challenge travels with the token, so verify can bind the code it issues to the client
    // that asked for the mail. When there is none, both columns are null and verify issues no
    // code. Only the token's hash is stored.
    tx.exec(
        "insert into auth.one_time_tokens (user_id, token_type, token_hash, code_challenge, code_challenge_method, "
        "redirect_to, expires_at) values ($1, $2, $3, $4, $5, $6, now() + make_interval(secs => $7::int))",
        {userId, tokenType, util::sha256Hex(token),
         challenge ? std::optional<std::string>(challenge->challenge) : std::nullopt,
         challenge ? std::optional<std::string>(challenge->method) : std::nullopt, redirect,
         std::to_string(kLinkLifetimeSeconds)});
    // The time is recorded before the mail goes out. Since callers commit first and send
    // afterwards, a failed delivery still counts towards the throttle.
    tx.exec(std::string("update auth.users set ") + (kind == "signup" ? "confirmation_sent_at" : "recovery_sent_at") +
                " = now() where id = $1",
            {userId});
    // The link holds the one plain copy of the token. The redirect is both here and in the table:
    // verify prefers the one in the link and falls back to the stored one. The values are
    // URL-encoded so that their own & or # cannot break the query.
    std::string link = "http://127.0.0.1:" + std::to_string(app.config.port) +
                       "/auth/v1/verify?token=" + util::urlEncode(token) + "&type=" + kind +
                       "&redirect_to=" + util::urlEncode(redirect);
    MailMessage m;
    m.to = email;
    if (kind == "signup") {
        m.subject = "Confirm your signup";
        m.text = "Follow this link to confirm your account:\n" + link + "\n";
    } else {
        m.subject = "Reset your password";
        m.text = "Follow this link to reset the password for your account:\n" + link + "\n";
    }
    m.links = {link};
    return m;
}

// A plausible user record for a sign-up whose address already has a
// confirmed account, so that sign-up does not reveal which addresses exist.
json obfuscatedUser(const std::string& email) {
    // The id is freshly made on each call and belongs to no row, so it cannot be used to look up
    // the real account. Nothing is written.
    return json{{"id", util::newUuid()},
                {"aud", "authenticated"},
                {"role", "authenticated"},
                {"email", email},
                {"phone", ""},
                {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
                {"user_metadata", json::object()},
                {"identities", json::array()},
                {"is_anonymous", false}};
}

// Writes the user and its first identity in the caller's transaction. The email must already be
// normalised. Without a password hash the column stays null, and passwordGrant then refuses the
// account, leaving it to sign in by other means.
std::string createUser(Tx& tx, const std::string& email, const std::optional<std::string>& passwordHash, bool confirmed,
                       const json& metadata, const std::string& provider) {
    std::string id = util::newUuid();
    json meta = metadata.is_object() ? metadata : json::object();
    // These keys are set after the caller's metadata is copied, so a sign-up body that sends its
    // own "sub" or "email_verified" has them overwritten.
    meta["email"] = email;
    meta["email_verified"] = confirmed;
    meta["phone_verified"] = false;
    meta["sub"] = id;
    json appMeta = {{"provider", provider}, {"providers", {provider}}};
    try {
        tx.exec(
            "insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_app_meta_data, "
            "raw_user_meta_data) values ($1, $2, $3, case when $4::boolean then now() end, $5::jsonb, $6::jsonb)",
            {id, email, passwordHash, confirmed ? "true" : "false", appMeta.dump(), meta.dump()});
    } catch (const PgError& e) {
        // 23505 is PostgreSQL's unique-violation code. Callers look for the address first, but a
        // lookup cannot lock a row that does not exist yet, so two simultaneous sign-ups can both
        // get here; the loser receives this 422. Other database errors pass through.
        if (e.sqlstate == "23505") throw authError(422, "user_already_exists", "User already registered");
        throw;
    }
    // An email identity reuses the user id. For other providers the id is derived from the
    // address, so the same address gives the same id on every sign-in. consentCallback repeats
    // this expression and the two must stay identical.
    std::string providerId = provider == "email" ? id : "local-" + util::sha256Hex(email).substr(0, 24);
    json identityData = {{"sub", provider == "email" ? id : providerId},
                         {"email", email},
                         {"email_verified", confirmed},
                         {"phone_verified", false}};
    tx.exec(
        "insert into auth.identities (user_id, provider, provider_id, identity_data, email) values ($1, $2, $3, "
        "$4::jsonb, $5)",
        {id, provider, providerId, identityData.dump(), email});
    return id;
}

// The e-mail address (normalised and checked) and password of a request body.
std::pair<std::string, std::string> emailAndPassword(const json& body) {
    std::string email = normaliseEmail(str(body, "email"));
    if (!validEmail(email))
        throw authError(400, "validation_failed", "Unable to validate email address: invalid format");
    return {email, str(body, "password")};
}

// --- handlers ------------------------------------------------------------------------

void signUp(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireApiKey(app, req);
    json body = parseBody(req);
    auto [email, password] = emailAndPassword(body);
    if (password.empty()) throw authError(422, "validation_failed", "Signup requires a valid password");
    checkPasswordStrength(password);
    auto challenge = readChallenge(body);
    std::string redirect = redirectTarget(app, req.get_param_value("redirect_to"));
    json metadata = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();

    // Hashing is slow on purpose. Done before the lookup, it costs the same whether or not the
    // address exists, and no transaction or row lock is held meanwhile.
    std::string hash = hashPassword(password);
    auto tx = app.db->asAdmin();
    // The lock makes repeated sign-ups for one address take turns, which the throttle check below
    // relies on. PostgreSQL prints booleans as "t" and "f", hence the comparison that follows.
    Rows existing = tx->exec(
        "select id, email_confirmed_at is not null from auth.users where lower(email) = $1 for update", {email});
    if (!existing.values.empty()) {
        std::string id = util::cell(existing, 0, 0);
        bool confirmed = util::cell(existing, 0, 1) == "t";
        // In auto-confirm mode there is no mail to wait for, so the caller is told plainly that
        // the account exists.
        if (app.config.autoConfirm) throw authError(422, "user_already_exists", "User already registered");
        if (confirmed) {
            util::replyJson(res, 200, obfuscatedUser(email));
            return;
        }
        // Not yet confirmed: send the confirmation link again.
        enforceThrottle(app, *tx, id, "confirmation_sent_at");
        // The account keeps the password and metadata of its first sign-up; those in this request
        // are not stored. The challenge and redirect are taken from this request, since the new
        // link replaces the old one.
        MailMessage mail = linkMail(app, *tx, id, email, "signup", challenge, redirect);
        json user = userJson(*tx, id);
        // Commit comes before sending: a link that arrived earlier could be followed before its
        // token was visible to verify, and a rolled-back transaction would leave a dead link in
        // the mailbox.
        tx->commit();
        sendMail(app, mail);
        util::replyJson(res, 200, user);
        return;
    }
    std::string id = createUser(*tx, email, hash, app.config.autoConfirm, metadata, "email");
    if (app.config.autoConfirm) {
        // createUser was given confirmed = true in this mode, so the user can be signed in at once
        // and no link is made.
        json session = issueSession(app, *tx, id);
        tx->commit();
        util::replyJson(res, 200, session);
        return;
    }
    MailMessage mail = linkMail(app, *tx, id, email, "signup", challenge, redirect);
    json user = userJson(*tx, id);
    tx->commit();
    sendMail(app, mail);
    util::replyJson(res, 200, user);
}

// The lookup and the writes use separate transactions, with the slow password check between them,
// so no database transaction stays open while the hash is computed.
void passwordGrant(AuthState& st, const json& body, Response& res) {
    const App& app = st.app;
    std::string email = normaliseEmail(str(body, "email"));
    std::string password = str(body, "password");
    if (email.empty() || password.empty()) throw authError(400, "invalid_credentials", "Invalid login credentials");
    std::string userId, hash;
    bool confirmed = false;
    {
        auto tx = app.db->asAdmin();
        Rows r = tx->exec(
            "select id, encrypted_password, email_confirmed_at is not null from auth.users where "
            "lower(email) = $1",
            {email});
        // Accounts without a password, such as those made by the consent page, are treated like
        // unknown ones: hash stays empty and the sign-in fails after the dummy check.
        if (!r.values.empty() && !util::isNull(r, 0, 1)) {
            userId = util::cell(r, 0, 0);
            hash = util::cell(r, 0, 1);
            confirmed = util::cell(r, 0, 2) == "t";
        }
    }
    // Unknown accounts take as long as known ones.
    bool ok = verifyPassword(hash.empty() ? st.dummyHash : hash, password) && !hash.empty();
    if (!ok) throw authError(400, "invalid_credentials", "Invalid login credentials");
    // Checked after the password, so this more specific answer goes to callers who have already
    // proved that they know it.
    if (!confirmed) throw authError(400, "email_not_confirmed", "Email not confirmed");
    auto tx = app.db->asAdmin();
    // The identity is updated before issueSession, because the user record in the reply includes
    // the identities and their sign-in times.
    tx->exec("update auth.identities set last_sign_in_at = now() where user_id = $1 and provider = 'email'", {userId});
    json session = issueSession(app, *tx, userId);
    tx->commit();
    util::replyJson(res, 200, session);
}

// Swaps a refresh token for its child. A first use revokes the parent and stores the child; a
// repeat soon afterwards gets the same child again; any other repeat revokes the session's
// remaining tokens.
void refreshGrant(AuthState& st, const json& body, Response& res) {
    const App& app = st.app;
    std::string token = str(body, "refresh_token");
    // Oversized input is turned away before it is hashed or reaches the database, with the same
    // answer as an unknown token.
    if (token.empty() || token.size() > 200)
        throw authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    auto tx = app.db->asAdmin();
    // "for update of t" locks the token row, so two requests with one token take turns: the first
    // rotates it and the second finds it revoked. The join also means that tokens of a deleted
    // session are not found, which is how sign-out ends refreshing.
    Rows r = tx->exec(
        "select t.session_id, t.revoked, extract(epoch from now() - t.updated_at)::float8, s.user_id "
        "from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id where t.token_hash = $1 for update of "
        "t",
        {util::sha256Hex(token)});
    if (r.values.empty())
        throw authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    std::string sessionId = util::cell(r, 0, 0);
    bool revoked = util::cell(r, 0, 1) == "t";
    // The number is the age of updated_at. Rotation sets that column together with revoked, so for
    // a revoked token it is the time since it was spent; for a live one it is not used.
    double sinceRevoked = std::stod(util::cell(r, 0, 2));
    std::string userId = util::cell(r, 0, 3);
    // The child is derived from its parent, so a parent reused within the
    // reuse interval (several windows refreshing at once) yields the same child.
    std::string child = util::hmacBase64url(st.refreshKey, token);
    // The child can be computed again from the parent, so it is stored as a hash like any other
    // token and can still be handed out a second time.
    std::string childHash = util::sha256Hex(child);
    if (!revoked) {
        // Revoking the parent and inserting the child share one transaction. If either fails, the
        // client can present the parent again.
        tx->exec("update auth.refresh_tokens set revoked = true, updated_at = now() where token_hash = $1",
                 {util::sha256Hex(token)});
        tx->exec("insert into auth.refresh_tokens (token_hash, parent_hash, session_id) values ($1, $2, $3)",
                 {childHash, util::sha256Hex(token), sessionId});
    } else {
        bool childActive = false;
        // With an interval of 10: A is swapped for B at second 0. A again at second 6 returns B if
        // B is unused. A at second 11 is too late, and A at second 6 after B has itself been
        // swapped also fails, since B is then revoked. In both failing cases the session's live
        // tokens are revoked.
        if (sinceRevoked <= app.config.refreshReuseInterval) {
            Rows c = tx->exec("select revoked from auth.refresh_tokens where token_hash = $1", {childHash});
            childActive = !c.values.empty() && util::cell(c, 0, 0) == "f";
        }
        if (!childActive) {
            // Reuse of a spent token: treat the whole session's tokens as compromised.
            tx->exec(
                "update auth.refresh_tokens set revoked = true, updated_at = now() where session_id = $1 and not "
                "revoked",
                {sessionId});
            // The commit must precede the throw; otherwise the revocation would be lost with the
            // transaction and the tokens would stay usable.
            tx->commit();
            throw authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        }
    }
    tx->exec("update auth.sessions set refreshed_at = now(), updated_at = now() where id = $1", {sessionId});
    // buildSession and not issueSession: the session keeps its id, so access tokens issued before
    // and after the refresh name the same one. The user and claims are read afresh.
    json session = buildSession(app, *tx, userId, sessionId, child);
    tx->commit();
    util::replyJson(res, 200, session);
}

// Last step of both the mail-link and the consent flow. verify or consentCallback stored the
// code's hash beside the challenge, and the client now shows that it holds the matching verifier.
void pkceGrant(AuthState& st, const json& body, Response& res) {
    const App& app = st.app;
    std::string code = str(body, "auth_code");
    std::string verifier = str(body, "code_verifier");
    if (code.empty() || verifier.empty())
        throw authError(422, "validation_failed",
                        "invalid request: both auth code and code verifier should be non-empty");
    auto tx = app.db->asAdmin();
    // A code is spent by its first exchange, successful or not.
    Rows r = tx->exec(
        "update auth.flow_state set used_at = now() where auth_code_hash = $1 and used_at is null "
        "returning user_id, code_challenge, expires_at < now()",
        {util::sha256Hex(code)});
    // The update finds and marks the code in one statement, so when two exchanges arrive together,
    // one gets the row and the other gets none. Unknown and already used codes look the same here.
    if (r.values.empty() || util::isNull(r, 0, 0))
        throw authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    std::string userId = util::cell(r, 0, 0);
    std::string challenge = util::cell(r, 0, 1);
    bool expired = util::cell(r, 0, 2) == "t";
    if (expired) {
        // Committed although the request fails, so that used_at is kept and the code cannot be
        // tried again. The wrong-verifier branch below does the same, which leaves one guess per
        // code.
        tx->commit();
        throw authError(422, "flow_state_expired", "invalid flow state, flow state has expired");
    }
    // The verifier is hashed the way the client hashed it to make the challenge, and the two texts
    // are compared. The stored challenge alone is not enough to pass.
    if (!util::constantTimeEqual(util::sha256Base64url(verifier), challenge)) {
        tx->commit();
        throw authError(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
    }
    // Spending the code and creating the session are committed together, so an error in between
    // leaves the code unspent.
    json session = issueSession(app, *tx, userId);
    tx->commit();
    util::replyJson(res, 200, session);
}

// The grant type is a request parameter and the credentials are in the JSON body. The API key is
// checked once here, so the grant functions must not be routed directly.
void token(AuthState& st, const Request& req, Response& res) {
    requireApiKey(st.app, req);
    json body = parseBody(req);
    std::string grant = req.get_param_value("grant_type");
    if (grant == "password") return passwordGrant(st, body, res);
    if (grant == "refresh_token") return refreshGrant(st, body, res);
    if (grant == "pkce") return pkceGrant(st, body, res);
    throw authError(400, "validation_failed", "unsupported_grant_type");
}

// Opened by a browser from a mail, so no API key is asked for and outcomes are reported by
// redirect, not as JSON. The link is checked and spent, the address confirmed, and a code added if
// the mail was requested with a challenge.
void verify(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    std::string token = req.get_param_value("token");
    std::string type = req.get_param_value("type");
    std::string requested = req.get_param_value("redirect_to");
    // An unknown type becomes empty and fails below. The type is also part of the token lookup, so
    // a signup link cannot be used as a recovery link by editing its query.
    std::string tokenType = type == "signup" ? "confirmation" : type == "recovery" ? "recovery" : "";
    // Unknown, used and expired links share one error. The redirect still passes the allow-list,
    // so a bad link cannot send the browser to an arbitrary address.
    auto fail = [&](const std::string& fallback) {
        redirect303(res, appendQuery(redirectTarget(app, requested, fallback),
                                     "error=access_denied&error_code=otp_expired&error_description=" +
                                         util::urlEncode("Email link is invalid or has expired")));
    };
    if (token.empty() || tokenType.empty() || token.size() > 200) return fail({});
    auto tx = app.db->asAdmin();
    // Checking and marking in a single update makes the link work once even if it is opened twice
    // at the same moment.
    Rows r = tx->exec(
        "update auth.one_time_tokens set used_at = now() where token_hash = $1 and token_type = $2 and used_at is null "
        "and expires_at > now() returning user_id, code_challenge, code_challenge_method, redirect_to",
        {util::sha256Hex(token), tokenType});
    if (r.values.empty()) return fail({});
    std::string userId = util::cell(r, 0, 0);
    std::string stored = util::isNull(r, 0, 3) ? "" : util::cell(r, 0, 3);
    // Following either link proves the address.
    tx->exec(
        "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "where id = $1",
        {userId});
    // Applies to the email identity alone. The JSON merge overwrites one key and keeps the rest.
    tx->exec(
        "update auth.identities set identity_data = identity_data || '{\"email_verified\": true}'::jsonb "
        "where user_id = $1 and provider = 'email'",
        {userId});
    // The copy in the user's metadata is changed only where the key already exists; records
    // without it are left as they are.
    tx->exec(
        "update auth.users set raw_user_meta_data = raw_user_meta_data || '{\"email_verified\": true}'::jsonb "
        "where id = $1 and raw_user_meta_data ? 'email_verified'",
        {userId});
    std::string target = redirectTarget(app, requested, stored);
    // With a challenge on record, the browser receives a short-lived code instead of tokens, and
    // only the client holding the verifier can exchange it. Without one, the link confirms the
    // address and the user signs in separately.
    if (!util::isNull(r, 0, 1)) {
        std::string code = util::randomToken(32);
        // The challenge moves from the link token to a new flow row under the code's hash, where
        // pkceGrant will look for it. The code lasts 300 seconds from now, however much of the
        // link's hour is left.
        tx->exec(
            "insert into auth.flow_state (auth_code_hash, user_id, code_challenge, code_challenge_method, "
            "authentication_method, expires_at) values ($1, $2, $3, $4, $5, now() + make_interval(secs => $6::int))",
            {util::sha256Hex(code), userId, util::cell(r, 0, 1), util::cell(r, 0, 2),
             type == "signup" ? "email/signup" : "recovery", std::to_string(kCodeLifetimeSeconds)});
        target = appendQuery(target, "code=" + util::urlEncode(code));
    }
    // Spending the link, confirming the address and storing the code take effect together. The
    // redirect is set afterwards, so the browser never carries a code that is not yet stored.
    tx->commit();
    redirect303(res, target);
}

// Starts the reset; it changes no password itself. The mailed link leads through verify to a code,
// pkceGrant turns that into a session, and putUser sets the new password with it.
void recover(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireApiKey(app, req);
    json body = parseBody(req);
    std::string email = normaliseEmail(str(body, "email"));
    if (!validEmail(email))
        throw authError(400, "validation_failed", "Unable to validate email address: invalid format");
    auto challenge = readChallenge(body);
    // Optional in signUp but required here: without a challenge verify would issue no code, and
    // the user would arrive with no session in which to set a password.
    if (!challenge)
        throw authError(400, "validation_failed", "A PKCE code challenge is required for password recovery");
    std::string redirect = redirectTarget(app, req.get_param_value("redirect_to"));
    auto tx = app.db->asAdmin();
    Rows r = tx->exec("select id from auth.users where lower(email) = $1 for update", {email});
    // An unknown address gets the same status and empty object as a mail that was sent.
    if (r.values.empty()) {
        util::replyJson(res, 200, json::object());
        return;
    }
    std::string id = util::cell(r, 0, 0);
    enforceThrottle(app, *tx, id, "recovery_sent_at");
    MailMessage mail = linkMail(app, *tx, id, email, "recovery", challenge, redirect);
    // As in signUp, the token is committed before the mail leaves.
    tx->commit();
    sendMail(app, mail);
    util::replyJson(res, 200, json::object());
}

void getUser(AuthState& st, const Request& req, Response& res) {
    requireApiKey(st.app, req);
    // The token is used to find the user; the record is then read from the database, so changes
    // made since the token was issued are visible.
    TokenUser tu = userFromToken(st.app, req);
    auto tx = st.app.db->asAdmin();
    util::replyJson(res, 200, userJson(*tx, tu.userId));
}

void putUser(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireApiKey(app, req);
    TokenUser tu = userFromToken(app, req);
    json body = parseBody(req);
    // An explicit null counts as "not given", so clients that send every field with nulls are not
    // refused.
    if ((body.contains("email") && !body["email"].is_null()) || (body.contains("phone") && !body["phone"].is_null()))
        throw authError(422, "validation_failed", "Changing the email address or phone number is not supported");
    if (body.contains("password") && !body["password"].is_null()) {
        // Checked on the body itself, because str() would turn a number into an empty string and
        // the error would then be about length.
        if (!body["password"].is_string()) throw authError(400, "validation_failed", "password must be a string");
        std::string password = body["password"].get<std::string>();
        checkPasswordStrength(password);
        std::string current;
        {
            // The block ends this read transaction before the slow verify and hash steps that
            // follow.
            auto tx = app.db->asAdmin();
            Rows r = tx->exec("select encrypted_password from auth.users where id = $1", {tu.userId});
            if (r.values.empty()) throw authError(404, "user_not_found", "User not found");
            if (!util::isNull(r, 0, 0)) current = util::cell(r, 0, 0);
        }
        // Accounts without a password skip the comparison, so a user who came through the consent
        // page can set a first one.
        if (!current.empty() && verifyPassword(current, password))
            throw authError(422, "same_password", "New password should be different from the old password.");
        std::string hash = hashPassword(password);
        auto tx = app.db->asAdmin();
        // The new hash and the removal of the other sessions are one transaction, so there is no
        // moment when the password has changed but old sessions remain. The current session is
        // kept and the caller stays signed in.
        tx->exec("update auth.users set encrypted_password = $2, updated_at = now() where id = $1", {tu.userId, hash});
        // A new password ends every other session of the account.
        tx->exec("delete from auth.sessions where user_id = $1 and id <> $2", {tu.userId, tu.sessionId});
        json user = userJson(*tx, tu.userId);
        tx->commit();
        util::replyJson(res, 200, user);
        return;
    }
    // Without a password nothing is written, and the reply is the current record.
    auto tx = app.db->asAdmin();
    util::replyJson(res, 200, userJson(*tx, tu.userId));
}

// Deleting the session row is enough to end both kinds of token: userFromToken looks the session
// up for access tokens, and refreshGrant joins it for refresh tokens.
void logout(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireApiKey(app, req);
    std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    if (scope != "global" && scope != "local" && scope != "others")
        throw authError(400, "validation_failed", "Unsupported logout scope");
    TokenUser tu = userFromToken(app, req);
    auto tx = app.db->asAdmin();
    // For a user with sessions A, B and C calling from A: "global" deletes all three, "local"
    // deletes A, and "others" deletes B and C.
    if (scope == "global")
        tx->exec("delete from auth.sessions where user_id = $1", {tu.userId});
    else if (scope == "local")
        tx->exec("delete from auth.sessions where id = $1", {tu.sessionId});
    else
        tx->exec("delete from auth.sessions where user_id = $1 and id <> $2", {tu.userId, tu.sessionId});
    tx->commit();
    res.status = 204;
}

// --- stand-in Google consent (development only) ---------------------------------------

bool consentAvailable(const App& app, const Request& req) {
    // Both conditions are needed, and both consent handlers call this, so the form's target is no
    // more reachable than the page that shows it.
    return app.config.dev && util::isLoopback(req);
}

// The title is escaped here, but bodyHtml is inserted as it stands, so a caller must escape any
// value it puts in, as authorize does with the state.
void htmlPage(Response& res, int status, const std::string& title, const std::string& bodyHtml) {
    res.status = status;
    // No form-action limit: the form's answer redirects to the app's own scheme.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + util::htmlEscape(title) +
                        "</title><style>body{font-family:sans-serif;max-width:26rem;margin:4rem auto}"
                        "input,button{font-size:1rem;padding:.4rem;margin:.3rem 0;width:100%}</style></head><body>" +
                        bodyHtml + "</body></html>",
                    "text/html; charset=utf-8");
}

// First half of the consent flow: stores the challenge and redirect under a random state and shows
// a form carrying that state. consentCallback picks the flow up from there.
void authorize(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    if (req.get_param_value("provider") != "google" || !consentAvailable(app, req))
        throw authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
    // The query parameters are wrapped as JSON so that readChallenge applies the same rules to
    // them as to request bodies.
    json params = {{"code_challenge", req.get_param_value("code_challenge")},
                   {"code_challenge_method", req.get_param_value("code_challenge_method")}};
    auto challenge = readChallenge(params);
    if (!challenge) throw authError(400, "validation_failed", "A PKCE code challenge is required");
    std::string redirect = redirectTarget(app, req.get_param_value("redirect_to"));
    std::string state = util::randomToken(32);
    auto tx = app.db->asAdmin();
    // The row has no user and no code yet; consentCallback fills those in. The redirect is stored
    // after the allow-list check, so the form does not need to carry it.
    tx->exec(
        "insert into auth.flow_state (consent_state_hash, code_challenge, code_challenge_method, "
        "authentication_method, provider_type, redirect_to, expires_at) "
        "values ($1, $2, $3, 'oauth', 'google', $4, now() + make_interval(secs => $5::int))",
        {util::sha256Hex(state), challenge->challenge, challenge->method, redirect,
         std::to_string(kConsentLifetimeSeconds)});
    tx->commit();
    htmlPage(res, 200, "Sign in with Google (local stand-in)",
             "<h1>Sign in with Google</h1><p>Local development stand-in: enter the Google account's e-mail "
             "address.</p><form method=\"post\" action=\"/auth/v1/callback\">"
             "<input type=\"hidden\" name=\"state\" value=\"" +
                 util::htmlEscape(state) +
                 "\"><label>E-mail<input type=\"email\" name=\"email\" required autofocus></label>"
                 "<button type=\"submit\">Continue</button></form>");
}

void consentCallback(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    if (!consentAvailable(app, req)) throw authError(404, "not_found", "Not found");
    auto form = util::parseForm(req.body);
    std::string state = form["state"];
    std::string email = normaliseEmail(form["email"]);
    // The address is checked before the state is spent, so after a typing error the user can go
    // back and submit the same form again.
    if (!validEmail(email)) {
        htmlPage(res, 400, "Invalid e-mail", "<p>That e-mail address is not valid. Go back and try again.</p>");
        return;
    }
    auto tx = app.db->asAdmin();
    // Clearing consent_state_hash is what spends the state: a second submission no longer finds
    // the row. Expired flows do not match either.
    Rows f = tx->exec(
        "update auth.flow_state set consent_state_hash = null where consent_state_hash = $1 "
        "and used_at is null and expires_at > now() returning id, redirect_to",
        {util::sha256Hex(state)});
    if (f.values.empty() || state.empty()) {
        htmlPage(res, 400, "Sign-in expired", "<p>This sign-in request has expired or was already used.</p>");
        return;
    }
    std::string flowId = util::cell(f, 0, 0);
    std::string redirect = util::isNull(f, 0, 1) ? app.config.siteUrl : util::cell(f, 0, 1);
    // The address decides which account is used: an existing one gets the extra identity, and a
    // new address gets a new account that is confirmed and has no password.
    Rows u = tx->exec("select id from auth.users where lower(email) = $1 for update", {email});
    std::string userId;
    if (u.values.empty()) {
        userId = createUser(*tx, email, std::nullopt, true, json::object(), "google");
    } else {
        userId = util::cell(u, 0, 0);
        std::string providerId = "local-" + util::sha256Hex(email).substr(0, 24);
        json identityData = {
            {"sub", providerId}, {"email", email}, {"email_verified", true}, {"phone_verified", false}};
        // On a repeated sign-in the identity already exists under the same derived id, and the
        // conflict clause turns the insert into a no-op instead of an error.
        tx->exec(
            "insert into auth.identities (user_id, provider, provider_id, identity_data, email) "
            "values ($1, 'google', $2, $3::jsonb, $4) on conflict (provider, provider_id) do nothing",
            {userId, providerId, identityData.dump(), email});
        // The provider list is rebuilt with duplicates removed: ["email"] becomes ["email",
        // "google"], and another sign-in leaves it at that. A missing list counts as empty.
        // coalesce keeps the first confirmation time.
        tx->exec(
            "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
            "raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}', "
            "  (select coalesce(jsonb_agg(distinct p), '[]'::jsonb) from jsonb_array_elements_text("
            "     coalesce(raw_app_meta_data->'providers', '[]'::jsonb) || '[\"google\"]'::jsonb) p)), "
            "updated_at = now() where id = $1",
            {userId});
    }
    tx->exec("update auth.identities set last_sign_in_at = now() where user_id = $1 and provider = 'google'", {userId});
    std::string code = util::randomToken(32);
    // The same row now changes from waiting for consent to waiting for exchange, keeping its
    // challenge. The expiry is set anew to 300 seconds from now, replacing what was left of the
    // form's 600.
    tx->exec(
        "update auth.flow_state set auth_code_hash = $2, user_id = $3, "
        "expires_at = now() + make_interval(secs => $4::int) where id = $1",
        {flowId, util::sha256Hex(code), userId, std::to_string(kCodeLifetimeSeconds)});
    tx->commit();
    redirect303(res, appendQuery(redirect, "code=" + util::urlEncode(code)));
}

// --- admin fixtures ------------------------------------------------------------------

void adminCreateUser(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireServiceKey(app, req);
    json body = parseBody(req);
    auto [email, password] = emailAndPassword(body);
    // Left unset when no password is given, which stores null and not the hash of an empty string.
    std::optional<std::string> hash;
    if (!password.empty()) {
        checkPasswordStrength(password);
        hash = hashPassword(password);
    }
    bool confirm = body.value("email_confirm", false);
    json metadata =
        body.contains("user_metadata") && body["user_metadata"].is_object() ? body["user_metadata"] : json::object();
    auto tx = app.db->asAdmin();
    // This lookup gives admin callers their own error code. If another request inserts the address
    // in between, createUser reports the clash instead.
    Rows existing = tx->exec("select 1 from auth.users where lower(email) = $1", {email});
    if (!existing.values.empty())
        throw authError(422, "email_exists", "A user with this email address has already been registered");
    std::string id = createUser(*tx, email, hash, confirm, metadata, "email");
    json user = userJson(*tx, id);
    tx->commit();
    util::replyJson(res, 200, user);
}

void adminDeleteUser(AuthState& st, const Request& req, Response& res) {
    const App& app = st.app;
    requireServiceKey(app, req);
    std::string id = req.matches[1];
    // Text that is not a UUID cannot name a user, so it gets the same 404 as an unknown id and
    // does not reach the database.
    if (!util::isUuid(id)) throw authError(404, "user_not_found", "User not found");
    auto tx = app.db->asAdmin();
    // "returning id" shows whether a row was deleted, so a second delete of the same user answers
    // 404.
    Rows r = tx->exec("delete from auth.users where id = $1 returning id", {id});
    if (r.values.empty()) throw authError(404, "user_not_found", "User not found");
    tx->commit();
    util::replyJson(res, 200, json::object());
}

}  // namespace

void registerAuthRoutes(httplib::Server& server, App& app) {
    // Comes first because the next steps already hash and draw random values with the crypto
    // library.
    util::initCrypto();
    auto st = std::make_shared<AuthState>(AuthState{app, {}, {}});
    // Made by the same hashPassword as real hashes, so checking against it costs as much. The
    // password behind it is random and dropped at once.
    st->dummyHash = hashPassword(util::randomToken(16));
    // Derived from the configured secret and not drawn at random, so a restart keeps the key and a
    // parent presented again still yields its stored child. The fixed prefix keeps this key
    // different from the one that signs access tokens.
    st->refreshKey = util::sha256Hex("refresh-token-chain\n" + app.config.jwtSecret);

    // Adapts a plain handler function to the server's callback type. Each callback holds a copy of
    // the shared pointer, so the state lives as long as any route does.
    auto route = [st](void (*fn)(AuthState&, const Request&, Response&)) {
        return [st, fn](const Request& req, Response& res) { fn(*st, req, res); };
    };
    server.Post("/auth/v1/signup", route(signUp));
    server.Post("/auth/v1/token", route(token));
    server.Get("/auth/v1/verify", route(verify));
    server.Post("/auth/v1/recover", route(recover));
    server.Get("/auth/v1/user", route(getUser));
    server.Put("/auth/v1/user", route(putUser));
    server.Post("/auth/v1/logout", route(logout));
    server.Get("/auth/v1/authorize", route(authorize));
    server.Post("/auth/v1/callback", route(consentCallback));
    server.Post("/auth/v1/admin/users", route(adminCreateUser));
    // The group matches one path segment and arrives in adminDeleteUser as req.matches[1].
    server.Delete(R"(/auth/v1/admin/users/([^/]+))", route(adminDeleteUser));
    registerMailRoutes(server, app);
}

}  // namespace qb
