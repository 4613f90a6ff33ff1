// One running game per data folder. Two instances on one folder would each read
// the saved values, change them and write them back, losing each other's
// changes. The lock is an flock on a file in the folder: the system lets go of
// it when the process ends, however it ends, so a killed game never leaves a
// stale lock behind.
#pragma once

#include <string>

namespace eng {

class DataFolderLock {
public:
    enum class Result {
        Locked,       // ours for as long as this object lives
        Held,         // another running process has it
        Unavailable,  // no lock file could be made (a read-only folder): run on without one
    };
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Makes the folder if needed. `error` says why on Unavailable.
    Result Acquire(const std::string& folder, std::string& error);
    void Release();

    static constexpr const char* kFileName = "tennis.lock";

private:
    int fd_ = -1;
};

}  // namespace eng
