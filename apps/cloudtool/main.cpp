// cloudtool: the operator's look into the embedded cloud (accounts and the
// realtime database) that the game processes of one machine share.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/local/cloud_store.h"
#include "platform/json.h"

namespace {

using plat::local::CloudStore;

// Text as a JSON string, so that nothing in it can play tricks on the terminal.
std::string quote(const std::string& s) { return plat::Json(s).dump(-1, ' ', false, plat::Json::error_handler_t::replace); }

int usage(FILE* f, int status) {
    std::fputs(
        "usage: cloudtool --cloud-dir DIR COMMAND\n"
        "  users                  list the accounts: id, e-mail, sign-in provider, created (UTC)\n"
        "  get [PATH]             show the values at and under PATH (all when none), one a line:\n"
        "                         path = \"text\"\n"
        "  set PATH TEXT          write TEXT at PATH (replacing what is under it); running games\n"
        "                         see the change\n"
        "  stamp PATH             write the server time stamp (milliseconds since 1970) at PATH\n"
        "  remove-user ID|EMAIL   remove an account with its sessions and every node under its id\n"
        "  --help                 this text\n"
        "The cloud folder is the game's --cloud-dir (default: solitaire-cloud beside its data folder).\n",
        f);
    return status;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "cloudtool: %s\n", what.c_str());
    return 1;
}

// Paths from the file are shown quoted when they are not plain.
std::string shownPath(const std::string& p) { return plat::local::validPath(p) ? p : quote(p); }

std::string utcText(int64_t ms) {
    plat::CivilTime c = plat::civilFromTicks(plat::ticksFromUnixSeconds(static_cast<double>(ms / 1000)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

int showUsers(CloudStore& store) {
    auto users = plat::local::listUsers(store);
    if (!users) return fail("cannot read the accounts: " + store.lastError());
    for (const auto& u : *users)
        std::printf("%s\t%s\t%s\t%s\n", u.uid.c_str(), quote(u.email).c_str(), u.provider.c_str(),
                    utcText(u.createdMs).c_str());
    return 0;
}

int get(CloudStore& store, const std::string& path) {
    if (!path.empty() && !plat::local::validPath(path)) return fail("not a valid path: " + quote(path));
    std::vector<CloudStore::Row> rows;
    switch (store.readTree(path, 1'000'000, rows)) {
    case CloudStore::ReadResult::Failed: return fail("cannot read the database: " + store.lastError());
    case CloudStore::ReadResult::TooLarge: return fail("more than a million values; give a path");
    case CloudStore::ReadResult::Ok: break;
    }
    if (rows.empty()) return fail("nothing at " + (path.empty() ? std::string("the root") : path));
    for (const auto& r : rows) std::printf("%s = %s\n", shownPath(r.path).c_str(), quote(r.value).c_str());
    return 0;
}

int set(CloudStore& store, const std::string& path, const std::string& text) {
    if (!plat::local::validPath(path)) return fail("not a valid path: " + quote(path));
    if (!plat::local::validValue(text))
        return fail("the text must be UTF-8 without NUL, at most " + std::to_string(plat::local::kMaxValueBytes) + " bytes");
    if (!store.writeValue(path, text)) return fail("the write failed: " + store.lastError());
    return 0;
}

int removeAccount(CloudStore& store, const std::string& who) {
    auto uid = plat::local::findUser(store, who);
    if (!uid) return fail("no account " + quote(who));
    auto removed = plat::local::removeUser(store, *uid);
    if (!removed) return fail("the removal failed: " + store.lastError());
    std::printf("removed account %s and %d values\n", uid->c_str(), *removed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string cloudDir;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        if (a == "--cloud-dir") {
            if (i + 1 >= argc) return usage(stderr, 2);
            cloudDir = argv[++i];
        } else {
            args.push_back(a);
        }
    }
    if (cloudDir.empty() || args.empty()) return usage(stderr, 2);
    const std::string& cmd = args[0];
    size_t want = cmd == "users" ? 1 : cmd == "get" ? (args.size() == 1 ? 1 : 2) : cmd == "set" ? 3
                : cmd == "stamp" || cmd == "remove-user" ? 2 : 0;
    if (want == 0) {
        std::fprintf(stderr, "cloudtool: unknown command %s\n", cmd.c_str());
        return usage(stderr, 2);
    }
    if (args.size() != want) return usage(stderr, 2);
    // Looking must not make a cloud where there was none.
    if (!plat::Files::exists(cloudDir + "/" + CloudStore::kFileName) && (cmd == "users" || cmd == "get" || cmd == "remove-user"))
        return fail("no cloud database in " + cloudDir);

    CloudStore store(cloudDir);
    std::string why;
    if (!store.open(why)) return fail("cannot open the cloud database in " + cloudDir + ": " + why);
    if (cmd == "users") return showUsers(store);
    if (cmd == "get") return get(store, args.size() > 1 ? args[1] : std::string());
    if (cmd == "set") return set(store, args[1], args[2]);
    if (cmd == "stamp") return set(store, args[1], std::to_string(plat::local::systemNowMs()));
    return removeAccount(store, args[1]);
}
