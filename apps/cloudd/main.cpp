// The cloud as a server: start-up, settings and the threads. The routes are
// in routes.cpp, the HTTP side in http_server.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud_db.h"
#include "http_server.h"
#include "pg_link.h"
#include "routes.h"

namespace cloudd {
void logLine(const std::string& s);
}

using cloudd::logLine;
using clouddb::Config;

namespace {

// Printed on stdout with exit code 0 for --help, and on stderr with exit code 2 when an option is
// unknown or lacks its value.
const char* kHelp =
    "usage: cloudd [--config FILE] [--listen HOST:PORT] [--init] [--new-key FILE]\n"
    "Serves the authentication service and the realtime database over HTTP,\n"
    "keeping the data in PostgreSQL.\n"
    "  --config FILE     a JSON file: database_url, listen, key_file, cert_file,\n"
    "                    cert_key_file, outbox, identity_file, platform_identity_file,\n"
    "                    argon_ops, argon_mem, workers, io_threads, links_per_thread,\n"
    "                    pool, hash_threads, max_waiting, max_connections,\n"
    "                    max_connections_per_address, max_watches_per_account,\n"
    "                    head_timeout_ms, body_timeout_ms, idle_timeout_ms,\n"
    "                    session_lifetime_ms, lockout_ms, hide_accounts\n"
    "  --listen H:P      where to listen (default 127.0.0.1:8470)\n"
    "  --init            create the schema in an empty database and exit\n"
    "  --new-key FILE    write a new session token key (mode 0600) and exit\n"
    "  --help            this text\n"
    "The environment overrides the file: CLOUDD_DATABASE_URL, CLOUDD_LISTEN,\n"
    "CLOUDD_KEY_FILE, CLOUDD_CERT_FILE, CLOUDD_CERT_KEY_FILE, CLOUDD_OUTBOX,\n"
    "CLOUDD_IDENTITY_FILE, CLOUDD_PLATFORM_IDENTITY_FILE.\n"
    "With a certificate and its key configured the server speaks HTTPS.\n"
    "Outside logins are refused unless an identity store is configured:\n"
    "identity_file checks the social login's access tokens (and the platform\n"
    "sign-in's identity tokens, unless platform_identity_file names their own).\n"
    "GET /v1/health answers while the process runs, GET /v1/ready while it can\n"
    "serve (the database answers), GET /metrics gives figures for Prometheus\n"
    "(with workers > 1, those of the worker that answered, named by its pid).\n";

// Turns the hex text in the file into the raw key bytes. Each false return leaves in err a message
// that main() logs as it is. Newlines and spaces at the end are dropped first, since --new-key
// ends its file with a newline.
bool readKey(const std::string& file, std::vector<unsigned char>& key, std::string& err) {
    std::string s;
    if (!clouddb::readRegularFile(file, s, err, 4096)) {
        err = "cannot read the key file: " + err;
        return false;
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // The length counts as well as the digits: a libsodium auth key is 32 bytes, so the file must
    // hold 64 hex digits.
    if (!clouddb::unhexText(s, key) || key.size() != crypto_auth_KEYBYTES) {
        err = "the key file does not hold a key (cloudd --new-key FILE makes one)";
        return false;
    }
    return true;
}

// Cuts at the last colon, because an IPv6 address has colons of its own: "[::1]:8470" gives host
// "::1" and port 8470. Port 0 passes and means a free port. On false, host and port may already
// have been changed.
bool splitListen(const std::string& l, std::string& host, int& port) {
    size_t c = l.rfind(':');
    if (c == std::string::npos) return false;
    host = l.substr(0, c);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        // stoi throws when there is no number or when it does not fit an int; both end as a plain
        // false.
        port = std::stoi(l.substr(c + 1));
    } catch (...) {
        return false;
    }
    return port >= 0 && port < 65536 && !host.empty();
}

// Every connection is a file descriptor: as many as the system lets us.
int raiseFileLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
    if (r.rlim_cur < r.rlim_max) {
        // The soft limit may go up to the hard one without privileges. It is read back afterwards,
        // so a refused change leaves the old figure in r and the result stays true to what the
        // process has.
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
        ::getrlimit(RLIMIT_NOFILE, &r);
    }
    // The cap also covers an unlimited setting, whose value would not fit an int.
    return r.rlim_cur > 1'000'000 ? 1'000'000 : static_cast<int>(r.rlim_cur);
}

// The port bound (0: a free one, then filled in) for the workers to share,
// not listening itself; the socket, or -1.
int reservePort(const std::string& host, int& port) {
    boost::system::error_code ec;
    // make_address() takes numeric addresses and looks up no names, so "localhost" is translated
    // here and other host names end in -1.
    auto addr = boost::asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return -1;
    boost::asio::ip::tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    int fd = ::socket(addr.is_v6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // SO_REUSEPORT has to be set before bind(), here and on each socket that is to share the port.
    // As this socket does not listen, the kernel hands it no connections; it just keeps the port
    // taken while the workers start.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 || ::bind(fd, ep.data(), static_cast<socklen_t>(ep.size())) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Large enough for either address family. With port 0 this is how the number the kernel picked
    // gets back to the caller.
    sockaddr_storage got{};
    socklen_t len = sizeof got;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len);
    port = ntohs(got.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&got)->sin6_port : reinterpret_cast<sockaddr_in*>(&got)->sin_port);
    return fd;
}

} // namespace

// Options that do one job (--help, --new-key, --init) return early, before a key or a listen
// address is needed. The rest is start-up in a fixed order: settings, signals, limits, TLS, worker
// processes, then threads. It returns 0 after a normal end, 1 on a failure and 2 on wrong usage.
int main(int argc, char** argv) {
    // A negative value is the failure; 1 means the library was already initialised. It comes first
    // because key generation below depends on it.
    if (sodium_init() < 0) {
        logLine("the crypto library failed to start");
        return 1;
    }
    Config cfg;
    std::string configFile, newKey, listenArg;
    bool init = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. When the option is
        // the last argument it returns false, and the chain below falls through to the usage text.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--init") {
            init = true;
        } else if ((a == "--config" && value(configFile)) || (a == "--new-key" && value(newKey)) ||
                   (a == "--listen" && value(listenArg))) {
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    std::string err;
    if (!configFile.empty() && !clouddb::loadConfig(configFile, cfg, err)) {
        logLine(err);
        return 1;
    }
    clouddb::fromEnv(cfg);
    // Last, so that the command line wins over the environment, which in turn has overridden the
    // file.
    if (!listenArg.empty()) cfg.listen = listenArg;

    if (!newKey.empty()) {
        unsigned char k[crypto_auth_KEYBYTES];
        crypto_auth_keygen(k);
        // O_EXCL makes the open fail if the file exists, so a key already in use is not
        // overwritten. The mode is given at creation, leaving no moment with wider permissions.
        int fd = ::open(newKey.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string text = clouddb::hexText(k, sizeof k);
        text += "\n";
        // A short write counts as a failure too, and fsync() makes sure the key has reached the
        // disk before success is reported.
        bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        // sodium_memzero() is not optimised away, as a memset() on memory about to go out of use
        // could be.
        sodium_memzero(k, sizeof k);
        sodium_memzero(text.data(), text.size());
        if (!ok) {
            logLine("cannot create the key file (it must not exist yet)");
            return 1;
        }
        return 0;
    }
    if (init) {
        try {
            pqxx::connection c(cfg.databaseUrl);
            if (!clouddb::createSchema(c)) {
                logLine("the database already holds a schema; nothing changed");
                return 1;
            }
            logLine("schema created");
            return 0;
        } catch (const std::exception& e) {
            logLine(std::string("cannot create the schema: ") + e.what());
            return 1;
        }
    }
    std::vector<unsigned char> key;
    if (cfg.keyFile.empty()) {
        logLine("no key file configured (key_file, CLOUDD_KEY_FILE)");
        return 1;
    }
    if (!readKey(cfg.keyFile, key, err)) {
        logLine(err);
        return 1;
    }
    std::string host;
    int port = 0;
    if (!splitListen(cfg.listen, host, port)) {
        logLine("the listen address is not HOST:PORT");
        return 1;
    }

    // Blocked before any fork or thread, because both inherit the mask. The signals then stay
    // pending until sigwait() at the end of main() takes them, instead of killing the process in
    // some thread.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Room for the database connections, the log and the listening socket.
    int files = raiseFileLimit();
    cloudd::Limits limits;
    // With 1024 files, a pool of 10 and 4 threads of 2 links, 1024 - 10 - 8 - 40 leaves 966
    // connections, or fewer if the settings say so. The result does not go below 16.
    limits.maxConnections = std::max(16, std::min(cfg.maxConnections, files - cfg.poolSize - cfg.ioThreads * cfg.linksPerThread - 40));
    limits.maxPerAddress = cfg.maxPerAddress;
    limits.headTimeoutMs = cfg.headTimeoutMs;
    limits.bodyTimeoutMs = cfg.bodyTimeoutMs;
    limits.idleTimeoutMs = cfg.idleTimeoutMs;

    std::shared_ptr<boost::asio::ssl::context> tls;
    // Without both files tls stays null, and the "listening" line below then carries no " tls".
    if (!cfg.certFile.empty() && !cfg.certKeyFile.empty()) {
        tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        boost::system::error_code ec;
        tls->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                         boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                         boost::asio::ssl::context::no_tlsv1_1);
        // The certificate goes in before the key, so that OpenSSL can check that the two belong
        // together. The first error is kept, as the second call is skipped after it.
        tls->use_certificate_chain_file(cfg.certFile, ec);
        if (!ec) tls->use_private_key_file(cfg.certKeyFile, boost::asio::ssl::context::pem, ec);
        if (ec) {
            logLine("cannot load the certificate or its key");
            return 1;
        }
    }

    // Several worker processes may share the port, each with its own
    // listener, threads, database connections and change reader: a
    // process's file limit then bounds what one of them holds, not the
    // server. They are made before any thread is.
    int reserved = -1;
    std::vector<pid_t> workers;
    if (cfg.workers > 1) {
        // The port is settled before the forks, so with port 0 each worker inherits the same
        // number.
        reserved = reservePort(host, port);
        if (reserved < 0) {
            logLine("cannot listen on " + cfg.listen);
            return 1;
        }
        pid_t parent = ::getpid();
        // Counts from 1 because this process serves as well: workers = 4 makes three children. If
        // a fork fails, it goes on with those it has.
        for (int i = 1; i < cfg.workers; ++i) {
            pid_t pid = ::fork();
            if (pid < 0) {
                logLine("cannot start a worker process");
                break;
            }
            if (pid == 0) {
                // A worker stops with the process that started it.
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // The death signal covers a parent that dies after the prctl() call. One that died
                // just before it shows here as a changed parent id.
                if (::getppid() != parent) return 0;
                // The list holds this worker's siblings, which are the parent's to signal and wait
                // for. Resetting reserved makes first false below, and the break keeps a worker
                // from forking workers of its own.
                workers.clear();
                ::close(reserved);
                reserved = -1;
                break;
            }
            workers.push_back(pid);
        }
    }
    // True in the process that was started from outside, false in the ones it forked, so the
    // address is printed once.
    bool first = cfg.workers <= 1 || reserved >= 0;

    cloudd::Service service(cfg, std::move(key));
    // An older database gets what this version needs before the first request.
    if (service.upgrade()) service.openPool();
    // One event loop per I/O thread, each with its own database link.
    std::vector<std::unique_ptr<boost::asio::io_context>> loops;
    std::vector<boost::asio::io_context*> loopPtrs;
    for (int i = 0; i < std::max(1, cfg.ioThreads); ++i) {
        // The hint of 1 tells Asio that a single thread runs the loop, which the threads below
        // keep to.
        loops.push_back(std::make_unique<boost::asio::io_context>(1));
        loopPtrs.push_back(loops.back().get());
    }
    // Declared after the loops and so destroyed before them: a link's socket wait is registered
    // with its loop.
    std::vector<std::unique_ptr<cloudd::PgLink>> links;
    std::vector<std::vector<cloudd::PgLink*>> linksOf(loops.size());
    for (size_t i = 0; i < loops.size(); ++i)
        for (int k = 0; k < std::max(1, cfg.linksPerThread); ++k) {
            links.push_back(service.newLink(*loops[i]));
            // Just posts the work; connecting begins when the loop runs.
            links.back()->open();
            linksOf[i].push_back(links.back().get());
        }
    cloudd::HttpServer http(loopPtrs, limits, [&service](cloudd::Request& q, cloudd::Response& r) { return service.handle(q, r); }, tls);
    service.setServer(&http);
    port = http.listen(host, port, cfg.workers > 1);
    // Closed after this process has its own listener, so the port is held without a gap.
    if (reserved >= 0) ::close(reserved);
    if (port < 0) {
        logLine("cannot listen on " + cfg.listen);
        for (pid_t w : workers) ::kill(w, SIGTERM);
        return 1;
    }
    std::thread listener([&] { service.listen(); });
    std::thread notifier([&] { service.notifyLoop(); });
    // Requests are taken once changes are heard: a watch's cursor given out
    // before would be of an epoch that ends then. A database that does not
    // answer within a few seconds is not waited for (requests get 503).
    for (int i = 0; i < 500 && !service.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http.start();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < loops.size(); ++i)
        threads.emplace_back([&, i] {
            // The list is kept per thread, so it has to be set on the loop's own thread, before
            // the loop runs a request.
            cloudd::PgLink::setCurrent(linksOf[i]);
            // Keeps run() from returning while the loop has nothing to do; stop() ends it all the
            // same.
            auto work = boost::asio::make_work_guard(*loops[i]);
            loops[i]->run();
        });
    // The chosen port on stdout, for whoever started us with port 0.
    if (first) {
        std::printf("listening %s:%d%s\n", host.c_str(), port, tls ? " tls" : "");
        // Stdout into a pipe is buffered in blocks, so without the flush a waiting reader would
        // not see the line.
        std::fflush(stdout);
    }
    int s = 0;
    sigwait(&sigs, &s);
    // All are signalled before the first is waited for, so they shut down side by side.
    for (pid_t w : workers) ::kill(w, SIGTERM);
    for (pid_t w : workers) ::waitpid(w, nullptr, 0);
    service.stop();
    http.stop();
    for (auto& l : loops) l->stop();
    // The threads use the loops, links and service by reference, so each has to end before main()
    // returns and destroys them. A std::thread destroyed unjoined would end the process.
    for (auto& t : threads) t.join();
    listener.join();
    notifier.join();
    logLine("stopped");
    return 0;
}
