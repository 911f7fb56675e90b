#pragma once
// A file layer that fails like a full disk, a failing disk or a read-only
// folder, part-way through a save: after so many bytes, at the n-th sync or
// rename. Installed for its lifetime.
#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files.h"

class FailingFileLayer : public plat::FileLayer {
public:
    FailingFileLayer() { previous_ = plat::FileLayer::use(this); }
    ~FailingFileLayer() override { plat::FileLayer::use(previous_); }
    FailingFileLayer(const FailingFileLayer&) = delete;
    FailingFileLayer& operator=(const FailingFileLayer&) = delete;

    // Bytes the disk still takes (writes of Files and the settings store
    // together); -1: no limit. A write beyond it is cut short, then ENOSPC.
    int64_t bytesLeft = -1;
    int failSyncAt = -1;   // the n-th sync (from 0) fails with EIO
    int failRenameAt = -1; // the n-th rename fails with EIO
    int openErrno = 0;     // every new file fails so (EROFS: a read-only folder)

    int writes = 0, syncs = 0, renames = 0, refused = 0;

    int open(const char* path, int flags, int mode) override {
        if (openErrno && (flags & (O_WRONLY | O_RDWR))) {
            ++refused;
            errno = openErrno;
            return -1;
        }
        return plat::FileLayer::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t n) override {
        ++writes;
        size_t allowed = take(n);
        if (allowed == 0 && n > 0) {
            ++refused;
            errno = ENOSPC;
            return -1;
        }
        return plat::FileLayer::write(fd, data, allowed);
    }
    int sync(int fd, bool dataOnly) override {
        if (syncs++ == failSyncAt) {
            ++refused;
            errno = EIO;
            return -1;
        }
        return plat::FileLayer::sync(fd, dataOnly);
    }
    int rename(const char* from, const char* to) override {
        if (renames++ == failRenameAt || openErrno) {
            ++refused;
            errno = openErrno ? openErrno : EIO;
            return -1;
        }
        return plat::FileLayer::rename(from, to);
    }
    int admitWrite(const std::string&, size_t n) override {
        ++writes;
        if (openErrno) return ++refused, openErrno;
        if (take(n) < n) return ++refused, ENOSPC; // SQLite writes whole pages
        return 0;
    }
    int admitSync(const std::string&) override {
        if (syncs++ == failSyncAt) return ++refused, EIO;
        return 0;
    }

private:
    size_t take(size_t n) {
        if (bytesLeft < 0) return n;
        size_t allowed = n < static_cast<uint64_t>(bytesLeft) ? n : static_cast<size_t>(bytesLeft);
        bytesLeft -= static_cast<int64_t>(allowed);
        return allowed;
    }
    plat::FileLayer* previous_ = nullptr;
};
