#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat {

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
    // Reads of our own files: regular files only (a FIFO or a device named
    // like a save file must not hang or flood the reader) of at most
    // maxBytes; anything else is nullopt.
    static constexpr size_t kMaxReadBytes = 64u << 20;
    static std::optional<std::vector<uint8_t>> readBytes(const std::string& path, size_t maxBytes = kMaxReadBytes);
    static std::optional<std::string> readText(const std::string& path, size_t maxBytes = kMaxReadBytes);
    // Removes "<name>.tmp<pid>" files in dir whose writing process is gone;
    // returns how many went.
    static int removeStaleTemporaries(const std::string& dir);
    static bool appendText(const std::string& path, const std::string& text);
    static bool exists(const std::string& path);
    static bool remove(const std::string& path);
    static bool ensureDir(const std::string& path);
    // $XDG_DATA_HOME/<app>, or ~/.local/share/<app>.
    static std::string defaultDataDir(const std::string& app);

private:
    std::string dataDir_;
};

} // namespace plat
