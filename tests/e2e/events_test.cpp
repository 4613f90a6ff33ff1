// The game's own record in the event stream: a scripted headless run (no
// autoplay) writes the serve, each stroke and the point as they happen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/text.h"

using namespace testing_support;

namespace {

// A swipe up from (x, 300) starting on `frame`, drifting `dx` to the side.
std::string Swipe(int frame, int dx) {
    std::string s = "{\"frame\": " + std::to_string(frame) + ", \"down\": [540, 300]}\n";
    for (int i = 1; i <= 3; ++i)
        s += "{\"frame\": " + std::to_string(frame + i) + ", \"move\": [" + std::to_string(540 + dx * i / 3) + ", " +
             std::to_string(300 + 60 * i) + "]}\n";
    return s + "{\"frame\": " + std::to_string(frame + 5) + ", \"up\": [" + std::to_string(540 + dx) + ", 480]}\n";
}

}  // namespace

TEST(GameEvents, ScriptedServeAndReturnWriteServeStrokesAndThePoint) {
    TempDir dir;
    // The serve, the opponent's return, ours wide to its left, which it runs to and
    // returns, and ours across the court, which it cannot reach.
    const std::string input = dir.Write("rally.jsonl", Swipe(60, 0) + Swipe(177, -300) + Swipe(268, 300));
    const std::string events = (dir.path() / "e.jsonl").string();
    RunResult r = Tennis("--headless --scene Match --quiet --seed 1 --seconds 7 --input " + input + " --events " +
                         events + " --data-dir " + dir.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string stream = Slurp(events);

    auto serves = EventLines(stream, "serve"), strokes = EventLines(stream, "stroke"),
         points = EventLines(stream, "point");
    ASSERT_EQ(serves.size(), 1u) << stream;
    EXPECT_TRUE(Has(serves[0], R"("match":1,"point":1,"server":"player")")) << serves[0];
    ASSERT_EQ(strokes.size(), 5u) << stream;
    const char* who[] = {"player", "opponent", "player", "opponent", "player"};
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_TRUE(Has(strokes[i], std::string(R"("who":")") + who[i] + R"(","stroke":)" + std::to_string(i + 1)))
            << strokes[i];
        EXPECT_TRUE(Has(strokes[i], R"("x":)") && Has(strokes[i], R"("z":)")) << strokes[i];
    }
    ASSERT_EQ(points.size(), 1u) << stream;
    EXPECT_TRUE(Has(points[0], R"("point":1,"match":1,"server":"player","strokes":5,"end":"opponent miss",)"
                               R"("striker":"player","winner":"player","player":1,"opponent":0,"bonus":false})"))
        << points[0];
    // In the order they happened.
    EXPECT_LT(stream.find(serves[0]), stream.find(strokes[0]) + 1);
    EXPECT_LT(stream.find(strokes.back()), stream.find(points[0]));
}
