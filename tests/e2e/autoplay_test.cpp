// The simulated player, as a user runs it: `tennis --headless --autoplay`. What it
// played is read back from the event stream only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::RunResult;
using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

// The value of "key" in one JSON line of the event stream: a string's contents or a number's digits.
std::string Field(const std::string& line, const std::string& key) {
    std::string tag = "\"" + key + "\":";
    auto at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (at < line.size() && line[at] == '"') {
        auto end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    auto end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

struct Point {
    int point = 0, match = 0, strokes = 0, player = 0, opponent = 0;
    bool bonus = false;
    std::string server, end, striker, winner, line;
};

std::vector<Point> Points(const std::string& file, std::vector<std::string>* matches = nullptr) {
    std::ifstream in(file);
    std::vector<Point> out;
    std::string line;
    while (std::getline(in, line)) {
        std::string type = Field(line, "type");
        if (type == "match" && matches) matches->push_back(line);
        if (type != "point") continue;
        Point p;
        p.point = std::stoi(Field(line, "point"));
        p.match = std::stoi(Field(line, "match"));
        p.strokes = std::stoi(Field(line, "strokes"));
        p.player = std::stoi(Field(line, "player"));
        p.opponent = std::stoi(Field(line, "opponent"));
        p.server = Field(line, "server");
        p.end = Field(line, "end");
        p.striker = Field(line, "striker");
        p.bonus = Field(line, "bonus") == "true";
        p.winner = Field(line, "winner");
        p.line = line;
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(Autoplay, SeededRunOfTwoHundredPointsPlaysLikeTennisAndRepeats) {
    TempDir dir;
    auto run = [&](const std::string& name) {
        std::string data = (dir.path() / name).string();
        return Tennis("--headless --autoplay --quiet --seed 7 --points 200 --events " + data + ".jsonl --data-dir " +
                      data);
    };
    // The two runs of the same seed go side by side.
    auto first = std::async(std::launch::async, run, "a");
    auto second = std::async(std::launch::async, run, "b");
    RunResult a = first.get(), b = second.get();
    ASSERT_EQ(a.code, 0) << a.out.substr(0, 2000);
    ASSERT_EQ(b.code, 0) << b.out.substr(0, 2000);

    std::vector<Point> points = Points((dir.path() / "a.jsonl").string());
    ASSERT_EQ(points.size(), 200u);
    std::map<std::string, int> ends, winners;
    int longRallies = 0, bonusPoints = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        EXPECT_EQ(p.point, static_cast<int>(i) + 1);
        ++ends[p.end];
        ++winners[p.winner];
        longRallies += p.strokes >= 4;
        EXPECT_GE(p.strokes, 1);
        EXPECT_TRUE(p.server == "player" || p.server == "opponent") << p.line;
        // The score moves by one point to the winner, and starts over with each match.
        bool newMatch = i == 0 || points[i - 1].match != p.match;
        int player0 = newMatch ? 0 : points[i - 1].player, opponent0 = newMatch ? 0 : points[i - 1].opponent;
        EXPECT_EQ(p.player, player0 + (p.winner == "player")) << p.line;
        EXPECT_EQ(p.opponent, opponent0 + (p.winner == "opponent")) << p.line;
        // A new match only once the last one was won (a fire ball landing late may add to
        // it); a bonus level, after a won tournament, ends at its first point or its hits.
        if (newMatch && i > 0 && !points[i - 1].bonus) {
            EXPECT_GE(std::max(points[i - 1].player, points[i - 1].opponent), 3) << p.line;
        }
        if (!newMatch) {
            EXPECT_EQ(p.bonus, points[i - 1].bonus) << p.line;
        }
        bonusPoints += p.bonus;
        // Who can end a point which way: the last striker, and who wins by it.
        static const std::map<std::string, std::pair<std::string, std::string>> rules = {
            {"opponent miss", {"player", "player"}},
            {"fire ball", {"player", "player"}},
            {"out", {"player", "opponent"}},
            {"player miss", {"opponent", "opponent"}},
        };
        if (auto it = rules.find(p.end); it != rules.end()) {
            EXPECT_EQ(p.striker, it->second.first) << p.line;
            EXPECT_EQ(p.winner, it->second.second) << p.line;
        } else {
            EXPECT_EQ(p.end, "net");
            EXPECT_NE(p.winner, p.striker) << p.line;  // the net goes against the striker
        }
    }
    EXPECT_GT(longRallies, 0);
    EXPECT_GT(bonusPoints, 0);  // tournaments were won on the way
    EXPECT_GT(winners["player"], 0);
    EXPECT_GT(winners["opponent"], 0);
    for (const char* end : {"opponent miss", "net", "out", "player miss", "fire ball"}) EXPECT_GT(ends[end], 0) << end;
    EXPECT_EQ(ends.size(), 5u);  // and no other way

    // The same seed plays the same points, stroke for stroke and frame for frame.
    std::vector<Point> again = Points((dir.path() / "b.jsonl").string());
    ASSERT_EQ(again.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(again[i].line, points[i].line);
    EXPECT_NE(a.out.find("point 200: "), std::string::npos);
    EXPECT_NE(a.out.find("autoplay: 200 points in "), std::string::npos) << a.out.substr(a.out.size() - 300);
}

TEST(Autoplay, WithoutPointsItPlaysOneMatchAndEndsOnTheFinalScore) {
    TempDir dir;
    std::string events = (dir.path() / "e.jsonl").string();
    RunResult r =
        Tennis("--headless --autoplay --quiet --seed 3 --events " + events + " --data-dir " + dir.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> matches;
    std::vector<Point> points = Points(events, &matches);
    ASSERT_EQ(matches.size(), 1u);
    ASSERT_GE(points.size(), 3u);
    ASSERT_LE(points.size(), 5u);
    const Point& last = points.back();
    EXPECT_EQ(std::max(last.player, last.opponent), 3);
    std::string score = std::to_string(last.player) + " - " + std::to_string(last.opponent);
    EXPECT_EQ(Field(matches[0], "score"), score);
    EXPECT_EQ(Field(matches[0], "won"), last.player == 3 ? "true" : "false");
    std::string said = std::string("match 1: ") + (last.player == 3 ? "player" : "opponent") + " wins " + score;
    EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    // Every point printed, then the summary.
    std::istringstream lines(r.out);
    std::string line;
    int printed = 0;
    while (std::getline(lines, line)) printed += line.rfind("point ", 0) == 0;
    EXPECT_EQ(printed, static_cast<int>(points.size()));
}

TEST(Autoplay, SceneWithoutAMatchIsNotWaitedOnForEver) {
    TempDir dir;
    const std::string data = " --data-dir " + dir.path().string();
    RunResult r = Tennis("--headless --autoplay --scene 'Player shop'" + data);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("autoplay: no match to play in scene \"Player shop\""), std::string::npos) << r.out;
}

// Three won matches from a fresh data folder: the results scene steps the tournament
// on each time, the cup screen's bonus button opens the bonus level, and that goes
// back to the first scene of the build.
TEST(Autoplay, WinsATournamentPlaysTheBonusLevelAndGoesBackToTheStart) {
    TempDir dir;
    const std::string events = (dir.path() / "e.jsonl").string();
    RunResult r = Tennis("--headless --autoplay --skill 1 --seed 1 --points 18 --quiet --events " + events +
                         " --data-dir " + dir.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(events);
    std::vector<std::string> results, scenes;
    std::string line;
    std::size_t bonusAt = 0, bootAfterBonus = 0, n = 0, thirdAt = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string type = Field(line, "type");
        if (type == "results") {
            results.push_back(line);
            if (results.size() == 3) thirdAt = n;
        }
        if (type == "scene") {
            if (Field(line, "name") == "Bonus" && !bonusAt) bonusAt = n;
            if (Field(line, "index") == "0" && bonusAt && !bootAfterBonus) bootAfterBonus = n;
        }
    }
    ASSERT_GE(results.size(), 3u) << Slurp(events).substr(0, 3000);
    const struct {
        const char* tournament;
        const char* round;
        const char* look;
    } after[] = {{"0", "1", "1"}, {"0", "2", "2"}, {"1", "0", "3"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(results[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Field(results[static_cast<std::size_t>(i)], "won"), "true");
        EXPECT_EQ(Field(results[static_cast<std::size_t>(i)], "Tournament"), after[i].tournament);
        EXPECT_EQ(Field(results[static_cast<std::size_t>(i)], "Tournament Match Number"), after[i].round);
        EXPECT_EQ(Field(results[static_cast<std::size_t>(i)], "Match"), after[i].look);
    }
    ASSERT_GT(bonusAt, thirdAt);  // the cup screen, then its bonus button
    EXPECT_GT(bootAfterBonus, bonusAt);
}

// Past midnight a boot asks once whether to review the game, and the question
// covers whatever scene is up: the simulated player answers it through its No
// button and plays on. It used to tap the cup screen's bonus button under the
// question for ever.
TEST(Autoplay, AnswersTheReviewQuestionThatANewDayBringsAndPlaysOn) {
    TempDir dir;
    const std::string events = (dir.path() / "e.jsonl").string();
    RunResult r = Tennis("--headless --autoplay --skill 0.95 --seed 2 --points 60 --now 2026-12-23T23:59:00Z --quiet --events " +
                         events + " --data-dir " + dir.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(events);
    std::string line;
    std::size_t n = 0, askedAt = 0, bonusAfter = 0;
    int points = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string type = Field(line, "type");
        points += type == "point";
        if (!askedAt && type == "pref" && line.find("review::t") != std::string::npos) askedAt = n;
        if (askedAt && !bonusAfter && type == "scene" && Field(line, "name") == "Bonus") bonusAfter = n;
    }
    EXPECT_EQ(points, 60);
    ASSERT_GT(askedAt, 0u) << "the review question was never asked";
    EXPECT_GT(bonusAfter, askedAt) << "no bonus level after the question: the cup screen was not tapped on";
}

// At a low frame rate the match still plays to its end: the seeds and rates that
// used to stall with "no point for 300 s".
TEST(Autoplay, MatchPlaysToItsEndAtTenFramesASecondAndAbove) {
    struct Case {
        const char* fps;
        int seed;
    } cases[] = {{"10", 1}, {"10", 3}, {"12", 2}, {"12", 3}, {"15", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, seed " << c.seed);
        TempDir dir;
        std::string events = (dir.path() / "e.jsonl").string();
        RunResult r = Tennis(std::string("--headless --autoplay --quiet --fps ") + c.fps + " --seed " +
                             std::to_string(c.seed) + " --events " + events + " --data-dir " + dir.path().string());
        EXPECT_EQ(r.code, 0) << r.out;
        std::vector<std::string> matches;
        std::vector<Point> points = Points(events, &matches);
        ASSERT_EQ(matches.size(), 1u) << r.out;
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(std::max(points.back().player, points.back().opponent), 3);
    }
}
