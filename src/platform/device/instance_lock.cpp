/*
 * Takes a non-blocking exclusive flock on a file in the data folder and keeps its descriptor open
 * for as long as the lock is held; Acquire drops an earlier lock first.
 */
#include "platform/device/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace eng {

DataFolderLock::~DataFolderLock() { Release(); }

void DataFolderLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    fd_ = -1;
}

DataFolderLock::Result DataFolderLock::Acquire(const std::string& folder, std::string& error) {
    Release();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string file = (std::filesystem::path(folder) / kFileName).string();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make the lock file " + file + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
    int rc;
    // Tried again when a signal interrupts it; LOCK_NB makes a lock held elsewhere fail at once.
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Kept before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::Held;
        error = "cannot lock " + file + ": " + std::strerror(e);
        return Result::Unavailable;
    }
    fd_ = fd;
    return Result::Locked;
}

}  // namespace eng
