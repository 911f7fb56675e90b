/*
 * Restores and saves the signed-in user and session token as one small JSON object file. Reading
 * fills the caller's variables only once both an id and a token are found; writing without a user
 * deletes the file.
 */
#include "platform/kept_sign_in.h"

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace plat {

KeptRead readKeptSignIn(const std::string& file, AuthUser& user, std::string& token) {
    if (!Files::exists(file)) return KeptRead::None;
    const char* who = "Auth: the kept sign-in, signed out";
    auto doc = readOwnJsonObject(file, who, {1u << 20, 8});
    // If the file is still in place, it was ignored or could not be moved, and counts as None;
    // once moved aside it is Unreadable.
    if (!doc) return Files::exists(file) ? KeptRead::None : KeptRead::Unreadable;
    auto str = [&](const char* k) {
        auto it = doc->find(k);
        return it != doc->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    AuthUser u{str("user_id"), str("email"), str("display_name"), str("provider_id")};
    std::string t = str("session");
    if (u.userId.empty() || t.empty()) {
        setAsideUnreadable(file, who, "no user_id and session");
        return KeptRead::Unreadable;
    }
    user = std::move(u);
    token = std::move(t);
    return KeptRead::Ok;
}

void writeKeptSignIn(const std::string& dir, const std::string& file, const std::optional<AuthUser>& user, const std::string& token) {
    if (!user) {
        Files::remove(file);
        return;
    }
    Json o = {{"user_id", user->userId}, {"email", user->email}, {"display_name", user->displayName},
              {"provider_id", user->providerId}, {"session", token}};
    Files::ensureDir(dir);
    // The replace handler swaps invalid UTF-8 for U+FFFD, where the default would throw.
    if (!Files::writeAtomic(file, o.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", 0600))
        Log::write("Auth: cannot keep the sign-in in the data folder");
}

} // namespace plat
