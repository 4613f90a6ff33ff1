// The soak: 300 autoplayed points in one process, as a long demo runs. Under the
// sanitizer build no report may come, and the heap in use after the last point
// stays within 1 MB of the heap after the first hundred. Long, so it runs only
// with TENNIS_SOAK=1, which scripts/test sets for it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/autoplay.h"
#include "app/register_game.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "support/scene_context.h"

#if defined(__SANITIZE_ADDRESS__)
#define TENNIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TENNIS_ASAN 1
#endif
#endif
#ifdef TENNIS_ASAN
// From the AddressSanitizer runtime (its header does not ship with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// Bytes the program holds on the heap now (what it has asked for and not given back).
long long HeapInUse() {
#ifdef TENNIS_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}
long long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}
}  // namespace

TEST(Soak, ThreeHundredAutoplayedPointsKeepMemoryFlat) {
    if (!std::getenv("TENNIS_SOAK")) GTEST_SKIP() << "a long run; TENNIS_SOAK=1 runs it (scripts/test does)";
    testing_support::TempDir dir;
    eng::Log::SetEcho(false);
    long long heapAt100 = -1, heapAtEnd = -1, rssAt100 = -1, rssAtEnd = -1;
    {
        eng::Engine engine;
        engine.random().Seed(11);
        engine.SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(engine.prefs().Open((dir.path() / "prefs.db").string()));
        app::RegisterAll(engine.registry());
        ASSERT_TRUE(engine.LoadBuildList());
        ASSERT_TRUE(engine.LoadSceneNow(engine.buildList().front())) << engine.lastError();
        eng::HeadlessDriver driver(engine, 60.f);
        app::Autoplay autoplay(engine, {0.7f, 300, false});
        driver.AddSource(&autoplay);
        while (!autoplay.done() && !driver.stopped()) {
            driver.Step();
            if (heapAt100 < 0 && autoplay.pointsPlayed() >= 100) {
                heapAt100 = HeapInUse();
                rssAt100 = ResidentKb();
            }
        }
        heapAtEnd = HeapInUse();
        rssAtEnd = ResidentKb();
        EXPECT_FALSE(engine.failed()) << engine.lastError();
        EXPECT_EQ(autoplay.exitCode(), 0);
        EXPECT_EQ(autoplay.pointsPlayed(), 300);
        EXPECT_GT(autoplay.matchesPlayed(), 10);
    }
    eng::Log::SetEcho(true);
    std::printf("soak: heap in use %lld bytes after point 100, %lld after point 300 (%+lld); resident %lld kB, %lld kB\n",
                heapAt100, heapAtEnd, heapAtEnd - heapAt100, rssAt100, rssAtEnd);
    ASSERT_GE(heapAt100, 0);
    EXPECT_LT(std::llabs(heapAtEnd - heapAt100), 1024 * 1024);
}
