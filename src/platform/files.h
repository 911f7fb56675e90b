#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

// The system calls behind every write of Files (and of the settings store's
// database), replaceable so that a test can make any write, sync or rename
// fail part-way, as a full disk or a pulled cable would. Calls answer as the
// system calls do: -1 (or fewer bytes) with errno set.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    virtual int open(const char* path, int flags, int mode);
    virtual ssize_t write(int fd, const void* data, size_t n);
    // dataOnly: fdatasync.
    virtual int sync(int fd, bool dataOnly);
    virtual int rename(const char* from, const char* to);
    // A write or sync that another library makes itself (SQLite writes the
    // settings store): 0 to let it happen, or the errno it fails with.
    virtual int admitWrite(const std::string& path, size_t n);
    virtual int admitSync(const std::string& path);

    // The layer in use (the system's unless a test replaced it).
    static FileLayer& current();
    // Replaces the layer until the returned one is put back; nullptr: the system's.
    static FileLayer* use(FileLayer* layer);
};

// The application's data folder and file helpers. Every file the game
// rewrites goes through writeAtomic, so a crash leaves the previous version.
class Files {
public:
    // Creates the folder and removes temporaries that interrupted atomic
    // writes of earlier runs left there.
    explicit Files(std::string dataDir);

    const std::string& dataDir() const { return dataDir_; }
    // dataDir + name; name as the game writes it ("/gameState.dat").
    std::string path(const std::string& name) const;

    // `mode`: the new file's permission bits (0600 for a file with secrets).
    static bool writeAtomic(const std::string& path, const std::vector<uint8_t>& bytes, int mode = 0644);
    static bool writeAtomic(const std::string& path, const std::string& text, int mode = 0644);
    // How long a replacement waits for the disk. Full: the new file's data,
    // then the rename itself. DataBeforeRename: only the new file's data, so
    // after a power cut the name holds the previous or the new complete file;
    // for a file rewritten after every action whose reader takes either.
    enum class Sync { Full, DataBeforeRename };
    static bool writeAtomic(const std::string& path, std::span<const uint8_t> bytes, Sync sync, int mode = 0644);
    // Why this thread's last failed write failed, for the message that
    // reports it ("no space left on device", "... is a character device, not
    // a regular file"). A target that exists and is not a regular file (a
    // device, a FIFO, a socket, a folder) is never replaced or written.
    static const std::string& lastError();
    // Empty when path is missing or a regular file (or a link to one), else
    // what it is ("a FIFO") for a message.
    static std::string notRegular(const std::string& path);
    // A damaged file of ours goes to the first free "<path>.corrupt",
    // "<path>.corrupt.1", ...; it is never deleted. Returns the new name,
    // empty when it could not be moved (then it is left in place).
    static std::string setAside(const std::string& path);
    // Reads of our own files: regular files only (a FIFO or a device named
    // like a save file must not hang or flood the reader) of at most
    // maxBytes; anything else is nullopt.
    static constexpr size_t kMaxReadBytes = 64u << 20;
    static std::optional<std::vector<uint8_t>> readBytes(const std::string& path, size_t maxBytes = kMaxReadBytes);
    static std::optional<std::string> readText(const std::string& path, size_t maxBytes = kMaxReadBytes);
    // Removes "<name>.tmp<pid>" files in dir whose writing process is gone;
    // returns how many went.
    static int removeStaleTemporaries(const std::string& dir);
    // Appends to a regular file (made when missing); false for anything else.
    static bool appendText(const std::string& path, const std::string& text);
    static bool exists(const std::string& path);
    static bool remove(const std::string& path);
    static bool ensureDir(const std::string& path);
    // The same for a folder of secrets (the embedded cloud's): made owner-only
    // (0700) by whichever service makes it first; an existing one is left as it is.
    static bool ensurePrivateDir(const std::string& path);
    // $XDG_DATA_HOME/<app>, or ~/.local/share/<app>.
    static std::string defaultDataDir(const std::string& app);

private:
    std::string dataDir_;
};

} // namespace plat
