/*
 * Runs e-mail and credential sign-in against a shared SQLite store. A public request copies its
 * arguments into a job; on the worker the matching Impl method checks the input, opens the store,
 * reads or changes rows, and on a sign-in finishes in startSession, which replaces the process's
 * user and token. Those two are read from the main thread as well, so they change together under
 * one mutex, and a change is written to the kept file and raised as a notice that pump later
 * delivers. Passwords, session tokens and reset codes enter the database only as digests.
 */
#include "platform/local/local_auth.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/local/cloud_store.h"
#include "platform/json.h"
#include "platform/kept_sign_in.h"
#include "platform/log.h"
#include "platform/request_worker.h"
#include "platform/service_events.h"

namespace plat::local {

std::string emailKey(const std::string& email) {
    std::string k = email;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

bool plausibleEmail(const std::string& email) {
    // The limits are in bytes, not characters, since size() counts bytes.
    if (email.size() < 3 || email.size() > 254 || !validUtf8(email)) return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    // With the '@' last, at + 1 equals the size and substr gives an empty string rather than
    // throwing. The empty test has to stay first in the condition below, because front() and
    // back() need at least one character.
    std::string domain = email.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find('.') == std::string::npos ||
        domain.find("..") != std::string::npos)
        return false;
    // Unsigned on purpose: as a negative char, a byte of a multi-byte UTF-8 letter would pass the
    // <= 0x20 test and be refused as a control character.
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7F || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' || c == '<' || c == '>' ||
            c == '[' || c == ']' || c == '\\' || c == '"')
            return false;
    return true;
}

namespace {

constexpr const char* kPasswordProvider = "password";

// Appends to a file only its owner may read: the outbox holds reset codes.
bool appendPrivate(const std::string& path, const std::string& text) {
    // The 0600 mode takes effect only when this call creates the file; an existing file keeps the
    // mode it has. O_APPEND puts each write at the current end, also when another process has
    // added to the file in the meantime.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
    // A result of 0 or less ends it, and the length comparison below then reports failure.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == text.size() && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when ok is
    // already false.
    return ::close(fd) == 0 && ok;
}

// Characters, not bytes: "fewer than 6 characters" counts what the player typed.
size_t characters(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, by its first byte. "ééé" is 6 bytes but 3 characters, and as a password is refused as
    // too short.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string newUserId() {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    // 62 is the length of the alphabet, and the two must change together: a larger bound would
    // index past the letters. randombytes_uniform picks evenly, where a plain remainder would
    // favour some of them.
    for (int i = 0; i < 28; ++i) id += alphabet[randombytes_uniform(62)];
    return id;
}

TaskError fault(AuthErrorCode code, std::string message) { return {code, std::move(message)}; }

// The sign-up and reset forms' checks of a new password.
bool passwordAcceptable(const std::string& password, TaskError& err) {
    // Empty gets its own error code, so it must be tested before the length, which would report it
    // as weak.
    if (password.empty()) {
        err = fault(AuthErrorMissingPassword, "A password is required.");
        return false;
    }
    if (characters(password) < 6) {
        err = fault(AuthErrorWeakPassword, "The password must be 6 characters long or more.");
        return false;
    }
    return true;
}

bool emailAcceptable(const std::string& email, TaskError& err) {
    if (email.empty()) {
        err = fault(AuthErrorMissingEmail, "An email address is required.");
        return false;
    }
    if (!plausibleEmail(email)) {
        err = fault(AuthErrorInvalidEmail, "The email address is badly formatted.");
        return false;
    }
    return true;
}

} // namespace

// The state that jobs and the public methods share. The methods here use store without taking mu,
// and hold mu only around user, token and providers, so that a slow query, a password hash or a
// provider's check doesn't make currentUser wait.
struct LocalAuth::Impl {
    Impl(std::string data, std::string cloud, Timers& w, Options o)
        : dataDir(std::move(data)), opt(std::move(o)), requests(w), store(cloud, opt.busyTimeoutMs) {
        // Filled in once here, so the other methods can call nowMs without testing for an empty
        // function.
        if (!opt.nowMs) opt.nowMs = systemNowMs;
        // sodium_init returns 1 when the library was already initialised, which is no error; only
        // a negative result is a failure.
        if (sodium_init() < 0) Log::write("Auth: the crypto library failed to start");
    }

    std::string dataDir;
    // Must stay declared before store: members are initialised in the order of declaration, and
    // store's constructor argument reads opt.busyTimeoutMs.
    Options opt;
    RequestWorker requests;

    // Worker side.
    CloudStore store;

    // Shared with the main thread.
    mutable std::mutex mu;
    // Set and cleared together with token under mu, so that a reader holding the lock doesn't see
    // one user with the session of another.
    std::optional<AuthUser> user;
    std::string token;
    std::map<std::string, std::shared_ptr<CredentialVerifier>> providers;
    ChangeNotice changes; // the signed-in user's

    std::string userFile() const { return dataDir + "/" + kUserFile; }

    // Takes no lock itself, so the caller has to make sure that nothing else is using user and
    // token. It raises no change notice either.
    void loadUser() {
        AuthUser u;
        switch (readKeptSignIn(userFile(), u, token)) {
        case KeptRead::Ok: user = std::move(u); break;
        case KeptRead::Unreadable: Log::write("Auth: the kept sign-in is unreadable; signed out"); break;
        case KeptRead::None: break;
        }
    }

    // Under mu.
    void persistLocked() { writeKeptSignIn(dataDir, userFile(), user, token); }

    // Called before a request touches the store, so a database that couldn't be opened for one
    // request is tried again by the next. The cause goes to the log, while the caller gets only a
    // general message.
    bool ensureOpen(TaskError& err) {
        std::string why;
        if (store.open(why)) return true;
        Log::write("Auth: cannot open the cloud database (" + why + ")");
        err = fault(AuthErrorUnavailable, "The service is unavailable.");
        return false;
    }

    TaskError storageFault() {
        Log::write("Auth: cloud database request failed (" + store.lastError() + ")");
        return fault(AuthErrorUnavailable, "The service is unavailable.");
    }

    // Starts a session for the user and makes them this process's user.
    bool startSession(const AuthUser& u, TaskError& err) {
        // The clear token stays with this process and its kept file; the database receives just
        // the digest, which is enough to look the session up later.
        std::string t = randomHex(32);
        std::string old;
        {
            std::lock_guard<std::mutex> l(mu);
            // Copied out so that mu isn't held during the transaction below.
            old = token;
        }
        // Adding the new session and removing the one it replaces form one transaction: if either
        // fails, the process keeps its earlier user and token, and the earlier session row still
        // stands.
        if (!store.begin()) {
            err = storageFault();
            return false;
        }
        bool ok = store.prepare("INSERT INTO sessions(token_hash, uid, created_ms) VALUES(?1, ?2, ?3)")
                      .bind(1, digestHex(t))
                      .bind(2, u.userId)
                      .bind(3, opt.nowMs())
                      .run();
        if (ok && !old.empty()) ok = store.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, digestHex(old)).run();
        if (!ok || !store.commit()) {
            store.rollback();
            err = storageFault();
            return false;
        }
        // Taken again only after the commit, so currentToken doesn't hand out a token whose
        // session row isn't stored yet.
        std::lock_guard<std::mutex> l(mu);
        // Signing in again as the same user replaces the token but raises no notice; only a
        // different user id, or having had no user, counts as a change.
        bool changed = !user || user->userId != u.userId;
        user = u;
        token = t;
        if (changed) changes.raise();
        persistLocked();
        return true;
    }

    // Returns the library's text form of the digest, which carries the salt and the cost values,
    // so verification needs nothing else stored beside it. An empty string means failure with err
    // set, and callers must test for it before storing the result.
    std::string hash(const std::string& password, TaskError& err) {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, password.data(), password.size(), opt.opsLimit, opt.memLimit,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0) {
            Log::write("Auth: password hashing failed (out of memory?)");
            err = fault(AuthErrorUnavailable, "The service is unavailable.");
            return {};
        }
        return out;
    }

    bool create(const std::string& email, const std::string& password, AuthUser& out, TaskError& err) {
        if (!emailAcceptable(email, err) || !passwordAcceptable(password, err) || !ensureOpen(err)) return false;
        {
            // The braces end this statement before the hashing, which is slow by design. Looking
            // the address up first also saves that cost when it is already taken.
            SqlStatement st = store.prepare("SELECT 1 FROM users WHERE email_key = ?1");
            st.bind(1, emailKey(email));
            if (st.next()) {
                err = fault(AuthErrorEmailAlreadyInUse, "The email address is already in use by another account.");
                return false;
            }
            // next() gives false both for no row and for a failed query; without this test a
            // storage error would pass as a free address.
            if (st.failed()) {
                err = storageFault();
                return false;
            }
        }
        std::string digest = hash(password, err);
        if (digest.empty()) return false;
        AuthUser u{newUserId(), email, "", kPasswordProvider};
        SqlStatement ins = store.prepare(
            "INSERT INTO users(uid, email, email_key, display_name, provider, password_hash, created_ms)"
            " VALUES(?1, ?2, ?3, '', ?4, ?5, ?6)");
        // The address is stored twice: as typed for display and mail, and lower-cased as the key
        // for lookups.
        ins.bind(1, u.userId).bind(2, email).bind(3, emailKey(email)).bind(4, kPasswordProvider).bind(5, digest).bind(6, opt.nowMs());
        if (!ins.run()) {
            // Another process may have taken the address since the check.
            SqlStatement again = store.prepare("SELECT 1 FROM users WHERE email_key = ?1");
            // Tells the two reasons for a failed insert apart: if the address is found now,
            // another process won the race, otherwise the storage itself failed.
            again.bind(1, emailKey(email));
            err = again.next() ? fault(AuthErrorEmailAlreadyInUse, "The email address is already in use by another account.")
                               : storageFault();
            return false;
        }
        Log::write("Auth: account created");
        if (!startSession(u, err)) return false;
        out = u;
        return true;
    }

    bool signIn(const std::string& email, const std::string& password, AuthUser& out, TaskError& err) {
        if (!emailAcceptable(email, err)) return false;
        if (password.empty()) {
            err = fault(AuthErrorMissingPassword, "A password is required.");
            return false;
        }
        if (!ensureOpen(err)) return false;
        // Filled from the row rather than from the arguments, so the caller gets the address as it
        // was typed at sign-up.
        AuthUser u;
        std::string digest;
        int64_t lockedUntil = 0;
        {
            SqlStatement st = store.prepare(
                "SELECT uid, email, display_name, provider, password_hash, locked_until_ms FROM users WHERE email_key = ?1");
            st.bind(1, emailKey(email));
            if (!st.next()) {
                err = st.failed() ? storageFault() : fault(AuthErrorUserNotFound, "There is no account with this email address.");
                return false;
            }
            u = {st.text(0).value_or(""), st.text(1).value_or(""), st.text(2).value_or(""), st.text(3).value_or("")};
            // A NULL digest becomes an empty string, which the check below treats as a wrong
            // password.
            digest = st.text(4).value_or("");
            lockedUntil = st.int64(5);
        }
        int64_t now = opt.nowMs();
        // Tested before the password, so during a lock even the right one is refused and further
        // attempts aren't counted. When the clock equals locked_until_ms the lock is already over.
        if (lockedUntil > now) {
            err = fault(AuthErrorTooManyRequests, "Too many wrong passwords; try again later.");
            return false;
        }
        // The size test leaves room for the terminating zero: a digest that crypto_pwhash_str_alg
        // produced fits, zero included, in STRBYTES.
        bool good = !digest.empty() && digest.size() < crypto_pwhash_STRBYTES &&
                    crypto_pwhash_str_verify(digest.c_str(), password.data(), password.size()) == 0;
        if (!good) {
            recordFailure(u.userId, now);
            err = fault(AuthErrorWrongPassword, "The password is invalid.");
            return false;
        }
        std::string rehashed;
        // This is the moment when the clear password is known to be right, so a digest made with
        // other cost settings is renewed here. If the new hash fails, rehashed stays empty, the
        // old digest is kept and the sign-in goes on.
        if (crypto_pwhash_str_needs_rehash(digest.c_str(), opt.opsLimit, opt.memLimit) != 0) {
            TaskError ignored;
            rehashed = hash(password, ignored);
        }
        SqlStatement up = rehashed.empty()
                              ? store.prepare("UPDATE users SET failed_count = 0, lockouts = 0, locked_until_ms = 0 WHERE uid = ?1")
                              : store.prepare("UPDATE users SET failed_count = 0, lockouts = 0, locked_until_ms = 0,"
                                              " password_hash = ?2 WHERE uid = ?1");
        up.bind(1, u.userId);
        // The shorter statement has no ?2, so the second value is bound only when the digest
        // changes too.
        if (!rehashed.empty()) up.bind(2, rehashed);
        // Clearing both counters here is what makes failures count "in a row". It comes before
        // startSession, so a store that can't be written refuses the sign-in without replacing the
        // current session.
        if (!up.run()) {
            err = storageFault();
            return false;
        }
        if (!startSession(u, err)) return false;
        Log::write("Auth: signed in with a password");
        out = u;
        return true;
    }

    // One more wrong password; enough of them in a row lock the account for
    // a while, longer each time.
    void recordFailure(const std::string& uid, int64_t now) {
        // Storage errors in this method are dropped, because signIn reports a wrong password
        // whether or not the count could be saved.
        if (!store.begin()) return;
        SqlStatement st = store.prepare("SELECT failed_count, lockouts FROM users WHERE uid = ?1");
        st.bind(1, uid);
        if (!st.next()) {
            store.rollback();
            return;
        }
        // The counts are read inside the transaction that writes them back, and the result
        // supplies all three columns at once. lockouts isn't reset when a lock runs out, only by a
        // successful sign-in or a password reset, so it can lengthen the next lock.
        WrongPassword w = afterWrongPassword(st.int64(0), st.int64(1), now, opt.maxFailedAttempts, opt.lockoutMs, opt.maxLockoutMs);
        if (w.lockedUntil) Log::write("Auth: account locked for a while after repeated wrong passwords");
        bool ok = store.prepare("UPDATE users SET failed_count = ?2, lockouts = ?3, locked_until_ms = ?4 WHERE uid = ?1")
                      .bind(1, uid)
                      .bind(2, w.failed)
                      .bind(3, w.lockouts)
                      .bind(4, w.lockedUntil)
                      .run();
        if (!ok || !store.commit()) store.rollback();
    }

    bool resetMail(const std::string& email, TaskError& err) {
        if (!emailAcceptable(email, err) || !ensureOpen(err)) return false;
        std::string uid, address;
        {
            SqlStatement st = store.prepare("SELECT uid, email FROM users WHERE email_key = ?1");
            st.bind(1, emailKey(email));
            if (!st.next()) {
                err = st.failed() ? storageFault() : fault(AuthErrorUserNotFound, "There is no account with this email address.");
                return false;
            }
            uid = st.text(0).value_or("");
            address = st.text(1).value_or("");
        }
        // Only the digest of the code is stored; the clear code leaves through the mail alone, so
        // a row in resets can't be turned back into a working link.
        std::string code = randomHex(16);
        int64_t now = opt.nowMs();
        // Clears expired codes of all accounts before adding the new one. Earlier codes of this
        // user that are still valid stay usable until one of them is redeemed. With the default
        // lifetime a code made at time 1,000 expires at 3,601,000.
        bool ok = store.prepare("DELETE FROM resets WHERE expires_ms <= ?1").bind(1, now).run() &&
                  store.prepare("INSERT INTO resets(code_hash, uid, expires_ms) VALUES(?1, ?2, ?3)")
                      .bind(1, digestHex(code))
                      .bind(2, uid)
                      .bind(3, now + opt.resetCodeLifetimeMs)
                      .run();
        if (!ok) {
            err = storageFault();
            return false;
        }
        // One mail a line.
        Json mail = {
            {"time_ms", now},
            {"to", address},
            {"subject", "Reset your password"},
            {"body", "Someone asked to reset the password of your account. To choose a new one, open "
                     "solitaire://reset-password?code=" + code + " within the hour. If it was not you, ignore this mail."},
            {"reset_code", code},
        };
        // An indent of -1 keeps the JSON on one line, and line breaks inside strings are escaped,
        // so the added "\n" is the only separator between mails. The replace handler substitutes
        // invalid UTF-8, where the default one would throw.
        if (!appendPrivate(store.dir() + "/" + kOutboxFile, mail.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n")) {
            Log::write("Auth: cannot write the mail outbox");
            err = fault(AuthErrorUnavailable, "The service is unavailable.");
            return false;
        }
        Log::write("Auth: password reset mail sent");
        return true;
    }

    bool confirmReset(const std::string& code, const std::string& password, TaskError& err) {
        if (!passwordAcceptable(password, err) || !ensureOpen(err)) return false;
        std::string uid;
        {
            // Compares with > where the cleanup in resetMail uses <=, so both treat a code as
            // expired from the very millisecond in expires_ms.
            SqlStatement st = store.prepare("SELECT uid FROM resets WHERE code_hash = ?1 AND expires_ms > ?2");
            st.bind(1, digestHex(code)).bind(2, opt.nowMs());
            if (!st.next()) {
                err = st.failed() ? storageFault() : fault(AuthErrorInvalidCredential, "The reset code is invalid or expired.");
                return false;
            }
            uid = st.text(0).value_or("");
        }
        // Hashed before begin, so that the transaction isn't held open during the slow
        // computation.
        std::string digest = hash(password, err);
        if (digest.empty()) return false;
        if (!store.begin()) {
            err = storageFault();
            return false;
        }
        // All three changes commit together or not at all. Deleting by uid uses up this code and
        // any other the user was sent, and the zeroed columns lift a lock. No new session is
        // started, and user and token in memory stay as they are until verifyKept finds the
        // session row gone.
        bool ok = store.prepare("UPDATE users SET password_hash = ?2, failed_count = 0, lockouts = 0, locked_until_ms = 0"
                                " WHERE uid = ?1")
                      .bind(1, uid)
                      .bind(2, digest)
                      .run() &&
                  store.prepare("DELETE FROM resets WHERE uid = ?1").bind(1, uid).run() &&
                  // Whoever knew the old password is signed out everywhere.
                  store.prepare("DELETE FROM sessions WHERE uid = ?1").bind(1, uid).run();
        if (!ok || !store.commit()) {
            store.rollback();
            err = storageFault();
            return false;
        }
        Log::write("Auth: password changed with a reset code; the account's sessions ended");
        return true;
    }

    bool credential(const AuthCredential& c, AuthUser& out, TaskError& err) {
        std::shared_ptr<CredentialVerifier> verifier;
        {
            std::lock_guard<std::mutex> l(mu);
            auto it = providers.find(c.providerId);
            // Copying the shared_ptr keeps the verifier alive after mu is released, even if
            // addProvider replaces it while verify is running.
            if (it != providers.end()) verifier = it->second;
        }
        if (!verifier) {
            err = fault(AuthErrorInvalidCredential, "This sign-in provider is not enabled.");
            return false;
        }
        auto who = verifier->verify(c);
        // An empty subject is refused because it would be stored as an identity, and anyone else
        // arriving without one would then land in the same account.
        if (!who || who->subject.empty()) {
            Log::write("Auth: a credential was refused by its provider");
            err = fault(AuthErrorInvalidCredential, "The credential is malformed or has expired.");
            return false;
        }
        if (!ensureOpen(err)) return false;
        // The lookup and the two inserts share one transaction, so a user row isn't left behind
        // without the identity that leads to it.
        if (!store.begin()) {
            err = storageFault();
            return false;
        }
        AuthUser u;
        SqlStatement st = store.prepare(
            "SELECT u.uid, u.email, u.display_name, u.provider FROM identities i JOIN users u ON u.uid = i.uid"
            " WHERE i.provider = ?1 AND i.subject = ?2");
        st.bind(1, c.providerId).bind(2, who->subject);
        bool ok = true;
        if (st.next()) {
            // A known identity signs in with the stored address and name; what the provider
            // reports this time isn't written back.
            u = {st.text(0).value_or(""), st.text(1).value_or(""), st.text(2).value_or(""), st.text(3).value_or("")};
        } else if (st.failed()) {
            ok = false;
        } else {
            // First sign-in with this identity. email_key is left NULL, which an SQL comparison
            // with = doesn't match, so signIn and resetMail don't find this account by its
            // address, and the same address can still be used for a separate password account.
            u = {newUserId(), who->email, who->displayName, c.providerId};
            ok = store.prepare("INSERT INTO users(uid, email, email_key, display_name, provider, password_hash, created_ms)"
                               " VALUES(?1, ?2, NULL, ?3, ?4, NULL, ?5)")
                     .bind(1, u.userId)
                     .bind(2, u.email)
                     .bind(3, u.displayName)
                     .bind(4, c.providerId)
                     .bind(5, opt.nowMs())
                     .run() &&
                 store.prepare("INSERT INTO identities(provider, subject, uid) VALUES(?1, ?2, ?3)")
                     .bind(1, c.providerId)
                     .bind(2, who->subject)
                     .bind(3, u.userId)
                     .run();
        }
        if (!ok || !store.commit()) {
            store.rollback();
            err = storageFault();
            return false;
        }
        if (!startSession(u, err)) return false;
        Log::write("Auth: signed in with a credential");
        out = u;
        return true;
    }

    // A sign-in (kept from an earlier run, or current) still stands unless
    // its session was ended (the account removed); an unreachable service
    // changes nothing.
    void verifyKept(const std::string& keptToken) {
        TaskError err;
        if (!ensureOpen(err)) return;
        // A session's time (created_ms) is that of its last use: sessions
        // unused for their lifetime end, and this process's, in use, lives on.
        int64_t now = opt.nowMs();
        // Must run before the refresh below, which would otherwise revive a session that has
        // already run out. With the default of 30 days, one last used 2,592,000,000 ms ago or
        // longer is deleted.
        store.prepare("DELETE FROM sessions WHERE created_ms <= ?1").bind(1, now - opt.sessionLifetimeMs).run();
        store.prepare("UPDATE sessions SET created_ms = ?2 WHERE token_hash = ?1").bind(1, digestHex(keptToken)).bind(2, now).run();
        // The join means that a session whose user row is gone counts as ended too.
        SqlStatement st = store.prepare(
            "SELECT u.email, u.display_name FROM sessions s JOIN users u ON u.uid = s.uid WHERE s.token_hash = ?1");
        st.bind(1, digestHex(keptToken));
        bool found = st.next();
        // A failed query also leaves found false; going on would sign the player out because of a
        // storage error.
        if (st.failed()) return;
        std::lock_guard<std::mutex> l(mu);
        // The queries ran without mu, so the player may have signed out or in again meanwhile. The
        // answer concerns keptToken only and must not touch a newer session.
        if (token != keptToken || !user) return;
        if (found) {
            // A NULL column keeps the value already held. Only the copy in memory is refreshed,
            // without a notice.
            user->email = st.text(0).value_or(user->email);
            user->displayName = st.text(1).value_or(user->displayName);
            return;
        }
        Log::write("Auth: the kept sign-in has ended; signed out");
        user.reset();
        token.clear();
        changes.raise();
        persistLocked();
    }

};

LocalAuth::LocalAuth(Engine& mainLoop, std::string dataDir, std::string cloudDir, Timers& worker)
    : LocalAuth(mainLoop, std::move(dataDir), std::move(cloudDir), worker, Options{}) {}

LocalAuth::LocalAuth(Engine& mainLoop, std::string dataDir, std::string cloudDir, Timers& worker, Options options)
    : impl_(std::make_shared<Impl>(std::move(dataDir), std::move(cloudDir), worker, std::move(options))), mainLoop_(mainLoop) {
    // The callback captures this, so the destructor has to remove it before the object goes.
    updateId_ = mainLoop_.addUpdate([this] { pump(); });
    startKeptSignIn(impl_);
}

LocalAuth::~LocalAuth() {
    // The order matters: first the frame loop stops calling pump on this object, then the queue is
    // closed, and last the thread waits for a job that is still running.
    mainLoop_.removeCallback(updateId_);
    impl_->requests.close();
    // A job still running on the worker finishes before its providers go.
    impl_->requests.join();
}

void LocalAuth::addProvider(const std::string& providerId, std::shared_ptr<CredentialVerifier> verifier) {
    std::lock_guard<std::mutex> l(impl_->mu);
    // A second call with the same id replaces the earlier verifier; a request that has already
    // fetched the old one finishes with it.
    impl_->providers[providerId] = std::move(verifier);
}

std::optional<AuthUser> LocalAuth::currentUser() const {
    std::lock_guard<std::mutex> l(impl_->mu);
    return impl_->user;
}

std::string LocalAuth::currentToken() const {
    std::lock_guard<std::mutex> l(impl_->mu);
    return impl_->token;
}

int LocalAuth::subscribeStateChanged(std::function<void()> handler) { return impl_->changes.subscribe(std::move(handler)); }

void LocalAuth::unsubscribeStateChanged(int subscription) { impl_->changes.unsubscribe(subscription); }

Task<AuthUser> LocalAuth::createUserWithEmailAndPassword(const std::string& email, const std::string& password) {
    // The strings are captured by value because the job runs later on the worker, when the
    // caller's references may no longer be valid. The other requests do the same.
    return impl_->requests.request<AuthUser>(impl_, [email, password](Impl& impl, AuthUser& u, TaskError& err) {
        return impl.create(email, password, u, err);
    });
}

Task<AuthUser> LocalAuth::signInWithEmailAndPassword(const std::string& email, const std::string& password) {
    return impl_->requests.request<AuthUser>(impl_, [email, password](Impl& impl, AuthUser& u, TaskError& err) {
        return impl.signIn(email, password, u, err);
    });
}

Task<void> LocalAuth::sendPasswordResetEmail(const std::string& email) {
    return impl_->requests.request<void>(impl_, [email](Impl& impl, TaskError& err) { return impl.resetMail(email, err); });
}

Task<void> LocalAuth::confirmPasswordReset(const std::string& code, const std::string& newPassword) {
    return impl_->requests.request<void>(impl_, [code, newPassword](Impl& impl, TaskError& err) {
        return impl.confirmReset(code, newPassword, err);
    });
}

Task<AuthUser> LocalAuth::signInWithCredential(const AuthCredential& credential) {
    return impl_->requests.request<AuthUser>(impl_, [credential](Impl& impl, AuthUser& u, TaskError& err) {
        return impl.credential(credential, u, err);
    });
}

// Takes effect locally at once, even if the database can't be reached; removing the session row
// follows as a job whose outcome nobody waits for.
void LocalAuth::signOut() {
    std::string ended;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        // With nobody signed in there is nothing to end, so no notice is raised and no job is
        // queued.
        if (!impl_->user) return;
        // Copied before the clear below, since the job needs it to find the row.
        ended = impl_->token;
        impl_->user.reset();
        impl_->token.clear();
        impl_->changes.raise();
        impl_->persistLocked();
    }
    Log::write("Auth: signed out");
    impl_->requests.submit(
        impl_, [ended](Impl& impl) -> RequestWorker::Completion {
            TaskError err;
            if (impl.ensureOpen(err)) impl.store.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, digestHex(ended)).run();
            return nullptr;
        },
        nullptr);
}

void LocalAuth::signOutEverywhere() {
    std::string uid;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        if (!impl_->user) return;
        // Read before signOut clears the user. The braces must release mu first, because signOut
        // locks it again and std::mutex can't be locked twice by one thread.
        uid = impl_->user->userId;
    }
    signOut();
    Log::write("Auth: every session of the account ends");
    impl_->requests.submit(
        impl_, [uid](Impl& impl) -> RequestWorker::Completion {
            TaskError err;
            // Deletes by user rather than by token, which covers the sessions of other processes;
            // they notice when their own verifyKept no longer finds the row.
            if (impl.ensureOpen(err)) impl.store.prepare("DELETE FROM sessions WHERE uid = ?1").bind(1, uid).run();
            return nullptr;
        },
        nullptr);
}

// Runs without holding mu, so a handler may call currentUser or currentToken, which lock it.
void LocalAuth::pump() { impl_->changes.pump(); }

} // namespace plat::local
