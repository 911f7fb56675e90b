// A bounded load run on loopback: simulated players (two devices per
// account) sign in to one or two cloudd processes over one PostgreSQL, write
// progress and balances, and hear each other's writes. Prints requests per
// second and latency percentiles; with --kill one server is killed halfway
// (its players carry on through the other), with --pg-restart the database
// restarts halfway. Exits non-zero when an acknowledged write is lost or a
// device never heard its partner.
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "cloud_bench.h"

using namespace servertest;

namespace {

struct Settings {
    int players = 40; // devices; two per account
    int writes = 40;  // per device
    int servers = 2;
    double seconds = 60;
    bool kill = false, pgRestart = false;
    // The operator's figures instead of the game's load.
    bool bench = false, hostile = false;
    int watches = 0;
    int workers = 1; // the server's worker processes ("workers" in --settings)
    std::string before; // another build's cloudd, measured first
    std::string settings; // more members of the servers' settings file
};

// Shared by all player threads. The mutex guards the latency list; the two counters are atomic and
// need no lock.
struct Stats {
    std::mutex mu;
    std::vector<double> latencyMs;
    std::atomic<int> failed{0}, switched{0};
    void add(double ms) {
        std::lock_guard<std::mutex> l(mu);
        latencyMs.push_back(ms);
    }
};

// One simulated device, run by its own thread. The partner's thread reads lastGemAck, hence the
// atomic; main reads acked only after the threads are joined.
struct Device {
    fs::path data;
    std::string url, email;
    int side = 0; // 0 or 1: which device of the account
    std::string uid;
    // Per node this device writes: the highest sequence acknowledged.
    std::map<std::string, int> acked;
    std::atomic<int> heardPartner{0};
    std::atomic<int> lastGemAck{-1}; // read by the partner's thread
    int lastPartnerSeq = -1;
};

// Players retry as the game does here, only sooner.
plat::remote::RemoteDatabase::Options loadOptions() {
    plat::remote::RemoteDatabase::Options o;
    o.retryMs = 200;
    return o;
}

// Frames of the player until the request ends or the run's time is up.
template <class T> bool waitFor(Player& p, const plat::Task<T>& t, Clock::time_point end) {
    // Requests need the player's engine to be stepped, so this polls and does not block. False
    // means either a failure or that the time ran out.
    while (!t.isDone() && Clock::now() < end) {
        p.engine.step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    p.engine.step();
    return t.isCompleted();
}

// Reads the number after the last '#': "crowns#4" gives 4. Text without a readable number gives
// -1, which ranks below every real sequence.
int seqOf(const std::string& v) {
    size_t at = v.rfind('#');
    if (at == std::string::npos) return -1;
    try {
        return std::stoi(v.substr(at + 1));
    } catch (...) {
        return -1;
    }
}


// A watch to hold: its session and the address it comes from.
struct Hold {
    std::string token, from;
};

// Idle watches from many loopback addresses (at most 250 each, as a crowd
// of players would come), `perAccount` to an account.
std::vector<Hold> watchesToHold(const std::vector<bench::Account>& accts, int n, int perAccount) {
    std::vector<Hold> out;
    for (int i = 0; i < n; ++i) {
        size_t a = static_cast<size_t>(i / perAccount);
        if (a >= accts.size()) break;
        if (accts[a].token.empty()) continue; // its sign-up failed
        int k = i / 250;
        out.push_back({accts[a].token, "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1)});
    }
    return out;
}

// A holder process: opens the watches listed in `file` ("token from" a
// line), says "held N" and keeps them until killed or `seconds` pass. A
// process can hold only so many sockets, so several share a crowd. Each
// connection first asks for its cursor, as a game does, and then waits
// with it: a cursor is the server's (or its worker's) that gave it.
int holdMain(int port, const std::string& file, double seconds) {
    bench::raiseFileLimit(200'000);
    std::ifstream in(file);
    std::vector<int> fds;
    for (Hold h; in >> h.token >> h.from;) {
        int fd = connectFrom(port, h.from);
        if (fd < 0) break;
        fds.push_back(fd);
        if (!sendAll(fd, post("/v1/db/watch", "{\"cursor\": \"\", \"wait_ms\": 0}", h.token))) continue;
        std::string r = readReply(fd, 5000);
        if (statusOf(r) != 200) {
            // The server takes no more (out of files, or at its limit).
            ::close(fd);
            fds.pop_back();
            break;
        }
        size_t b = r.find("\r\n\r\n");
        auto j = plat::Json::parse(b == std::string::npos ? "" : r.substr(b + 4), nullptr, false);
        std::string cursor = j.is_object() && j["cursor"].is_string() ? j["cursor"].get<std::string>() : "";
        sendAll(fd, post("/v1/db/watch", plat::Json{{"cursor", cursor}, {"wait_ms", 25000}}.dump(), h.token));
    }
    std::printf("held %zu\n", fds.size());
    std::fflush(stdout);
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    closeAll(fds);
    return 0;
}

// The watches of every worker of the server, summed over the workers that
// answered some of `tries` scrapes (each on a fresh connection, which the
// kernel hands to any worker); -1 when the server gives no count.
double watchesOpen(int port, int workers) {
    std::map<double, double> byWorker;
    for (int i = 0; i < 20 * workers && static_cast<int>(byWorker.size()) < workers; ++i) {
        bench::Link l{port};
        auto [st, body] = l.ask("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 5000);
        size_t at = body.find("\ncloudd_open_watches ");
        if (st != 200 || at == std::string::npos) return -1;
        size_t w = body.find("\ncloudd_worker_pid ");
        byWorker[w == std::string::npos ? 0 : std::atof(body.c_str() + w + 19)] = std::atof(body.c_str() + at + 21);
    }
    double sum = 0;
    for (const auto& [w, n] : byWorker) sum += n;
    return sum;
}

void report(const char* what, const bench::Figures& f) {
    std::printf("  %-52s p50 %8.1f ms  p99 %8.1f ms  unanswered or refused %d\n", what, f.p50, f.p99, f.failed);
    std::fflush(stdout);
}

int benchMain(const Settings& s) {
    bench::raiseFileLimit(200'000);
    std::string why;
    if (!cloudUp(why)) {
        std::fprintf(stderr, "cloud_load: %s\n", why.c_str());
        return 1;
    }
    int secs = std::max(1, static_cast<int>(s.seconds));
    if (s.bench) {
        // PostgreSQL on its own: the same single-row upsert and select.
        pqxx::connection c(cloud().url());
        pqxx::work tx(c);
        tx.exec("CREATE TABLE IF NOT EXISTS bench_nodes(path TEXT COLLATE \"C\" PRIMARY KEY, value TEXT NOT NULL)");
        tx.exec("INSERT INTO bench_nodes SELECT 'p/' || i, 'v' FROM generate_series(1, 100000) i ON CONFLICT DO NOTHING");
        tx.commit();
        double up = bench::pgbench(cloud(), "\\set id random(1, 100000)\nINSERT INTO bench_nodes VALUES ('p/' || :id, 'w') ON CONFLICT (path) DO UPDATE SET value = EXCLUDED.value;\n", 16, secs);
        double sel = bench::pgbench(cloud(), "\\set id random(1, 100000)\nSELECT value FROM bench_nodes WHERE path = 'p/' || :id;\n", 16, secs);
        std::printf("pgbench, 16 clients, %d s each: single-row upsert %.0f/s, single-row select %.0f/s\n", secs, up, sel);
    }
    std::vector<std::string> programs;
    if (!s.before.empty()) programs.push_back(s.before);
    programs.push_back(SOL_CLOUDD);
    int run = 0;
    for (const auto& program : programs) {
        cloud().cloudd = program;
        std::string url = cloud().startServer(0, {}, s.settings);
        if (url.empty()) {
            std::fprintf(stderr, "cloud_load: %s did not start\n", program.c_str());
            return 1;
        }
        int port = std::stoi(url.substr(url.rfind(':') + 1));
        pid_t pid = cloud().pidOf(url);
        std::string tag = "r" + std::to_string(run++) + "_";
        std::printf("%s:\n", program.c_str());
        auto probeAccount = bench::accounts(port, 1, 1, tag + "probe")[0];
        if (s.bench) {
            auto who = bench::accounts(port, 16, 16, tag + "w");
            auto writes = bench::hammer(port, who, secs, 1'000'000, [](const bench::Account& a, int n) {
                return post("/v1/db/set", plat::Json{{"path", "player_progress/" + a.uid + "/n" + std::to_string(n % 10)}, {"value", "{\"gems\":" + std::to_string(n) + "}"}}.dump(), a.token);
            });
            auto reads = bench::hammer(port, who, secs, 1'000'000, [](const bench::Account& a, int) {
                return post("/v1/db/get", plat::Json{{"path", "player_progress/" + a.uid + "/n1"}}.dump(), a.token);
            });
            std::printf("  node writes, 16 clients: %8.0f/s  p50 %.1f ms  p99 %.1f ms  failed %d\n", writes.perSecond, writes.p50, writes.p99, writes.failed);
            std::printf("  node reads,  16 clients: %8.0f/s  p50 %.1f ms  p99 %.1f ms  failed %d\n", reads.perSecond, reads.p50, reads.p99, reads.failed);
            std::fflush(stdout);
        }
        if (s.watches > 0) {
            int perAccount = 8;
            auto accts = bench::accounts(port, (s.watches + perAccount - 1) / perAccount, 16, tag + "watch");
            auto holds = watchesToHold(accts, s.watches, perAccount);
            auto t0 = Clock::now();
            // At most 9,000 sockets a holder, well under a process's file limit here.
            constexpr size_t kPerHolder = 9000;
            std::vector<std::unique_ptr<Child>> holders;
            for (size_t at = 0; at < holds.size(); at += kPerHolder) {
                std::string file = (cloud().dir() / ("hold" + std::to_string(holders.size()) + ".txt")).string();
                {
                    std::ofstream out(file);
                    for (size_t i = at; i < std::min(holds.size(), at + kPerHolder); ++i)
                        out << holds[i].token << ' ' << holds[i].from << '\n';
                }
                auto h = std::make_unique<Child>();
                if (!h->start({"/proc/self/exe", "--hold", std::to_string(port), file, "300"}, cloud().log())) break;
                holders.push_back(std::move(h));
            }
            size_t held = 0;
            for (auto& h : holders)
                if (auto l = h->line(120'000); l && l->rfind("held ", 0) == 0) held += std::stoul(l->substr(5));
            std::printf("  %zu idle watches connected from %zu processes in %.1f s; server %zu MiB\n", held, holders.size(),
                        std::chrono::duration<double>(Clock::now() - t0).count(), bench::treeMiB(pid));
            // A server that counts its watches is measured once all wait.
            double parked = 0;
            within(60, [&] { return (parked = watchesOpen(port, s.workers)) < 0 || parked >= static_cast<double>(held); });
            if (parked >= 0)
                std::printf("  %.0f watches waiting %.1f s after the first connected\n", parked, std::chrono::duration<double>(Clock::now() - t0).count());
            auto f = bench::probe(port, probeAccount, 100, 30000, 60);
            std::string what = "a new request while " + std::to_string(held) + " watches wait";
            report(what.c_str(), f);
            std::printf("  server %zu MiB with the watches held (every process of it)\n", bench::treeMiB(pid));
            holders.clear();
            auto gone = Clock::now();
            auto after = bench::probe(port, probeAccount, 20, 30000, 60);
            std::printf("  the watches' clients left: the next requests p99 %.1f ms, %.1f s after they left\n", after.p99, std::chrono::duration<double>(Clock::now() - gone).count());
        }
        if (s.hostile) {
            // Many idle connections from one address.
            for (int n : {600, 3000}) {
                std::vector<int> idle;
                for (int i = 0; i < n; ++i) idle.push_back(connectFrom(port, "127.0.0.1"));
                std::string what = std::to_string(n) + " idle connections from one address";
                report(what.c_str(), bench::probe(port, probeAccount, 30, 30000, 60));
                closeAll(idle);
            }
            // Heads one byte every 4 s from 600 sockets (150 B/s in all).
            {
                std::vector<int> slow;
                for (int i = 0; i < 600; ++i) {
                    int fd = connectFrom(port, "127.0.0.3");
                    if (fd >= 0) sendAll(fd, "P");
                    slow.push_back(fd);
                }
                std::atomic<bool> stop{false};
                std::thread drip([&] {
                    for (int round = 0; !stop && round < 30; ++round) {
                        for (int i = 0; i < 40 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        for (int fd : slow) (void)::send(fd, "O", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    }
                });
                report("600 slow heads, a byte each every 4 s", bench::probe(port, probeAccount, 30, 30000, 60));
                // How many the server ended (a refusal or its head's deadline) within 20 s.
                std::vector<bool> ended(slow.size(), false);
                auto since = Clock::now();
                int closed = 0;
                within(20, [&] {
                    for (size_t i = 0; i < slow.size(); ++i) {
                        char buf[4096];
                        if (ended[i] || slow[i] < 0) continue;
                        ssize_t n = ::recv(slow[i], buf, sizeof buf, MSG_DONTWAIT);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                            ended[i] = true;
                            ++closed;
                        }
                    }
                    return closed == static_cast<int>(slow.size());
                });
                std::printf("  slow heads ended by the server: %d of 600 within %.1f s\n", closed,
                            std::chrono::duration<double>(Clock::now() - since).count());
                stop = true;
                drip.join();
                closeAll(slow);
            }
            // Watches with no token.
            {
                std::vector<int> anon;
                for (int i = 0; i < 520; ++i) {
                    int fd = connectFrom(port, "127.0.0.4");
                    if (fd >= 0) sendAll(fd, post("/v1/db/watch", "{\"cursor\": \"\", \"wait_ms\": 25000}"));
                    anon.push_back(fd);
                }
                report("520 watches with no token", bench::probe(port, probeAccount, 30, 30000, 60));
                closeAll(anon);
            }
            // Header lines without end, up to 1 GiB.
            {
                size_t before = bench::treeMiB(pid), peak = before;
                int flood = connectFrom(port, "127.0.0.5");
                std::atomic<size_t> sent{0};
                std::atomic<bool> done{false};
                std::thread t([&] {
                    std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
                    auto end = Clock::now() + std::chrono::seconds(60);
                    if (flood >= 0 && sendAll(flood, "POST /v1/db/get HTTP/1.1\r\n"))
                        while (sent < (size_t{1} << 30) && Clock::now() < end && sendAll(flood, line)) sent += line.size();
                    done = true;
                });
                auto f = bench::probe(port, probeAccount, 30, 30000, 60);
                // The flood goes on to its end (1 GiB, the server's cut, or a minute).
                while (!done) {
                    peak = std::max(peak, bench::treeMiB(pid));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                peak = std::max(peak, bench::treeMiB(pid));
                t.join();
                if (flood >= 0) ::close(flood);
                report("endless header lines on one connection", f);
                std::printf("  header bytes taken %zu MiB; server %zu MiB before, %zu MiB during, %zu MiB after\n", sent.load() >> 20, before, peak, bench::treeMiB(pid));
            }
        }
        cloud().killServer(url);
        if (run < static_cast<int>(programs.size())) {
            // The next server starts from tables as small and as freshly
            // vacuumed as this one did, so that the order of the two is no
            // part of their figures.
            pqxx::connection c(cloud().url());
            pqxx::nontransaction tx(c);
            for (const char* q : {"TRUNCATE changes", "DELETE FROM nodes", "VACUUM ANALYZE nodes", "VACUUM ANALYZE changes",
                                  "VACUUM ANALYZE sessions", "CHECKPOINT"})
                tx.exec(q);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto num = [&](auto& out) {
            if (i + 1 < argc) out = static_cast<std::remove_reference_t<decltype(out)>>(std::atof(argv[++i]));
        };
        if (a == "--players") num(s.players);
        else if (a == "--writes") num(s.writes);
        else if (a == "--servers") num(s.servers);
        else if (a == "--seconds") num(s.seconds);
        else if (a == "--kill") s.kill = true;
        else if (a == "--pg-restart") s.pgRestart = true;
        else if (a == "--bench") s.bench = true;
        else if (a == "--hostile") s.hostile = true;
        else if (a == "--watches") num(s.watches);
        else if (a == "--before" && i + 1 < argc) s.before = argv[++i];
        else if (a == "--settings" && i + 1 < argc) s.settings = argv[++i];
        else if (a == "--workers") num(s.workers);
        else if (a == "--hold" && i + 3 < argc) return holdMain(std::atoi(argv[i + 1]), argv[i + 2], std::atof(argv[i + 3]));
        else {
            std::fprintf(stderr, "usage: cloud_load [--players N] [--writes N] [--servers 1|2] [--seconds S] [--kill] [--pg-restart]\n"
                                 "       cloud_load [--bench] [--watches N] [--hostile] [--before OTHER_CLOUDD] [--seconds S]\n"
                                 "                  [--settings '\"io_threads\": 8, ...'] [--workers N]\n");
            return 2;
        }
    }
    if (s.workers > 1) s.settings += (s.settings.empty() ? "" : ", ") + std::string("\"workers\": ") + std::to_string(s.workers);
    if (s.bench || s.hostile || s.watches > 0) return benchMain(s);
    s.players = std::max(2, s.players / 2 * 2);
    s.servers = std::clamp(s.servers, 1, 2);
    if (s.kill && s.servers < 2) s.servers = 2;
    std::string why;
    if (!cloudUp(why)) {
        std::fprintf(stderr, "cloud_load: %s\n", why.c_str());
        return 1;
    }
    std::vector<std::string> urls;
    for (int i = 0; i < s.servers; ++i) urls.push_back(cloud().startServer(0, {}, s.settings));
    for (auto& u : urls)
        if (u.empty()) {
            std::fprintf(stderr, "cloud_load: cloudd did not start\n");
            return 1;
        }
    fs::path root = cloud().dir() / "players";
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));

    std::vector<std::unique_ptr<Device>> devices;
    for (int i = 0; i < s.players; ++i) {
        auto d = std::make_unique<Device>();
        d->data = root / ("d" + std::to_string(i));
        fs::create_directories(d->data);
        d->side = i % 2;
        d->url = urls[static_cast<size_t>(i % s.servers)];
        d->email = "player" + std::to_string(i / 2) + "@example.com";
        devices.push_back(std::move(d));
    }
    Stats stats;
    std::atomic<int> ready{0}, progress{0};
    std::atomic<bool> go{false};
    int total = s.players * s.writes;
    auto start = Clock::now();
    auto player = [&](Device& d, Device& partner) {
        auto svc = std::make_unique<Player>(d.data, d.url, loadOptions());
        // Device 0 makes the account; device 1 signs in once it exists.
        for (int attempt = 0; attempt < 200 && Clock::now() < end; ++attempt) {
            auto t0 = Clock::now();
            auto t = d.side == 0 ? svc->auth.createUserWithEmailAndPassword(d.email, "load-pass")
                                 : svc->auth.signInWithEmailAndPassword(d.email, "load-pass");
            if (waitFor(*svc, t, end)) {
                stats.add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                d.uid = t.result().userId;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ++ready;
        if (d.uid.empty()) return;
        std::string gems = "player_gems_timestamp_key2/" + d.uid;
        std::string partnerKey = "value" + std::to_string(1 - d.side);
        auto listen = [&] {
            svc->db.subscribeChildren(gems, [&d, partnerKey](const plat::ChildEvent& e) {
                if (e.error || e.snapshot.key() != partnerKey) return;
                ++d.heardPartner;
                d.lastPartnerSeq = std::max(d.lastPartnerSeq, seqOf(e.snapshot.value()));
            });
        };
        listen();
        while (!go && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int n = 0; n < s.writes && Clock::now() < end; ++n) {
            std::string path, value = "{\"gems\":" + std::to_string(1000 - n) + "}#" + std::to_string(n);
            plat::Task<void> t;
            if (d.side == 0 && n % 3 == 1) {
                path = "player_progress/" + d.uid;
                t = svc->db.setValue(path, "crowns#" + std::to_string(n));
            } else if (d.side == 1 && n % 3 == 1) {
                path = gems + "/timestamp";
                t = svc->db.setServerTimestamp(path);
            } else {
                path = gems + "/value" + std::to_string(d.side);
                t = svc->db.setValue(path, value);
            }
            auto t0 = Clock::now();
            if (waitFor(*svc, t, end)) {
                stats.add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (path.find("/timestamp") == std::string::npos) d.acked[path] = n;
                if (path.find("/value") != std::string::npos) d.lastGemAck = n;
            } else {
                ++stats.failed;
                int code = t.error().code;
                if (stats.failed < 5) std::fprintf(stderr, "cloud_load: a write failed (%d: %s)\n", code, t.error().message.c_str());
                if ((code == plat::DatabaseErrorUnavailable || code == plat::DatabaseErrorWriteFailed) && urls.size() > 1 &&
                    s.kill) {
                    // This server is gone: carry on through the other one,
                    // with the sign-in kept in the data folder.
                    d.url = d.url == urls[0] ? urls[1] : urls[0];
                    svc.reset();
                    svc = std::make_unique<Player>(d.data, d.url, loadOptions());
                    listen();
                    ++stats.switched;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            ++progress;
        }
        // Hear the partner's last writes.
        auto settle = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < settle && Clock::now() < end) {
            svc->engine.step();
            int want = partner.lastGemAck;
            if (want >= 0 && d.lastPartnerSeq >= want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < s.players; ++i) {
        Device& d = *devices[static_cast<size_t>(i)];
        Device& p = *devices[static_cast<size_t>(i ^ 1)];
        threads.emplace_back([&, i] {
            // The second device waits a moment for the first to make the account.
            if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            player(d, p);
        });
    }
    while (ready < s.players && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double signInSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    size_t signIns;
    {
        std::lock_guard<std::mutex> l(stats.mu);
        signIns = stats.latencyMs.size();
        stats.latencyMs.clear();
    }
    auto writeStart = Clock::now();
    go = true;
    // The faults come from this thread: the servers die with the thread
    // that started them.
    while (progress < total / 2 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (s.kill) {
        std::fprintf(stderr, "cloud_load: killing %s\n", urls[0].c_str());
        cloud().killServer(urls[0]);
    }
    if (s.pgRestart) {
        std::fprintf(stderr, "cloud_load: restarting PostgreSQL\n");
        cloud().stopPostgres();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string w;
        if (!cloud().startPostgres(w)) std::fprintf(stderr, "cloud_load: %s\n", w.c_str());
    }
    for (auto& t : threads) t.join();
    double writeSeconds = std::chrono::duration<double>(Clock::now() - writeStart).count();

    // Every acknowledged write is in the database (or a later one is).
    int lost = 0, checked = 0, deaf = 0;
    pqxx::connection c(cloud().url());
    pqxx::nontransaction tx(c);
    for (auto& d : devices) {
        for (auto& [path, seq] : d->acked) {
            auto r = tx.exec_params("SELECT value FROM nodes WHERE path = $1", path);
            ++checked;
            if (r.empty() || seqOf(r[0][0].as<std::string>()) < seq) {
                ++lost;
                std::fprintf(stderr, "cloud_load: lost %s #%d\n", path.c_str(), seq);
            }
        }
        if (d->heardPartner == 0) ++deaf;
    }
    std::vector<double> lat;
    {
        std::lock_guard<std::mutex> l(stats.mu);
        lat = stats.latencyMs;
    }
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, static_cast<size_t>(p * lat.size()))]; };
    std::printf("servers %d, devices %d, writes %zu in %.2f s: %.0f requests/s, p50 %.1f ms, p99 %.1f ms; "
                "sign-ins %zu in %.2f s; failed %d, switched %d; checked %d nodes, lost %d; devices that heard nothing %d\n",
                s.servers, s.players, lat.size(), writeSeconds, lat.size() / std::max(writeSeconds, 1e-9), pct(0.5), pct(0.99),
                signIns, signInSeconds, stats.failed.load(), stats.switched.load(), checked, lost, deaf);
    bool ok = lost == 0 && deaf == 0 && !lat.empty() && (s.kill || s.pgRestart || stats.failed == 0);
    return ok ? 0 : 1;
}
