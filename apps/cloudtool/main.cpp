// cloudtool: the operator's look into the cloud's accounts and realtime
// database: the embedded cloud that the game processes of one machine share,
// or a cloud server's PostgreSQL database.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/local/cloud_store.h"
#include "platform/json.h"

#ifdef CLOUDTOOL_SERVER
#include "cloud_db.h"
#endif

namespace {

using plat::local::CloudStore;

// Text as a JSON string, so that nothing in it can play tricks on the terminal.
std::string quote(const std::string& s) { return plat::Json(s).dump(-1, ' ', false, plat::Json::error_handler_t::replace); }

// Returns the status it is given, so main can leave with one statement: 0 on stdout when help was
// asked for, 2 on stderr when the command line was wrong. Status 1 is left to fail().
int usage(FILE* f, int status) {
    std::fputs(
        "usage: cloudtool --cloud-dir DIR COMMAND\n"
        "       cloudtool [--config FILE] [--database URL] COMMAND\n"
        "  --cloud-dir DIR        the embedded cloud: the game's --cloud-dir (default:\n"
        "                         solitaire-cloud beside its data folder)\n"
        "  --config FILE          a cloud server's database, as named by the JSON file cloudd\n"
        "                         reads (database_url; CLOUDD_DATABASE_URL over the file)\n"
        "  --database URL         a cloud server's database (over the file and the environment)\n"
        "Without any of them, CLOUDD_DATABASE_URL names the server's database.\n"
        "Commands:\n"
        "  users                  list the accounts: id, e-mail, sign-in provider, created (UTC)\n"
        "  get [PATH]             show the values at and under PATH (all when none), one a line:\n"
        "                         path = \"text\"\n"
        "  set PATH TEXT          write TEXT at PATH (replacing what is under it); running games\n"
        "                         see the change\n"
        "  stamp PATH             write the server time stamp (milliseconds since 1970) at PATH;\n"
        "                         on a server, by the database clock\n"
        "  remove-user ID|EMAIL   remove an account with its sessions and every node under its id\n"
        "  --help                 this text\n",
        f);
    return status;
}

// The result is 1 whatever the message, which serves two uses: a command can return it as its exit
// status, and a check can return it as "true, there was a problem".
int fail(const std::string& what) {
    std::fprintf(stderr, "cloudtool: %s\n", what.c_str());
    return 1;
}

// Paths from the file are shown quoted when they are not plain.
std::string shownPath(const std::string& p) { return plat::local::validPath(p) ? p : quote(p); }

// The integer division drops the milliseconds before the value becomes a double, so a time is cut
// to its second and not rounded: 1999 shows as 1970-01-01 00:00:01, not :02.
std::string utcText(int64_t ms) {
    plat::CivilTime c = plat::civilFromTicks(plat::ticksFromUnixSeconds(static_cast<double>(ms / 1000)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

// A template because the embedded store and the server's database each hand over their own list; a
// row type needs only uid, email, provider and createdMs. Quoting the e-mail turns a tab or line
// break in it into an escape, so the tab-separated columns hold.
template <class User> void printUsers(const std::vector<User>& users) {
    for (const auto& u : users)
        std::printf("%s\t%s\t%s\t%s\n", u.uid.c_str(), quote(u.email).c_str(), u.provider.c_str(), utcText(u.createdMs).c_str());
}

// No rows at all counts as a failure with status 1, so a script can tell a missing path from one
// holding an empty text, which prints as path = "" with status 0.
template <class Row> int printRows(const std::string& path, const std::vector<Row>& rows) {
    if (rows.empty()) return fail("nothing at " + (path.empty() ? std::string("the root") : path));
    for (const auto& r : rows) std::printf("%s = %s\n", shownPath(r.path).c_str(), quote(r.value).c_str());
    return 0;
}

// The limit on what get will show. The embedded store takes it as an argument and answers
// TooLarge; on a server the query asks for one row more and the count is compared.
constexpr size_t kMaxShownRows = 1'000'000;

// Paths and values are checked as the services check them.
int checkPath(const std::string& path) { return plat::local::validPath(path) ? 0 : fail("not a valid path: " + quote(path)); }
// Like checkPath, gives 0 for good input and otherwise prints the reason and gives 1, so a caller
// reads a true result as "stop, already reported".
int checkValue(const std::string& text) {
    if (plat::local::validValue(text)) return 0;
    return fail("the text must be UTF-8 without NUL, at most " + std::to_string(plat::local::kMaxValueBytes) + " bytes");
}

// A missing result means the read failed, while an empty list is a success that prints nothing.
int showUsers(CloudStore& store) {
    auto users = plat::local::listUsers(store);
    if (!users) return fail("cannot read the accounts: " + store.lastError());
    printUsers(*users);
    return 0;
}

// An empty path stands for the root and skips the path check, so get without PATH reaches the
// whole tree.
int get(CloudStore& store, const std::string& path) {
    if (!path.empty() && checkPath(path)) return 1;
    std::vector<CloudStore::Row> rows;
    switch (store.readTree(path, kMaxShownRows, rows)) {
    case CloudStore::ReadResult::Failed: return fail("cannot read the database: " + store.lastError());
    case CloudStore::ReadResult::TooLarge: return fail("more than a million values; give a path");
    case CloudStore::ReadResult::Ok: break;
    }
    return printRows(path, rows);
}

// Also does the work of stamp, which passes the time as text. The || stops at the first bad
// argument, so only one message is printed.
int set(CloudStore& store, const std::string& path, const std::string& text) {
    if (checkPath(path) || checkValue(text)) return 1;
    if (!store.writeValue(path, text)) return fail("the write failed: " + store.lastError());
    return 0;
}

// Works in two steps: findUser turns the id or e-mail into a uid, and removeUser works by that uid
// alone. The second test asks whether there is a count, not whether it is above zero, so an
// account without values is reported as removed with 0 values.
int removeAccount(CloudStore& store, const std::string& who) {
    auto uid = plat::local::findUser(store, who);
    if (!uid) return fail("no account " + quote(who));
    auto removed = plat::local::removeUser(store, *uid);
    if (!removed) return fail("the removal failed: " + store.lastError());
    std::printf("removed account %s and %d values\n", uid->c_str(), *removed);
    return 0;
}

#ifdef CLOUDTOOL_SERVER
// The same commands against a cloud server's database. Writes go through
// the change notification every cloudd listens to, so running games hear
// of them as of any player's write.
std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Relies on main having matched the number of arguments to the command, since args[1] and args[2]
// are read without a look at the size. Paths and text are checked before connecting, so a bad
// argument is reported even when the server is down.
int onServer(const std::string& url, const std::vector<std::string>& args) {
    const std::string& cmd = args[0];
    if ((cmd == "set" || cmd == "stamp") && checkPath(args[1])) return 1;
    if (cmd == "set" && checkValue(args[2])) return 1;
    if (cmd == "get" && args.size() > 1 && checkPath(args[1])) return 1;
    // Declared outside the first try so that the connection lives on into the second; the split
    // lets a failure to connect have its own message.
    std::unique_ptr<pqxx::connection> c;
    try {
        c = std::make_unique<pqxx::connection>(url);
    } catch (const std::exception& e) {
        // The message names the server, never the URL's password.
        return fail("cannot reach the database: " + firstLine(e.what()));
    }
    try {
        if (cmd == "users") {
            pqxx::read_transaction tx(*c);
            printUsers(clouddb::listUsers(tx));
            return 0;
        }
        if (cmd == "get") {
            std::string path = args.size() > 1 ? args[1] : std::string();
            pqxx::read_transaction tx(*c);
            // One row past the limit is enough to tell "exactly a million", which is shown, from
            // "more", which is refused, without fetching the rest.
            auto rows = clouddb::readTree(tx, path, static_cast<int64_t>(kMaxShownRows) + 1);
            if (rows.size() > kMaxShownRows) return fail("more than a million values; give a path");
            return printRows(path, rows);
        }
        // Nothing written through this transaction lasts until commit; leaving by an early return
        // or an exception rolls it back.
        pqxx::work tx(*c);
        if (cmd == "set") clouddb::writeValue(tx, args[1], args[2]);
        else if (cmd == "stamp") clouddb::writeTimestamp(tx, args[1]);
        else {
            // Only remove-user gets here, as main has turned unknown commands away. Lookup and
            // removal share one transaction.
            auto uid = clouddb::findUser(tx, args[1]);
            if (!uid) return fail("no account " + quote(args[1]));
            auto removed = clouddb::removeUser(tx, *uid);
            if (!removed) return fail("no account " + quote(args[1]));
            // Committed before the message is printed, because commit can throw and the account
            // must not be reported as removed then.
            tx.commit();
            std::printf("removed account %s and %lld values\n", uid->c_str(), static_cast<long long>(*removed));
            return 0;
        }
        tx.commit();
        return 0;
    } catch (const pqxx::undefined_table&) {
        return fail("the database holds no cloud schema (cloudd --init creates one)");
    } catch (const pqxx::broken_connection& e) {
        return fail("lost the database: " + firstLine(e.what()));
    } catch (const std::exception& e) {
        // This handler has to stay last: the two pqxx types above also derive from std::exception
        // and would never reach their own messages behind it.
        return fail("the database refused the request: " + firstLine(e.what()));
    }
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::string cloudDir, configFile, databaseUrl;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        if (a == "--cloud-dir" || a == "--config" || a == "--database") {
            // The conditional picks one of the three strings itself, not a copy, so the assignment
            // lands in the chosen variable; ++i steps over the value. An option given twice keeps
            // its last value.
            if (i + 1 >= argc) return usage(stderr, 2);
            (a == "--cloud-dir" ? cloudDir : a == "--config" ? configFile : databaseUrl) = argv[++i];
        } else {
            // Everything else is kept in order, so options may stand before or after the command.
            // A mistyped option lands here too and counts as an argument.
            args.push_back(a);
        }
    }
    const char* envUrl = std::getenv("CLOUDD_DATABASE_URL");
    // The environment counts only without --cloud-dir, so a machine with CLOUDD_DATABASE_URL set
    // can still look into an embedded cloud and does not run into the "not both" error below. An
    // empty variable is the same as none.
    bool server = !configFile.empty() || !databaseUrl.empty() || (cloudDir.empty() && envUrl && *envUrl);
    if (server && !cloudDir.empty()) {
        std::fputs("cloudtool: --cloud-dir or a server's database, not both\n", stderr);
        return usage(stderr, 2);
    }
    if ((cloudDir.empty() && !server) || args.empty()) return usage(stderr, 2);
    const std::string& cmd = args[0];
    // Counts the command word itself, so set PATH TEXT wants 3. For get, both 1 and 2 fit, and
    // three words still want 2 and fail below. 0 marks an unknown command.
    size_t want = cmd == "users" ? 1 : cmd == "get" ? (args.size() == 1 ? 1 : 2) : cmd == "set" ? 3
                : cmd == "stamp" || cmd == "remove-user" ? 2 : 0;
    if (want == 0) {
        std::fprintf(stderr, "cloudtool: unknown command %s\n", cmd.c_str());
        return usage(stderr, 2);
    }
    if (args.size() != want) return usage(stderr, 2);
    if (server) {
#ifdef CLOUDTOOL_SERVER
        // Where cloudd would look: the file, then the environment over it.
        clouddb::Config cfg;
        std::string err;
        if (!configFile.empty() && !clouddb::loadConfig(configFile, cfg, err)) return fail(err);
        clouddb::fromEnv(cfg);
        // Applied last so that --database wins over both the file and the environment.
        if (!databaseUrl.empty()) cfg.databaseUrl = databaseUrl;
        return onServer(cfg.databaseUrl, args);
#else
        // Also reached without any option, when CLOUDD_DATABASE_URL alone selected the server.
        return fail("this build has no PostgreSQL client; only --cloud-dir works");
#endif
    }
    // Looking must not make a cloud where there was none.
    if (!plat::Files::exists(cloudDir + "/" + CloudStore::kFileName) && (cmd == "users" || cmd == "get" || cmd == "remove-user"))
        return fail("no cloud database in " + cloudDir);

    CloudStore store(cloudDir);
    std::string why;
    if (!store.open(why)) return fail("cannot open the cloud database in " + cloudDir + ": " + why);
    if (cmd == "users") return showUsers(store);
    if (cmd == "get") return get(store, args.size() > 1 ? args[1] : std::string());
    if (cmd == "set") return set(store, args[1], args[2]);
    // Here the stamp is this machine's clock, written as decimal text; on a server
    // clouddb::writeTimestamp supplies it instead.
    if (cmd == "stamp") return set(store, args[1], std::to_string(plat::local::systemNowMs()));
    return removeAccount(store, args[1]);
}
