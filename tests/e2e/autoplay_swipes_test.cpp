// The simulated player's swipes: spread as people's are, by skill, and the very
// swipes the balance report's points are made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "platform/base/json_depth.h"
#include "support/match_context.h"

namespace {

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

double Spread(const std::vector<double>& v) {  // standard deviation
    double mean = 0.0, sq = 0.0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    for (double x : v) sq += (x - mean) * (x - mean);
    return std::sqrt(sq / static_cast<double>(v.size()));
}

struct SkillRow {
    float skill;
    double medianLength, lengthRatio;  // p90 / p10
    double angleSpread, meanAngle;
    double medianSeconds, secondsRatio;
    double timingSpread;  // touch-down timing, seconds
    double lateShare;     // returns never seen in time
    double noStrike;      // swipes too short or too slow to strike
};

// 4000 swipes meant at 30 degrees right on a 1920-pixel-high screen, and 4000
// touch-downs for a ball coming at 7 units a second.
SkillRow Measure(float skill) {
    eng::RandomGenerator rng(11);
    std::vector<double> len, ang, sec, timing;
    int late = 0, noStrike = 0;
    const int n = 4000;
    const float drag = 60.f, maxDrag = 0.3f, ballRange = 1.4f, sweet = 0.4f, speed = 7.f;
    for (int i = 0; i < n; ++i) {
        app::SwipeShape s = app::HumanSwipe(rng, skill, 30.f, 1920.f);
        len.push_back(s.length);
        ang.push_back(s.angle);
        sec.push_back(s.seconds);
        noStrike += s.length <= drag || s.seconds * drag / s.length > maxDrag;
        const float depth = app::HumanTouchDepth(rng, skill, ballRange, sweet, speed);
        if (depth <= -10.f)
            ++late;
        else
            timing.push_back((sweet * ballRange - depth) / speed);
    }
    SkillRow r{};
    r.skill = skill;
    r.medianLength = Quantile(len, 0.5);
    r.lengthRatio = Quantile(len, 0.9) / Quantile(len, 0.1);
    r.angleSpread = Spread(ang);
    double mean = 0.0;
    for (double a : ang) mean += a;
    r.meanAngle = mean / n;
    r.medianSeconds = Quantile(sec, 0.5);
    r.secondsRatio = Quantile(sec, 0.9) / Quantile(sec, 0.1);
    r.timingSpread = Spread(timing);
    r.lateShare = static_cast<double>(late) / n;
    r.noStrike = static_cast<double>(noStrike) / n;
    return r;
}

}  // namespace

TEST(AutoplaySwipes, SpreadLikeAPersonsByLengthDirectionPaceAndTiming) {
    std::vector<SkillRow> rows;
    std::printf(
        "skill  length px (median, p90/p10)  angle deg (mean, sd)  seconds (median, p90/p10)  timing sd s  late  no "
        "strike\n");
    for (float skill : {0.3f, 0.6f, 0.9f}) {
        SkillRow r = Measure(skill);
        std::printf(
            "%.1f    %6.0f  %4.2f                  %5.1f  %4.1f            %5.3f  %4.2f              %5.3f       "
            "%4.1f%%  %4.1f%%\n",
            r.skill, r.medianLength, r.lengthRatio, r.meanAngle, r.angleSpread, r.medianSeconds, r.secondsRatio,
            r.timingSpread, 100 * r.lateShare, 100 * r.noStrike);
        rows.push_back(r);
    }
    for (const SkillRow& r : rows) {
        SCOPED_TRACE("skill " + std::to_string(r.skill));
        // A thumb's flick: a tenth of a tall screen or so, over a seventh of a second or so.
        EXPECT_GT(r.medianLength, 120.0);
        EXPECT_LT(r.medianLength, 260.0);
        EXPECT_GT(r.medianSeconds, 0.08);
        EXPECT_LT(r.medianSeconds, 0.3);
        // Never the same swipe twice: lengths, pace and direction all vary.
        EXPECT_GT(r.lengthRatio, 1.5);
        EXPECT_GT(r.secondsRatio, 1.4);
        EXPECT_GT(r.angleSpread, 2.0);
        // On average where it was meant to go.
        EXPECT_NEAR(r.meanAngle, 30.0, 1.5);
        // People's timing is off by tens of milliseconds, a beginner's by more than a tenth of a second.
        EXPECT_GT(r.timingSpread, 0.03);
        EXPECT_LT(r.timingSpread, 0.2);
    }
    // The less skill, the more of everything wanders.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i - 1].lengthRatio, rows[i].lengthRatio);
        EXPECT_GT(rows[i - 1].secondsRatio, rows[i].secondsRatio);
        EXPECT_GT(rows[i - 1].angleSpread, rows[i].angleSpread);
        EXPECT_GT(rows[i - 1].timingSpread, rows[i].timingSpread);
        EXPECT_GT(rows[i - 1].lateShare, rows[i].lateShare);
        EXPECT_GE(rows[i - 1].noStrike, rows[i].noStrike);
    }
    EXPECT_GT(rows.front().angleSpread, 10.0);  // a beginner's direction is loose
    EXPECT_LT(rows.back().angleSpread, 6.0);    // a practised one's is not
    EXPECT_LT(rows.back().noStrike, 0.01);      // and practised swipes nearly always strike
}

// Someone who has learnt the aim swipes wider to aim wider, and a beginner, not
// yet sure that sideways travel aims, less wide than that.
TEST(AutoplaySwipes, WantedAngleGrowsWithTheAimAndTheSkill) {
    const float sens = 0.03f, drag = 60.f;
    EXPECT_FLOAT_EQ(app::WantedAngle(0.9f, 0.f, sens, drag), 0.f);
    EXPECT_GT(app::WantedAngle(0.9f, -1.5f, sens, drag), app::WantedAngle(0.9f, -0.5f, sens, drag));
    EXPECT_GT(app::WantedAngle(0.9f, -1.f, sens, drag), 0.f);  // -x is toward screen right
    EXPECT_LT(app::WantedAngle(0.9f, 1.f, sens, drag), 0.f);
    EXPECT_GT(app::WantedAngle(0.9f, -1.f, sens, drag), app::WantedAngle(0.3f, -1.f, sens, drag));
    // Aims past the widest swipe still ask for no more than a sideways swipe.
    EXPECT_LE(app::WantedAngle(1.f, -10.f, sens, drag), 90.f);
}

// Matches as the balance report plays them: every stroke the player made is one
// of the swipes the simulated player made, aimed where the game's swipe rule puts
// that swipe, and the points it counts (the report's rows) are made of those strokes.
TEST(AutoplaySwipes, TheReportsStrokesAreTheSwipesItMade) {
    int swipes = 0, striking = 0, playerStrokes = 0, points = 0;
    for (std::uint64_t seed : {3u, 8u, 21u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testing_support::MatchContext m;
        ASSERT_TRUE(m.loaded);
        std::vector<nlohmann::json> strokes;
        int pointEvents = 0, strokesInPoints = 0;
        m.engine().events().SetWatcher([&](std::string_view line) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("type", "") == "stroke") strokes.push_back(j);
            if (j.is_object() && j.value("type", "") == "point") {
                ++pointEvents;
                strokesInPoints += j.value("strokes", 0);
            }
        });
        app::Autoplay autoplay(m.engine(), app::AutoplayOptions{0.6f, 0, false, false, seed, true});
        m.driver().AddSource(&autoplay);
        for (int f = 0; f < 60 * 600 && !autoplay.done(); ++f) m.Step();
        m.driver().RemoveSource(&autoplay);
        m.engine().events().SetWatcher(nullptr);
        ASSERT_TRUE(autoplay.done());
        ASSERT_EQ(autoplay.exitCode(), 0);

        // The player's strokes, in order, against the striking swipes, in order.
        std::vector<const app::SwipeRecord*> struck;
        for (const app::SwipeRecord& s : autoplay.swipes()) {
            ++swipes;
            if (s.strikes) struck.push_back(&s);
        }
        striking += static_cast<int>(struck.size());
        std::size_t next = 0;
        int counted = 0;
        for (const nlohmann::json& j : strokes) {
            ++counted;
            if (j.value("who", "") != "player") continue;
            ++playerStrokes;
            ASSERT_LT(next, struck.size()) << "a stroke without a swipe: " << j.dump();
            // A striking swipe made as a point ended may find nothing to hit: skip to the one that matches.
            while (next + 1 < struck.size() && std::fabs(struck[next]->aim - j.value("x", 99.f)) > 1e-3f) ++next;
            EXPECT_NEAR(j.value("x", 99.f), struck[next]->aim, 1e-3f) << j.dump();
            ++next;
        }
        // The report's points are the game's own: the points autoplay counted, and
        // their strokes add up to the strokes the game wrote.
        EXPECT_EQ(autoplay.pointsPlayed(), pointEvents);
        points += autoplay.pointsPlayed();
        EXPECT_EQ(strokesInPoints, counted);
    }
    EXPECT_GE(points, 9);
    EXPECT_GT(playerStrokes, 15);
    // Nearly every swipe the rule says strikes did strike.
    EXPECT_GE(playerStrokes, striking * 9 / 10);
    EXPECT_LE(playerStrokes, striking);
    EXPECT_GE(swipes, striking);
}
