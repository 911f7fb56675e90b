#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace fs = std::filesystem;

Files::Files(std::string dataDir) : dataDir_(std::move(dataDir)) { ensureDir(dataDir_); }

std::string Files::path(const std::string& name) const {
    if (!name.empty() && name[0] == '/') return dataDir_ + name;
    return dataDir_ + "/" + name;
}

bool Files::writeAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeAtomic(path, std::span<const uint8_t>(bytes), Sync::Full);
}

bool Files::writeAtomic(const std::string& path, std::span<const uint8_t> bytes, Sync sync) {
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) { ::close(fd); ::unlink(tmp.c_str()); return false; }
        done += static_cast<size_t>(n);
    }
    int synced = sync == Sync::Full ? ::fsync(fd) : ::fdatasync(fd);
    if (synced != 0) { ::close(fd); ::unlink(tmp.c_str()); return false; }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) { ::unlink(tmp.c_str()); return false; }
    if (sync == Sync::DataBeforeRename) return true;
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) { ::fsync(dfd); ::close(dfd); }
    return true;
}

bool Files::writeAtomic(const std::string& path, const std::string& text) {
    return writeAtomic(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<std::vector<uint8_t>> Files::readBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return out;
}

std::optional<std::string> Files::readText(const std::string& path) {
    auto b = readBytes(path);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

bool Files::appendText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fflush(f) == 0) && ok;
    std::fclose(f);
    return ok;
}

bool Files::exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::remove(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

bool Files::ensureDir(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

std::string Files::defaultDataDir(const std::string& app) {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/" + app;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/" + app;
    return "./" + app + "-data";
}

} // namespace plat
