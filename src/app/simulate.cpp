/*
 * Plays a plan of autoplayed matches, each in a child process of the game's own binary, and turns
 * their event streams into CSV tables, a text report and an SVG chart. RunSimulation expands the
 * plan with PlanMatches and MatchRunner fills in the rows; then WriteReport tallies them or
 * WriteShard saves a slice. MergeShards reads slices back through Gather, which checks that they
 * make up one whole plan, and ends in the same WriteReport. A match's order in the plan ties this
 * together: it fixes the skill, number and seed, and picks the shard.
 */
#include "app/simulate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/base/json_depth.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

// Compared by exact text with the "end" of a point event. Another text is still tallied but has no
// column, so its share is missing from the report's row.
const char* const kEnds[] = {"opponent miss", "player miss", "net", "out", "fire ball"};
// Rally lengths (strokes in a point, the serve included) are counted in these bands.
const int kBandFrom[] = {1, 2, 3, 4, 6, 10, 20};
// Must stay in step with kBandFrom and kBands: "4-5" is the band that starts at 4 and stops before
// 6.
const char* const kBandName[] = {"1", "2", "3", "4-5", "6-9", "10-19", "20+"};
constexpr int kBands = 7;
// Points longer than this many strokes are longer than a casual match should
// have; the report gives their share.
constexpr int kLongRally = 25;

// Climbs while the next band's start is reached: 7 strokes passes 2, 3, 4 and 6, stops before 10
// and gives index 4, "6-9". Anything below 2, zero included, lands in the first band, and the last
// band has no upper end.
int Band(int strokes) {
    int b = 0;
    while (b + 1 < kBands && strokes >= kBandFrom[b + 1]) ++b;
    return b;
}

struct PointRow {
    std::string server, end, striker, winner;
    int strokes = 0, player = 0, opponent = 0;
    bool bonus = false;
};

// One match of the plan. PlanMatches sets the skill, index, seed and order; the run, or a shard
// file, supplies the rest. A freshly planned row already says "played", and Collect or ReadMatch
// changes that when the run shows otherwise. The error is not carried into a shard file.
struct MatchRow {
    float skill = 0.f;
    int index = 0;  // from 1, per skill
    unsigned long long seed = 0;
    std::string status = "played";  // "played", "stuck" (the match stalled), "failed" (the run failed)
    bool won = false;
    std::string score;
    double seconds = 0.0;
    int diamonds = 0;
    std::vector<PointRow> points;
    std::size_t order = 0;  // its place among all the report's matches
    std::string error;      // why the match's run failed, one line
};

// What a report is of: the same plan gives the same matches, whoever plays them.
struct Plan {
    int matches = 0;  // per skill
    unsigned long long seed = 0;
    std::vector<float> skills;
    std::string version;
    // The shard counts from 0; the default, 0 of 1, is the whole plan.
    int shard = 0, shards = 1;
};

// The format must hold exactly one floating-point conversion, and the result is cut at 63
// characters.
std::string Fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Quotes a field only when it holds a comma, a quote or a line feed, and doubles the quotes inside
// it: 6"4 becomes "6""4".
std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
    return o + "\"";
}

// Reads one match's event stream.
void ReadMatch(const std::string& events, MatchRow& m) {
    std::ifstream f(events);
    std::string line;
    // A negative endAt means that no match event has been seen yet.
    double sceneAt = 0.0, endAt = -1.0;
    bool served = false, resultsSeen = false;
    while (std::getline(f, line)) {
        json j;
        std::string problem;
        // A line that does not parse, or is no object, is passed over, so an event cut short by a
        // dying run costs only itself.
        if (!eng::ParseOutsideJson(line, j, problem) || !j.is_object()) continue;
        const std::string type = j.value("type", "");
        const double t = j.value("time", 0.0);
        if (type == "scene" && !served) {
            // Each scene before the first serve moves the start, so loading screens are not
            // counted: scenes at 0.5 and 2.0, a serve at 4.0 and the match event at 95.0 give 93.0
            // seconds.
            sceneAt = t;
        } else if (type == "serve") {
            served = true;
        } else if (type == "point") {
            PointRow p;
            p.server = j.value("server", "");
            p.end = j.value("end", "");
            p.striker = j.value("striker", "");
            p.winner = j.value("winner", "");
            p.strokes = j.value("strokes", 0);
            p.player = j.value("player", 0);
            p.opponent = j.value("opponent", 0);
            p.bonus = j.value("bonus", false);
            m.points.push_back(p);
        } else if (type == "match" && endAt < 0.0) {
            // Setting endAt also closes this branch, so the first match event decides the winner
            // and the score.
            endAt = t;
            m.won = j.value("won", false);
            m.score = j.value("score", "");
        } else if (type == "pref" && j.value("key", "") == "Diamonds" && !resultsSeen) {
            // The last Diamonds value written stands until the results event, which then has the
            // final word; preference writes after it are ignored.
            m.diamonds = j.value("int", m.diamonds);
        } else if (type == "log" && m.error.empty() && j.value("level", "") == "error") {
            m.error = j.value("text", "");
        } else if (type == "results" && !resultsSeen) {
            resultsSeen = true;
            m.diamonds = j.value("Diamonds", m.diamonds);
        }
    }
    // A run that Collect has already marked "failed" keeps that status. Only a run that exited
    // with 0 and wrote no match event becomes "stuck", and its seconds stay 0.
    if (endAt < 0.0 && m.status == "played") m.status = "stuck";
    m.seconds = endAt >= 0.0 ? endAt - sceneAt : 0.0;
}

// The sums for one skill. "matches" counts all its rows and the other fields only the played ones,
// so matches - played covers both stuck and failed runs.
struct Stats {
    int matches = 0, played = 0, won = 0, points = 0, strokes = 0;
    long long diamonds = 0;
    double seconds = 0.0;
    std::vector<double> lengths;
    std::vector<double> rallies;  // strokes of every point
    int bands[kBands] = {};
    std::map<std::string, int> ends;
    int longest = 0;
};

// Takes a copy because it sorts it. An even count averages the middle two: 2, 4, 6, 9 gives 5. An
// empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

std::string SkillName(float s) { return Fmt("%.2f", s); }

// The result doubles as the process's exit code: 0 when every match was played, else 1 after a
// line on standard error.
int Unplayed(const std::vector<MatchRow>& matches) {
    int unplayed = 0;
    for (const MatchRow& m : matches) unplayed += m.status == "played" ? 0 : 1;
    if (!unplayed) return 0;
    std::fprintf(stderr, "tennis: %d of %zu matches did not finish (see matches.csv)\n", unplayed, matches.size());
    return 1;
}

// Every match of the plan in report order, or the shard's slice of them (every
// K-th from the I-th, so each slice has its share of every skill); the seed of
// each is fixed by its place alone.
std::vector<MatchRow> PlanMatches(const Plan& plan) {
    std::vector<MatchRow> matches;
    const int n = plan.matches;
    for (std::size_t s = 0; s < plan.skills.size(); ++s)
        for (int i = 0; i < n; ++i) {
            MatchRow m;
            m.skill = plan.skills[s];
            m.index = i + 1;
            // With 100 matches per skill and a plan seed of 1, i = 5 of the second skill has order
            // 100 + 5 = 105, index 6 and seed 106.
            m.order = s * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
            m.seed = plan.seed + s * static_cast<unsigned long long>(n) + static_cast<unsigned long long>(i);
            // With 4 shards, shard 1 takes orders 1, 5, 9 and so on. Order and seed are worked out
            // before the slice is taken, so a match is the same however the plan is split.
            if (m.order % static_cast<std::size_t>(plan.shards) == static_cast<std::size_t>(plan.shard))
                matches.push_back(m);
        }
    return matches;
}

// The last line a failed match's run wrote to standard error, kept short.
std::string LastLine(const std::string& path) {
    // A file that cannot be opened reads as no lines and gives an empty string, which Collect
    // takes as nothing said.
    std::ifstream f(path);
    std::string line, last;
    while (std::getline(f, line))
        if (!line.empty()) last = line;
    if (last.size() > 300) last = last.substr(0, 300) + "...";
    return last;
}

// Plays each match in its own child process, with its own data folder, event file and error file
// under the work folder. Holds the options by reference, so they must outlive the runner.
class MatchRunner {
public:
    MatchRunner(const Options& opt, std::string exe, fs::path work)
        : opt_(opt), exe_(std::move(exe)), work_(std::move(work)) {}
    // Plays them all, J at a time; false when no process could be started.
    bool PlayAll(std::vector<MatchRow>& matches);

private:
    // k is the match's position in the vector being played, not its order in the plan; in a shard
    // the two differ.
    std::string NameOf(std::size_t k) const { return (work_ / std::to_string(k)).string(); }
    bool Start(std::size_t k, const MatchRow& m, std::map<pid_t, std::size_t>& running);
    void Collect(MatchRow& m, std::size_t k, int status);
    void Progress(std::size_t finished, std::size_t total) const {
        std::fprintf(stderr, "\rsimulate: %zu of %zu matches played", finished, total);
        std::fflush(stderr);
    }

    const Options& opt_;
    std::string exe_;
    fs::path work_;
    std::map<std::string, int> errorsSeen_;
};

// Forks one match and, in the parent, files its pid under k, which is how PlayAll finds the row
// again when the child ends.
bool MatchRunner::Start(std::size_t k, const MatchRow& m, std::map<pid_t, std::size_t>& running) {
    std::error_code ec;
    // The skill goes over with two decimals, the same text that the tables show.
    std::vector<std::string> args = {exe_,         "--headless",       "--autoplay", "--quiet",
                                     "--skill",    SkillName(m.skill), "--seed",     std::to_string(m.seed),
                                     "--data-dir", NameOf(k),          "--events",   NameOf(k) + ".events"};
    if (!opt_.assetsDir.empty()) args.insert(args.end(), {"--assets", opt_.assetsDir});
    if (!opt_.settingsFile.empty()) args.insert(args.end(), {"--settings", opt_.settingsFile});
    fs::create_directories(NameOf(k), ec);
    const std::string errFile = NameOf(k) + ".err";
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "\ntennis: cannot start a match process\n");
        return false;
    }
    if (pid == 0) {
        // execv wants a null-ended array of writable char pointers. They point into args, which
        // lives until the new program replaces this one.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child's standard output is dropped so that it cannot mix with the report, which the
        // parent prints there. Its standard error goes to a file, where Collect looks for the
        // reason of a failure.
        if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
        if (std::FILE* err = std::freopen(errFile.c_str(), "w", stderr)) (void)err;
        execv(exe_.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves the parent's copied output buffers and exit
        // handlers alone, and the code 127 makes Collect count the match as failed.
        _exit(127);
    }
    running[pid] = k;
    return true;
}

// Turns one ended child into a finished row: the exit status, then the event stream, then the
// reason if it failed. Points read from a failed run stay in the row.
void MatchRunner::Collect(MatchRow& m, std::size_t k, int status) {
    std::error_code ec;
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    // Must come before ReadMatch, which would otherwise call a crashed run without a match event
    // "stuck".
    if (failed) m.status = "failed";
    ReadMatch(NameOf(k) + ".events", m);
    if (failed) {
        // Its own words: what it said on standard error, else the first error it logged.
        std::string said = LastLine(NameOf(k) + ".err");
        // The child's echo marks its fatal line as an error; here it is the reason.
        if (said.rfind("error: ", 0) == 0) said.erase(0, 7);
        if (!said.empty()) m.error = said;
        if (m.error.empty())
            m.error = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "killed by signal " + std::to_string(WTERMSIG(status));
        // Each reason once: 24 matches failing alike say it once.
        if (errorsSeen_[m.error]++ == 0)
            std::fprintf(stderr, "\ntennis: the match at skill %s, seed %llu failed: %s\n", SkillName(m.skill).c_str(),
                         m.seed, m.error.c_str());
    }
    // Removed as soon as the row is filled, so a long simulation does not pile up a data folder
    // for each match played.
    fs::remove_all(NameOf(k), ec);
    fs::remove(NameOf(k) + ".events", ec);
    fs::remove(NameOf(k) + ".err", ec);
}

// Keeps up to opt_.jobs children going: fills the free places, waits for one to end, collects it
// and fills again. The order in which they end does not matter, since each result goes to the row
// its pid maps to.
bool MatchRunner::PlayAll(std::vector<MatchRow>& matches) {
    std::error_code ec;
    // Starts from an empty folder, so that a match whose run writes nothing cannot pick up an
    // event file left by an earlier simulation.
    fs::remove_all(work_, ec);
    fs::create_directories(work_, ec);
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0, finished = 0;
    const std::size_t total = matches.size();
    Progress(finished, total);
    while (finished < total) {
        while (running.size() < static_cast<std::size_t>(opt_.jobs) && next < total) {
            const std::size_t k = next++;
            if (!Start(k, matches[k], running)) return false;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0) break;
        auto it = running.find(done);
        // waitpid(-1) returns whichever child ends first; one that Start did not file here is
        // reaped and not counted.
        if (it == running.end()) continue;
        Collect(matches[it->second], it->second, status);
        running.erase(it);
        Progress(++finished, total);
    }
    std::fprintf(stderr, "\n");
    fs::remove_all(work_, ec);
    return true;
}

// One line per match in matches.csv and one per point in points.csv, tied by the skill, match and
// seed columns. Stuck and failed matches are written too, with the points they reached.
void WriteCsvs(const fs::path& out, const std::vector<MatchRow>& matches) {
    std::ofstream mc(out / "matches.csv"), pc(out / "points.csv");
    mc << "skill,match,seed,status,won,score,points,strokes,seconds,diamonds\n";
    pc << "skill,match,seed,point,server,strokes,end,striker,winner,player,opponent,bonus\n";
    for (const MatchRow& m : matches) {
        int strokes = 0;
        for (std::size_t p = 0; p < m.points.size(); ++p) {
            const PointRow& r = m.points[p];
            strokes += r.strokes;
            pc << SkillName(m.skill) << "," << m.index << "," << m.seed << "," << p + 1 << "," << r.server << ","
               << r.strokes << "," << Csv(r.end) << "," << r.striker << "," << r.winner << "," << r.player << ","
               << r.opponent << "," << (r.bonus ? "true" : "false") << "\n";
        }
        mc << SkillName(m.skill) << "," << m.index << "," << m.seed << "," << m.status << ","
           << (m.won ? "true" : "false") << "," << Csv(m.score) << "," << m.points.size() << "," << strokes << ","
           << Fmt("%.3f", m.seconds) << "," << m.diamonds << "\n";
    }
}

// The map is keyed by skill, so the report lists skills in rising order whatever order the plan
// has, and a skill given twice shares one row.
std::map<float, Stats> Tally(const std::vector<MatchRow>& matches) {
    std::map<float, Stats> stats;
    for (const MatchRow& m : matches) {
        Stats& st = stats[m.skill];
        ++st.matches;
        // An unfinished match counts in "matches" alone; its cut-off points would pull down the
        // averages per match.
        if (m.status != "played") continue;
        int strokes = 0;
        for (const PointRow& r : m.points) strokes += r.strokes;
        ++st.played;
        st.won += m.won ? 1 : 0;
        st.points += static_cast<int>(m.points.size());
        st.strokes += strokes;
        st.diamonds += m.diamonds;
        st.seconds += m.seconds;
        st.lengths.push_back(m.seconds);
        for (const PointRow& r : m.points) {
            ++st.bands[Band(r.strokes)];
            st.rallies.push_back(r.strokes);
            ++st.ends[r.end];
            st.longest = std::max(st.longest, r.strokes);
        }
    }
    return stats;
}

// Gives 0 for an empty denominator, so a skill without a played match prints zeros and not nan.
double Per(double a, double b) { return b > 0 ? a / b : 0.0; }

// Takes the stats by non-const reference because looking up st.ends[e] adds a zero entry for an
// end that never came up.
std::string ReportText(const Plan& plan, std::map<float, Stats>& stats) {
    std::ostringstream t;
    t << "Balance report: " << plan.matches << " autoplayed matches per skill, seeds from " << plan.seed << ", tennis "
      << plan.version << "\n\n";
    t << "skill  matches  stuck  won  win rate  points/match  strokes/point  diamonds/match  seconds/match (median, "
         "shortest, longest)\n";
    for (auto& [skill, st] : stats) {
        // min_element of an empty list is its end, which must not be read, so a skill with no
        // played match shows 0.
        const double shortest = st.lengths.empty() ? 0.0 : *std::min_element(st.lengths.begin(), st.lengths.end());
        const double longest = st.lengths.empty() ? 0.0 : *std::max_element(st.lengths.begin(), st.lengths.end());
        char row[256];
        std::snprintf(
            row, sizeof row, "%-5s  %7d  %5d  %3d  %7.1f%%  %12.2f  %13.2f  %14.2f  %6.1f (%.1f, %.1f, %.1f)\n",
            SkillName(skill).c_str(), st.matches, st.matches - st.played, st.won, 100.0 * Per(st.won, st.played),
            Per(st.points, st.played), Per(st.strokes, st.points), Per(static_cast<double>(st.diamonds), st.played),
            Per(st.seconds, st.played), Median(st.lengths), shortest, longest);
        t << row;
    }
    t << "\nRally length (strokes per point, the serve included): share of points\n";
    t << "skill ";
    // Pads each name to 8 characters, the width of "%7.1f%%" in the rows below. The name must not
    // be longer, or the unsigned subtraction wraps to a huge count.
    for (const char* b : kBandName) t << std::string(8 - std::string(b).size(), ' ') << b;
    t << "  longest  median  over " << kLongRally << "\n";
    for (auto& [skill, st] : stats) {
        t << SkillName(skill) << " ";
        for (int b = 0; b < kBands; ++b) t << Fmt("%7.1f%%", 100.0 * Per(st.bands[b], st.points));
        // Strictly more than kLongRally: a point of 25 strokes is not counted, one of 26 is.
        const auto over = std::count_if(st.rallies.begin(), st.rallies.end(), [](double n) { return n > kLongRally; });
        t << Fmt("%9.0f", st.longest) << Fmt("%8.1f", Median(st.rallies))
          << Fmt("%7.2f%%", 100.0 * Per(static_cast<double>(over), st.points)) << "\n";
    }
    t << "\nHow points end: share of points\n";
    t << "skill ";
    // Padded to 15, to sit over "%14.1f%%"; a longer entry in kEnds needs a wider column in both
    // places.
    for (const char* e : kEnds) t << std::string(15 - std::string(e).size(), ' ') << e;
    t << "\n";
    for (auto& [skill, st] : stats) {
        t << SkillName(skill) << " ";
        for (const char* e : kEnds) t << Fmt("%14.1f%%", 100.0 * Per(st.ends[e], st.points));
        t << "\n";
    }
    return t.str();
}

// The plot is 370 - 50 = 320 pixels high. In SVG y grows downwards, so heights are subtracted from
// kChartBottom.
constexpr int kChartW = 900, kChartH = 420, kChartTop = 50, kChartBottom = 370;

// Draws one skill's bar, labels, line and legend entry as a group. s is its place from 0 and sets
// the colour (repeating after six), the bar's x and the legend's row. The peak divides, so it must
// be above 0.
void ChartSeries(std::ostringstream& g, int s, float skill, const Stats& st, int barW, double peak) {
    const char* const colours[] = {"#d1495b", "#edae49", "#00798c", "#30638e", "#6a4c93", "#8ac926"};
    const int bottom = kChartBottom, plotH = kChartBottom - kChartTop;
    const char* c = colours[s % 6];
    const double rate = Per(st.won, st.played);
    const int x = 50 + s * (barW + 10);
    // Rounds to whole pixels: a win rate of 0.55 is 176 pixels, so the bar's top is at y = 370 -
    // 176 = 194.
    const int bh = static_cast<int>(rate * plotH + 0.5);
    g << "<g class=\"series\" data-skill=\"" << SkillName(skill) << "\">\n";
    g << "  <rect x=\"" << x << "\" y=\"" << bottom - bh << "\" width=\"" << barW << "\" height=\"" << bh
      << "\" fill=\"" << c << "\"/>\n";
    g << "  <text x=\"" << x + barW / 2 << "\" y=\"" << bottom - bh - 4 << "\" text-anchor=\"middle\">"
      << Fmt("%.1f%%", 100.0 * rate) << "</text>\n";
    g << "  <text x=\"" << x + barW / 2 << "\" y=\"" << bottom + 16 << "\" text-anchor=\"middle\">" << SkillName(skill)
      << "</text>\n";
    g << "  <polyline fill=\"none\" stroke=\"" << c << "\" stroke-width=\"2\" points=\"";
    // The x positions match the band labels in ReportSvg, 80 apart from 350. A share of 0.2 under
    // a peak of 0.4 sits halfway up, at y = 370 - 160 = 210.
    for (int b = 0; b < kBands; ++b)
        g << (b ? " " : "") << 350 + b * 80 << "," << Fmt("%.1f", bottom - Per(st.bands[b], st.points) / peak * plotH);
    g << "\"/>\n";
    g << "  <text x=\"760\" y=\"" << kChartTop + 16 * s << "\" fill=\"" << c << "\">skill " << SkillName(skill)
      << "</text>\n";
    g << "</g>\n";
}

// The chart: win rate by skill (bars) and the rally lengths' distribution (a line per skill).
std::string ReportSvg(const Plan& plan, const std::map<float, Stats>& stats) {
    std::ostringstream g;
    const int w = kChartW, h = kChartH, bottom = kChartBottom;
    g << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    g << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
      << " " << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    g << "<title>Balance report: " << plan.matches << " matches per skill</title>\n";
    g << "<rect width=\"" << w << "\" height=\"" << h << "\" fill=\"white\"/>\n";
    g << "<text x=\"20\" y=\"24\" font-size=\"15\">Win rate by skill</text>\n";
    g << "<text x=\"340\" y=\"24\" font-size=\"15\">Rally length: share of points by strokes</text>\n";
    g << "<line x1=\"40\" y1=\"" << bottom << "\" x2=\"290\" y2=\"" << bottom << "\" stroke=\"black\"/>\n";
    g << "<line x1=\"340\" y1=\"" << bottom << "\" x2=\"860\" y2=\"" << bottom << "\" stroke=\"black\"/>\n";
    // One peak for all skills keeps their lines on the same scale, so they can be compared; the
    // highest share touches the top of the plot.
    double peak = 0.0;
    for (auto& [skill, st] : stats)
        for (int b = 0; b < kBands; ++b) peak = std::max(peak, Per(st.bands[b], st.points));
    // With no points at all the peak would be 0 and ChartSeries would divide by it.
    if (peak <= 0.0) peak = 1.0;
    for (int b = 0; b < kBands; ++b)
        g << "<text x=\"" << 350 + b * 80 << "\" y=\"" << bottom + 16 << "\" text-anchor=\"middle\">" << kBandName[b]
          << "</text>\n";
    int s = 0;
    // Four skills give 220 / 4 - 10 = 45, so the bars start at 50, 105, 160 and 215. Bars are
    // never narrower than 10.
    const int barW = std::max(10, 220 / std::max<int>(1, static_cast<int>(stats.size())) - 10);
    for (auto& [skill, st] : stats) ChartSeries(g, s++, skill, st, barW, peak);
    g << "</svg>\n";
    return g.str();
}

// The four files of a report of every match of the plan; the exit code.
int WriteReport(const fs::path& out, const Plan& plan, const std::vector<MatchRow>& matches) {
    WriteCsvs(out, matches);
    std::map<float, Stats> stats = Tally(matches);
    const std::string text = ReportText(plan, stats);
    std::ofstream(out / "report.txt") << text;
    std::ofstream(out / "report.svg") << ReportSvg(plan, stats);
    std::fputs(text.c_str(), stdout);
    return Unplayed(matches);
}

// ---- shards: a slice of the matches, kept whole so any set of slices merges
// into the report one process would have made.

constexpr const char* kShardFile = "shard.jsonl";

// The first line of a shard file. ReadPlan checks "report" before anything else and reads the
// other values by these same keys.
json PlanJson(const Plan& p) {
    return {{"report", "tennis balance shard"},
            {"matches", p.matches},
            {"seed", p.seed},
            {"skills", p.skills},
            {"version", p.version},
            {"shard", p.shard},
            {"shards", p.shards}};
}

// A point is a bare array, so the order of its eight values is the format: ReadRow takes them by
// index, 0 to 7.
json MatchJson(const MatchRow& m) {
    json points = json::array();
    for (const PointRow& r : m.points)
        points.push_back({r.server, r.end, r.striker, r.winner, r.strokes, r.player, r.opponent, r.bonus});
    return {{"order", m.order},       {"skill", m.skill}, {"index", m.index}, {"seed", m.seed},
            {"status", m.status},     {"won", m.won},     {"score", m.score}, {"seconds", m.seconds},
            {"diamonds", m.diamonds}, {"points", points}};
}

bool WriteShard(const fs::path& out, const Plan& plan, const std::vector<MatchRow>& matches) {
    std::ofstream f(out / kShardFile, std::ios::binary);
    f << PlanJson(plan).dump() << "\n";
    // dump throws on text that is not valid UTF-8; this handler writes a replacement character in
    // its place.
    for (const MatchRow& m : matches) f << MatchJson(m).dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    // Closing flushes the buffer, so the state returned below also covers a write that fails at
    // the very end, as on a full disk.
    f.close();
    WriteCsvs(out, matches);
    return static_cast<bool>(f);
}

constexpr std::size_t kMaxShardLine = 16u << 20;  // a match of thousands of points fits many times over

bool ReadPlan(const json& j, Plan& plan) {
    if (!j.is_object() || j.value("report", "") != "tennis balance shard") return false;
    try {
        plan.matches = j.at("matches").get<int>();
        plan.seed = j.at("seed").get<unsigned long long>();
        plan.skills = j.at("skills").get<std::vector<float>>();
        plan.version = j.at("version").get<std::string>();
        plan.shard = j.at("shard").get<int>();
        plan.shards = j.at("shards").get<int>();
    } catch (const std::exception&) {
        return false;
    }
    // These limits cap skills times matches at 100 million before Gather sizes its table by that
    // product.
    if (plan.matches < 1 || plan.matches > 100000 || plan.skills.empty() || plan.skills.size() > 1000) return false;
    // Written as a negated range so that a NaN is refused too, since its comparisons are false.
    for (float k : plan.skills)
        if (!(k >= 0.f && k <= 1.f)) return false;
    return plan.shards >= 1 && plan.shards <= 100000 && plan.shard >= 0 && plan.shard < plan.shards;
}

// A row as the plan made it: its place fixes its skill, number and seed.
bool ReadRow(const json& j, const Plan& plan, MatchRow& m) {
    // at() and get() throw on a missing key or a wrong type, and the catch below turns that into
    // false. The caller must drop the row then, as it may be half filled.
    if (!j.is_object()) return false;
    try {
        m.order = j.at("order").get<std::size_t>();
        // Checked before the order is used to index the plan's skills.
        if (m.order >= plan.skills.size() * static_cast<std::size_t>(plan.matches)) return false;
        const std::size_t s = m.order / static_cast<std::size_t>(plan.matches);
        m.skill = j.at("skill").get<float>();
        m.index = j.at("index").get<int>();
        m.seed = j.at("seed").get<unsigned long long>();
        // At 100 matches per skill, order 105 must carry the second skill, index 6 and the plan's
        // seed + 105. Comparing the floats exactly works because header and row wrote the same
        // value in the same way.
        if (m.skill != plan.skills[s] || m.index != static_cast<int>(m.order % plan.matches) + 1 ||
            m.seed != plan.seed + m.order)
            return false;
        m.status = j.at("status").get<std::string>();
        if (m.status != "played" && m.status != "stuck" && m.status != "failed") return false;
        m.won = j.at("won").get<bool>();
        m.score = j.at("score").get<std::string>();
        m.seconds = j.at("seconds").get<double>();
        m.diamonds = j.at("diamonds").get<int>();
        for (const json& p : j.at("points")) {
            PointRow r;
            r.server = p.at(0).get<std::string>();
            r.end = p.at(1).get<std::string>();
            r.striker = p.at(2).get<std::string>();
            r.winner = p.at(3).get<std::string>();
            r.strokes = p.at(4).get<int>();
            r.player = p.at(5).get<int>();
            r.opponent = p.at(6).get<int>();
            r.bonus = p.at(7).get<bool>();
            m.points.push_back(std::move(r));
        }
    } catch (const std::exception&) {
        return false;
    }
    // One infinite time would spoil the sum and the average of its whole skill.
    return std::isfinite(m.seconds);
}

// One shard folder's plan and matches; false with a one-line message.
bool ReadShard(const fs::path& dir, Plan& plan, std::vector<MatchRow>& rows, std::string& error) {
    const fs::path file = dir / kShardFile;
    std::ifstream f(file, std::ios::binary);
    // The comma stores the message and then yields false, so both leave in one statement; the
    // returns below do the same.
    if (!f) return error = "no balance shard in " + dir.string() + " (no " + kShardFile + ")", false;
    std::string line, problem;
    for (long long n = 1; std::getline(f, line); ++n) {
        const std::string where = file.string() + ":" + std::to_string(n) + ": ";
        if (line.size() > kMaxShardLine) return error = where + "a line too long for a balance shard", false;
        json j;
        if (!eng::ParseOutsideJson(line, j, problem)) return error = where + problem, false;
        if (n == 1) {
            if (!ReadPlan(j, plan)) return error = where + "not a balance shard's header", false;
            continue;
        }
        MatchRow m;
        if (!ReadRow(j, plan, m)) return error = where + "a damaged match row", false;
        // ReadRow accepts a repeated row, so this is what bounds the vector; Gather finds the
        // duplicates later.
        if (rows.size() >= plan.skills.size() * static_cast<std::size_t>(plan.matches))
            return error = where + "more matches than the report holds", false;
        rows.push_back(std::move(m));
    }
    // ReadPlan refuses a plan of fewer than 1 match, so 0 here means that no header line was read.
    if (plan.matches == 0) return error = file.string() + ": empty", false;
    return true;
}

std::string MatchName(const MatchRow& m) {
    return "skill " + SkillName(m.skill) + " match " + std::to_string(m.index) + " (seed " + std::to_string(m.seed) +
           ")";
}

// Leaves out the shard numbers, which differ between slices of one report. Slices cut by different
// counts also merge, as long as they cover each match once.
bool SamePlan(const Plan& a, const Plan& b) {
    return a.matches == b.matches && a.seed == b.seed && a.skills == b.skills && a.version == b.version;
}

// Every match of the plan exactly once, in report order; false with a one-line message.
bool Gather(const std::vector<std::string>& dirs, Plan& plan, std::vector<MatchRow>& matches, std::string& error) {
    // One slot per match of the plan, sized from the first folder; a slot left empty is a missing
    // match. "from" remembers the folder that filled each slot, for the overlap message.
    std::vector<std::optional<MatchRow>> byOrder;
    std::vector<std::string> from;
    for (const std::string& dir : dirs) {
        Plan p;
        std::vector<MatchRow> rows;
        if (!ReadShard(dir, p, rows, error)) return false;
        if (byOrder.empty()) {
            plan = p;
            byOrder.resize(p.skills.size() * static_cast<std::size_t>(p.matches));
            from.resize(byOrder.size());
        } else if (!SamePlan(plan, p)) {
            return error = dir + " holds shards of another report (other matches, skills, seed or build) than " +
                           dirs.front(),
                   false;
        }
        for (MatchRow& m : rows) {
            // The index is in range: ReadRow held the order against this folder's plan, which has
            // the same size as the first one's.
            if (byOrder[m.order])
                return error = "the shards overlap: " + MatchName(m) + " is in both " + from[m.order] + " and " + dir,
                       false;
            from[m.order] = dir;
            byOrder[m.order] = std::move(m);
        }
    }
    std::size_t missing = 0;
    const MatchRow* firstMissing = nullptr;
    // Planned again as shard 0 of 1, so that position k is order k and the first missing match can
    // be named by its skill, number and seed.
    std::vector<MatchRow> all = PlanMatches(Plan{plan.matches, plan.seed, plan.skills, plan.version, 0, 1});
    for (std::size_t k = 0; k < byOrder.size(); ++k)
        if (!byOrder[k] && missing++ == 0) firstMissing = &all[k];
    if (missing)
        return error = std::to_string(missing) + " of " + std::to_string(byOrder.size()) +
                       " matches are in none of the shard folders, " + MatchName(*firstMissing) + " the first",
               false;
    // No slot is empty by now, so each can be read without a check.
    for (auto& m : byOrder) matches.push_back(std::move(*m));
    return true;
}

}  // namespace

int RunSimulation(const Options& opt, const std::string& version) {
    std::error_code ec;
    const fs::path out = opt.outDir;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
        std::fprintf(stderr, "tennis: cannot make the report folder %s\n", opt.outDir.c_str());
        return 2;
    }
    // On Linux this link names the running binary, so the matches are played by the same program
    // that writes the report.
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty()) {
        std::fprintf(stderr, "tennis: cannot find the game's own binary to play the matches\n");
        return 1;
    }
    Plan plan;
    plan.matches = opt.simulate;
    plan.seed = opt.seed;
    plan.skills = opt.skills;
    plan.version = version;
    // A count of 0 means no sharding, and the plan stays at 0 of 1.
    if (opt.shardCount > 0) plan.shard = opt.shardIndex, plan.shards = opt.shardCount;
    std::vector<MatchRow> matches = PlanMatches(plan);
    // The runner's work folder lies inside the report folder and is removed once the matches are
    // played.
    if (!MatchRunner(opt, exe, out / "matches").PlayAll(matches)) return 1;
    if (opt.shardCount == 0) return WriteReport(out, plan, matches);
    if (!WriteShard(out, plan, matches)) {
        std::fprintf(stderr, "tennis: cannot write the shard to %s\n", (out / kShardFile).c_str());
        return 1;
    }
    std::fprintf(stderr, "simulate: shard %d of %d written to %s (%zu of %zu matches)\n", plan.shard, plan.shards,
                 opt.outDir.c_str(), matches.size(), plan.skills.size() * static_cast<std::size_t>(plan.matches));
    // A shard with unfinished matches is still written and can be merged; only the exit code tells
    // of them.
    return Unplayed(matches);
}

int MergeShards(const Options& opt) {
    Plan plan;
    std::vector<MatchRow> matches;
    std::string error;
    // Gathers before the report folder is made, so a refused merge leaves no empty folder behind.
    if (!Gather(opt.merge, plan, matches, error)) {
        std::fprintf(stderr, "tennis: %s\n", error.c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(opt.outDir, ec);
    if (!fs::is_directory(opt.outDir, ec)) {
        std::fprintf(stderr, "tennis: cannot make the report folder %s\n", opt.outDir.c_str());
        return 2;
    }
    // Gather copied the first folder's plan, shard numbers included; the merged rows are the whole
    // plan again.
    plan.shard = 0;
    plan.shards = 1;
    return WriteReport(opt.outDir, plan, matches);
}

}  // namespace app
