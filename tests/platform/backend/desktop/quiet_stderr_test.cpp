// Standard error held back while libraries look for their devices: holds on two
// threads that overlap keep it quiet until the last ends, then it is as it was.
#include "platform/backend/desktop/quiet_stderr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/scene_context.h"

using eng::desktop::QuietStderr;

TEST(QuietStderrTest, OverlappingHoldsOnTwoThreadsKeepItQuietUntilTheLastEnds) {
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "stderr.txt").string();
    std::fflush(stderr);
    const int real = dup(2);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(real, 0);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    auto say = [](const char* s) {
        ASSERT_EQ(write(2, s, std::char_traits<char>::length(s)),
                  static_cast<ssize_t>(std::char_traits<char>::length(s)));
    };
    say("before ");
    {
        std::optional<QuietStderr> first;
        first.emplace();
        say("held ");
        // The other thread's hold starts inside this one and outlasts it.
        std::optional<QuietStderr> second;
        std::thread([&] { second.emplace(); }).join();
        first.reset();
        say("still held ");
        std::thread([&] { second.reset(); }).join();
    }
    say("after");
    std::fflush(stderr);
    dup2(real, 2);
    close(real);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "before after");
}
