#include "platform/backend/desktop/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace eng::desktop {
namespace {

// Standard error is the process's: the window and the sound device look for
// theirs on two threads at once, so it stays quiet from the first hold to the last.
std::mutex gMutex;
int gHolders = 0;
int gSaved = -1;

}  // namespace

QuietStderr::QuietStderr() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolders++ > 0) return;
    std::fflush(stderr);
    gSaved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (gSaved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (--gHolders > 0) return;
    std::fflush(stderr);
    if (gSaved >= 0) {
        dup2(gSaved, 2);
        close(gSaved);
        gSaved = -1;
    }
}

}  // namespace eng::desktop
