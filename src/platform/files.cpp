#include "platform/files.h"

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/log.h"
#include "platform/text.h"

namespace plat {
namespace fs = std::filesystem;

int FileLayer::open(const char* path, int flags, int mode) { return ::open(path, flags, static_cast<mode_t>(mode)); }
ssize_t FileLayer::write(int fd, const void* data, size_t n) { return ::write(fd, data, n); }
int FileLayer::sync(int fd, bool dataOnly) { return dataOnly ? ::fdatasync(fd) : ::fsync(fd); }
int FileLayer::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileLayer::admitWrite(const std::string&, size_t) { return 0; }
int FileLayer::admitSync(const std::string&) { return 0; }

namespace {
FileLayer systemLayer;
std::atomic<FileLayer*> currentLayer{&systemLayer};
} // namespace

FileLayer& FileLayer::current() { return *currentLayer.load(std::memory_order_acquire); }

FileLayer* FileLayer::use(FileLayer* layer) {
    FileLayer* previous = currentLayer.exchange(layer ? layer : &systemLayer, std::memory_order_acq_rel);
    return previous == &systemLayer ? nullptr : previous;
}

Files::Files(std::string dataDir) : dataDir_(std::move(dataDir)) {
    ensureDir(dataDir_);
    removeStaleTemporaries(dataDir_);
}

int Files::removeStaleTemporaries(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        size_t at = name.rfind(".tmp");
        if (at == std::string::npos || at == 0) continue;
        auto pid = parseNumber<int64_t>(std::string_view(name).substr(at + 4), 1, INT32_MAX);
        if (!pid || name.substr(at + 4).front() == '+') continue;
        // Another running process may be writing it right now.
        bool alive = *pid != ::getpid() && (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM);
        if (alive || !it->is_regular_file(ec)) continue;
        if (fs::remove(it->path(), ec)) {
            ++removed;
            Log::write("removed an interrupted write's temporary file: " + it->path().string());
        }
    }
    return removed;
}

std::string Files::path(const std::string& name) const {
    if (!name.empty() && name[0] == '/') return dataDir_ + name;
    return dataDir_ + "/" + name;
}

bool Files::writeAtomic(const std::string& path, const std::vector<uint8_t>& bytes, int mode) {
    return writeAtomic(path, std::span<const uint8_t>(bytes), Sync::Full, mode);
}

namespace {
// Closes descriptors on a thread of its own. The last descriptor of a
// replaced file frees its blocks, and on a disk mounted with discard that
// waits for the device; an action's save need not wait for it.
class Closer {
public:
    static constexpr size_t kMaxPending = 16;
    static Closer& get() {
        static Closer* c = new Closer; // never destroyed: its thread may outlive exit's destructors
        return *c;
    }
    void close(int fd) {
        if (!forked_.load(std::memory_order_relaxed)) {
            std::unique_lock lock(m_);
            if (!started_) {
                try {
                    std::thread([this] { run(); }).detach();
                    started_ = true;
                } catch (const std::system_error&) {
                }
            }
            // A closer that falls behind (a stalled disk) is not left to
            // gather descriptors without bound.
            if (started_ && fds_.size() < kMaxPending) {
                fds_.push_back(fd);
                lock.unlock();
                cv_.notify_one();
                return;
            }
        }
        ::close(fd);
    }

private:
    Closer() {
        // A forked child has no closer thread (and maybe a lock held by
        // it): it closes for itself.
        ::pthread_atfork(nullptr, nullptr, [] { get().forked_.store(true, std::memory_order_relaxed); });
    }
    void run() {
        std::vector<int> batch;
        for (;;) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return !fds_.empty(); });
                batch.swap(fds_);
            }
            for (int fd : batch) ::close(fd);
            batch.clear();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int> fds_;
    bool started_ = false;
    std::atomic<bool> forked_{false};
};

// The file each DataBeforeRename replacement of this thread wrote last, still
// open: replacing it again leaves its blocks to the closer.
struct KeptFile {
    std::string path;
    int fd = -1;
};
struct KeptFiles {
    std::vector<KeptFile> files;
    ~KeptFiles() {
        for (const KeptFile& k : files) ::close(k.fd);
    }
};
thread_local KeptFiles kept;

// Hands the old version's descriptor to the closer (after its name went).
void releaseKept(const std::string& path) {
    auto& files = kept.files;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it->path == path) {
            Closer::get().close(it->fd);
            files.erase(it);
            return;
        }
}
} // namespace

namespace {
thread_local std::string lastError_;

bool fail(const std::string& why) {
    lastError_ = why;
    return false;
}
bool failErrno(const std::string& what, int err) {
    return fail(what + ": " + std::strerror(err));
}
} // namespace

const std::string& Files::lastError() { return lastError_; }

std::string Files::notRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISDIR(st.st_mode)) return "a folder";
    return "not a regular file";
}

bool Files::writeAtomic(const std::string& path, std::span<const uint8_t> bytes, Sync sync, int mode) {
    // The rename below would replace whatever stands at the path, a device
    // node included: only a regular file (or nothing) is replaced.
    if (std::string what = notRegular(path); !what.empty())
        return fail(path + " is " + what + ", not a regular file; left alone");
    FileLayer& io = FileLayer::current();
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    // A new file of our own: a leftover would keep its own permissions, so
    // it goes first (only when there is one).
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = io.open(tmp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(tmp.c_str());
        fd = io.open(tmp.c_str(), flags, mode);
    }
    if (fd < 0) return failErrno("cannot create " + tmp, errno);
    auto abandon = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failErrno(what, err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = io.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return abandon("cannot write " + path);
        done += static_cast<size_t>(n);
    }
    if (io.sync(fd, sync == Sync::DataBeforeRename) != 0) return abandon("cannot sync " + path);
    if (sync == Sync::DataBeforeRename) {
        // The new version stays open until it is replaced in turn; the old
        // one (kept open by the last write) goes to the closer once renamed over.
        if (io.rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot replace " + path);
        releaseKept(path);
        kept.files.push_back({path, fd});
        return true;
    }
    ::close(fd);
    if (io.rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return failErrno("cannot replace " + path, err);
    }
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) { io.sync(dfd, false); ::close(dfd); }
    return true;
}

std::string Files::setAside(const std::string& path) {
    std::string aside = path + ".corrupt";
    for (int n = 1; exists(aside) && n < 10000; ++n) aside = path + ".corrupt." + std::to_string(n);
    // link + unlink rather than rename: a name that appeared meanwhile is
    // never replaced.
    if (::link(path.c_str(), aside.c_str()) == 0) ::unlink(path.c_str());
    else if (errno == EEXIST || ::rename(path.c_str(), aside.c_str()) != 0) return ""; // no links on this disk: rename
    releaseKept(path);
    return aside;
}

bool Files::writeAtomic(const std::string& path, const std::string& text, int mode) {
    return writeAtomic(path, std::vector<uint8_t>(text.begin(), text.end()), mode);
}

std::optional<std::vector<uint8_t>> Files::readBytes(const std::string& path, size_t maxBytes) {
    // Non-blocking open: a FIFO without a writer would otherwise wait here.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<size_t>(n) > maxBytes) {
            // An error, or a file that grew past the cap while being read.
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> Files::readText(const std::string& path, size_t maxBytes) {
    auto b = readBytes(path, maxBytes);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

bool Files::appendText(const std::string& path, const std::string& text) {
    // Non-blocking open and a look before writing: a FIFO named like the file
    // must not hang the game, nor a device take its lines.
    FileLayer& io = FileLayer::current();
    int fd = io.open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return failErrno("cannot open " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + " is not a regular file; left alone");
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = io.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            return failErrno("cannot write " + path, err);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

bool Files::exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::remove(const std::string& path) {
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    if (removed) releaseKept(path);
    return removed;
}

bool Files::ensureDir(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

bool Files::ensurePrivateDir(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::path p(path);
    if (p.has_parent_path() && !p.parent_path().empty()) fs::create_directories(p.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(path, ec);
}

std::string Files::defaultDataDir(const std::string& app) {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/" + app;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/" + app;
    return "./" + app + "-data";
}

} // namespace plat
