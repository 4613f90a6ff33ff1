/*
 * Checks an address, records it as an event and, when launching is on, hands it to xdg-open in a
 * child process. The event comes before the launch, so it is written even if the launch then
 * fails. Started children stay in children_ until Reap collects them, at the next launch or on
 * destruction.
 */
#include "platform/device/url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/current.h"
#include "platform/base/events.h"
#include "platform/base/log.h"

extern char** environ;

namespace eng {

bool IsWebUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://"))
        rest = url.substr(8);
    else if (url.starts_with("http://"))
        rest = url.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/') return false;
    // As unsigned char, bytes from 0x80 up are not negative and so pass the control character
    // test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

UrlOpener::~UrlOpener() { Reap(); }

void UrlOpener::Reap() {
    // xdg-open hands the page to the browser and exits; collect it without waiting.
    for (std::size_t i = 0; i < children_.size();) {
        int status = 0;
        // Zero means the child still runs. Otherwise the last entry takes this place, and i stays
        // put so that entry is looked at too.
        if (waitpid(children_[i], &status, WNOHANG) != 0) {
            children_[i] = children_.back();
            children_.pop_back();
        } else {
            ++i;
        }
    }
}

bool UrlOpener::Open(std::string_view url) {
    std::string u(url);
    if (!IsWebUrl(u)) {
        Log::Error("not opening \"" + u + "\": only http and https addresses are opened");
        return false;
    }
    Events::Emit("url", {{"url", u}});
    if (!launch_) return true;
    Reap();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard streams go to /dev/null, so it neither reads from nor writes to the
    // game's terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The address is one argument, never read by a shell.
    char prog[] = "xdg-open";
    char* argv[] = {prog, u.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        Log::Error("cannot open " + u + ": xdg-open could not be started");
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace eng
