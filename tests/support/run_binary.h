// Runs the built `tennis` binary as a user would, for the end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct RunResult {
    int code = -1;
    std::string out;  // stdout and stderr together
};


inline std::string Slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline RunResult Shell(const std::string& cmd);

inline RunResult Tennis(const std::string& args) { return Shell(std::string(TENNIS_BINARY) + " " + args); }

// Any shell command, its output (stdout and stderr together) and exit code.
inline RunResult Shell(const std::string& cmd) {
    RunResult r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Whether window tests can run here: a virtual X server and what xvfb-run needs.
inline bool HaveXvfb() { return OnPath("xvfb-run") && OnPath("Xvfb") && OnPath("xauth"); }

// The environment of a windowed child. Mesa and SDL keep some memory to the end
// of the process on purpose, so only the child skips leak checks; and no sound
// card, whatever the machine has, so its one warning is always there to count.
inline std::string ChildEnv() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string opts = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    return "env ASAN_OPTIONS='" + opts + "' ALSOFT_DRIVERS=none ";
}

// A virtual X server of this size around a command.
inline std::string Xvfb(int width, int height) {
    return "xvfb-run -a -s '-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24' ";
}

}  // namespace testing_support
