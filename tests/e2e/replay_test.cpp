// Recordings and the balance report, as a user runs them: `tennis --record`,
// `tennis --replay`, `tennis --simulate`. What happened is read back from the
// event streams and the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/text.h"
#include "support/tls_server.h"

using testing_support::RunResult;
using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

using testing_support::Lines;

// The frame of the first line where two event streams part, or -1 when they agree.
long long FirstDifferingFrame(const std::string& a, const std::string& b) {
    // Both streams are taken as whole lines, so a change to one field of an event counts as much
    // as a missing event.
    auto la = Lines(a), lb = Lines(b);
    // Runs to the longer stream's end, so one that merely stops early still differs. With 5 equal
    // lines against 7, index 5 exists in only one of them and its frame is the answer.
    for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
        if (i < la.size() && i < lb.size() && la[i] == lb[i]) continue;
        // -1 stands for "no line here" and also for an event without a "frame" field. In both
        // cases the other stream's frame is used instead.
        long long fa = i < la.size() ? nlohmann::json::parse(la[i]).value("frame", -1LL) : -1;
        long long fb = i < lb.size() ? nlohmann::json::parse(lb[i]).value("frame", -1LL) : -1;
        if (fa < 0) return fb;
        if (fb < 0) return fa;
        // When both have an event here, the runs parted at the earlier of the two: an event at
        // frame 40 facing one at frame 55 gives 40.
        return std::min(fa, fb);
    }
    return -1;
}

// Rewrites a recording's header line.
void EditHeader(const std::string& from, const std::string& to, const std::function<void(nlohmann::json&)>& edit) {
    auto lines = Lines(Slurp(from));
    nlohmann::json h = nlohmann::json::parse(lines.at(0));
    edit(h);
    std::ofstream out(to, std::ios::binary);
    // dump() without an indent writes the JSON on one line, which keeps the header to the first
    // line of the file. The frame lines below are copied as they are.
    out << h.dump() << "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << "\n";
}

// Each test gets a fixture of its own, hence a temporary folder of its own, so file names such as
// "data" can repeat from test to test.
class Recordings : public ::testing::Test {
protected:
    // Only builds the path inside the temporary folder; nothing is created there.
    std::string P(const std::string& name) const { return (dir.path() / name).string(); }
    TempDir dir;
};

}  // namespace

// Each case is recorded once and replayed once. The replay is told nothing but the recording's
// path, so the seed, frame rate, inputs and starting state can only come from that file. The two
// event streams must then match byte for byte.
TEST_F(Recordings, AutoplayAndScriptedRunsReplayToTheSameEventStreamAndLeaveTheSaveAlone) {
    // A first match leaves a saved state behind; the recorded run starts from it.
    ASSERT_EQ(Tennis("--headless --autoplay --quiet --seed 5 --data-dir " + P("data")).code, 0);
    // One script mixes events placed by frame with events placed by time: a swipe between frames
    // 30 and 36, then focus lost and regained, then the network going away at 3.0. The 6 seconds
    // of the scripted run outlast them all.
    const std::string script = dir.Write("input.jsonl",
                                         "{\"screen\": [720, 1280]}\n"
                                         "{\"frame\": 30, \"down\": [360, 200]}\n"
                                         "{\"frame\": 34, \"move\": [420, 400]}\n"
                                         "{\"frame\": 36, \"up\": [420, 500]}\n"
                                         "{\"time\": 2.0, \"focus\": false}\n"
                                         "{\"time\": 2.5, \"focus\": true}\n"
                                         "{\"time\": 3.0, \"network\": false}\n");
    struct Case {
        const char* name;
        std::string args;
    } cases[] = {
        {"autoplay", "--autoplay --seed 9"},
        {"script", "--seconds 6 --seed 4 --fps 50 --input " + script},
    };
    // The cases share one data folder, so the scripted run starts from whatever the autoplayed one
    // saved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rec = P(std::string(c.name) + ".replay"), e1 = P(std::string(c.name) + "-1.jsonl"),
                          e2 = P(std::string(c.name) + "-2.jsonl");
        RunResult r = Tennis("--headless --quiet " + c.args + " --data-dir " + P("data") + " --events " + e1 +
                             " --record " + rec);
        ASSERT_EQ(r.code, 0) << r.out;
        // Taken after the recorded run, which may itself change the saved state, and before the
        // replay, so that a later difference can only be the replay's doing.
        const std::string saved = Slurp(P("data/prefs.db"));
        r = Tennis("--headless --quiet --replay " + rec + " --events " + e2);
        ASSERT_EQ(r.code, 0) << r.out;
        const std::string original = Slurp(e1);
        // Two empty streams would also be equal; this makes sure there was something to compare.
        EXPECT_GT(Lines(original).size(), 3u);
        EXPECT_EQ(original, Slurp(e2));
        // The replay plays on a copy of the saved state: the player's own is as it was.
        EXPECT_EQ(saved, Slurp(P("data/prefs.db")));
    }
    // The autoplayed match started from the first match's saved state, so the copy mattered.
    EXPECT_FALSE(nlohmann::json::parse(Lines(Slurp(P("autoplay.replay"))).at(0)).at("prefs").empty());
}

// One good recording is altered in one respect per case. The replay must end with exit code 1 and
// a single line naming the first frame that went differently, which the test works out for itself
// from the two event streams.
TEST_F(Recordings, AReplayOfAnAlteredRecordingSaysAtWhichFrameItDrifted) {
    const std::string rec = P("r.replay");
    ASSERT_EQ(Tennis("--headless --quiet --autoplay --seed 3 --data-dir " + P("data") + " --events " + P("e.jsonl") +
                     " --record " + rec)
                  .code,
              0);
    struct Case {
        const char* name;
        // Takes the good recording's path and the path to write the altered copy to; the good one
        // stays as it is for the next case.
        std::function<void(const std::string&, const std::string&)> alter;
    } cases[] = {
        // Another match scene after the boot: the game goes another way from its first frame.
        {"settings",
         [](const std::string& from, const std::string& to) {
             // Replaces the whole settings object, so "sceneName" is the only setting left in the
             // altered header.
             EditHeader(from, to, [](nlohmann::json& h) { h["settings"] = {{"sceneName", "Bonus"}}; });
         }},
        // The saved state it starts from: a tournament already under way.
        {"saved state",
         [](const std::string& from, const std::string& to) {
             // Sets one key and keeps the rest of the saved state.
             EditHeader(from, to, [](nlohmann::json& h) { h["prefs"]["Tournament Match Number"] = 2; });
         }},
        // A touch that did not happen: the recorded serve never comes.
        {"input",
         [](const std::string& from, const std::string& to) {
             // Leaves out the first line that holds a touch going down, with everything else
             // recorded on that line. The flag lets later touches through, so the recording
             // differs from the good one by one line only.
             std::ofstream out(to, std::ios::binary);
             bool dropped = false;
             for (const std::string& l : Lines(Slurp(from))) {
                 if (!dropped && l.find("[\"down\"") != std::string::npos) {
                     dropped = true;
                     continue;
                 }
                 out << l << "\n";
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name goes unquoted into a command line, where the space in "saved state" would
        // split it in two.
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string altered = P(name + ".replay"), events = P(name + ".jsonl");
        c.alter(rec, altered);
        RunResult r = Tennis("--headless --quiet --replay " + altered + " --events " + events);
        EXPECT_EQ(r.code, 1) << r.out;
        // Computed from the streams instead of written down as a number, so the test still holds
        // when a change to the game moves the frame.
        const long long frame = FirstDifferingFrame(Slurp(P("e.jsonl")), Slurp(events));
        ASSERT_GT(frame, 0) << "the altered run did the same";
        // The colon closes the number: without it, a message about frame 120 would also pass for
        // an expected frame 12.
        EXPECT_NE(r.out.find("drifted from its recording at frame " + std::to_string(frame) + ":"), std::string::npos)
            << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

// A command run with no network at all where the machine allows it (a network
// namespace of its own, not even loopback up); elsewhere as it is.
std::string Offline() {
    // Tried once per process, since the answer belongs to the machine and the probe starts a
    // command. The prefix ends in a space so that the binary's path can follow it directly.
    static const bool can = testing_support::Shell("unshare -n true").code == 0;
    return can ? "unshare -n " : "";
}

// Runs the game three ways that draw on something outside its own simulation: a revive choice,
// adverts closed by script, and answers from online services. Each recording must hold enough to
// give the same event stream again when none of those can be reached.
TEST_F(Recordings, EveryKindOfRunReplaysByteForByteWithNoNetwork) {
    using testing_support::HttpReply;
    using testing_support::HttpRequestSeen;
    // Stands in for both online services: /config gets the remote settings and any other path gets
    // an id.
    testing_support::TlsServer server(dir.path().string(), [](const HttpRequestSeen& r) {
        if (r.path == "/config") return HttpReply{HttpReply::Answer, 200, R"({"displayPopup": true})", {}};
        return HttpReply{HttpReply::Answer, 200, R"({"id":42})", {}};
    });
    // Points both services at the local server. The CA bundle goes with them so that the game can
    // accept that server's certificate.
    nlohmann::json online = {{"partnerApiHost", server.host()},
                             {"partnerPublicKey", testing_support::TestRsaKeys().publicPkcs1Pem},
                             {"caBundle", server.caBundle()},
                             {"remoteConfigUrl", server.url("/config")}};
    std::string closeEveryAdvert;
    // One close per second, at 1.5, 2.5 and so on up to 399.5, so the script need not know when an
    // advert opens.
    for (int t = 1; t < 400; ++t)
        closeEveryAdvert += "{\"time\": " + std::to_string(t) + ".5, \"advert\": \"close\"}\n";
    const std::string closing = dir.Write("close.jsonl", closeEveryAdvert);
    struct Case {
        const char* name;
        std::string args;
        const char* mustHold;  // in the event stream or the recording, so the case tries what it says
    } cases[] = {
        // The revive is written by the simulated player, which a replay does not run; a
        // beginner meets the revive offer within these points.
        {"revive in DE", "--autoplay --revive --region DE --seed 3 --skill 0.3 --points 12", "\"type\":\"revive\""},
        {"adverts closed early", "--autoplay --revive --region DE --seed 3 --skill 0.3 --points 12 --input " + closing,
         "[\"advert\"]"},
        {"online services answer",
         "--autoplay --points 4 --region DE --seed 2 --settings " + dir.Write("online.json", online.dump()),
         "\"net\":[[1,\"Success\",200,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        // Each from a fresh data folder: the ids it makes must be in the recording.
        const std::string rec = P(name + ".replay"), e1 = P(name + "-1.jsonl"), e2 = P(name + "-2.jsonl");
        // Only the recorded run gets a data folder and the case's own arguments; the replay
        // further down gets neither.
        RunResult r = Tennis("--headless --quiet " + c.args + " --data-dir " + P(name + "-data") + " --events " + e1 +
                             " --record " + rec);
        ASSERT_EQ(r.code, 0) << r.out;
        const std::string original = Slurp(e1);
        // The marker may be in either file, so both are searched as one text. Without this check a
        // case could pass although its revive, advert or answer did not happen.
        EXPECT_NE((original + Slurp(rec)).find(c.mustHold), std::string::npos)
            << "the run did not try what the case is for";
        // The stream shows an id made during this run, so the byte comparison below also proves
        // that the replay reuses that id and does not make a new one.
        EXPECT_NE(original.find("USER ID: "), std::string::npos);
        // The recorded run may have connected already, so the replay is judged by the change in
        // this count and not by zero.
        const int connections = server.connections();
        // Where a network namespace is available the replay could not connect at all; elsewhere
        // the connection count is what catches an attempt.
        r = testing_support::Shell(Offline() + TENNIS_BINARY " --headless --quiet --replay " + rec + " --events " + e2);
        EXPECT_EQ(r.code, 0) << r.out;
        // Comes before the full comparison so that a failure first names the frame, which is
        // easier to read than two whole streams.
        EXPECT_EQ(FirstDifferingFrame(original, Slurp(e2)), -1);
        EXPECT_EQ(original, Slurp(e2));
        EXPECT_EQ(server.connections(), connections) << "the replay opened a connection";
    }
    // The online case did talk to the server, both services, and kept their answers.
    std::map<std::string, int> paths;
    // Counts by path without the query. When there is no '?', find gives npos and substr keeps the
    // whole path.
    for (const HttpRequestSeen& r : server.requests()) ++paths[r.path.substr(0, r.path.find('?'))];
    EXPECT_GE(paths["/config"], 1);
    EXPECT_GE(server.requests().size(), 2u);
}

// A recording is made while its partner host does not answer, then its header is edited to name a
// live server. The replay must leave that server alone and print that it ignores the hosts in the
// file.
TEST_F(Recordings, AReplayNamingAPartnerHostOpensNoConnectionAndSaysSo) {
    using testing_support::HttpReply;
    using testing_support::HttpRequestSeen;
    // The server would answer any request, so the zero connections checked below come from the
    // replay's restraint and not from a refusal.
    testing_support::TlsServer server(dir.path().string(), [](const HttpRequestSeen&) {
        return HttpReply{HttpReply::Answer, 200, R"({"id":7})", {}};
    });
    // Recorded with no server at all: the recording holds the failed answers.
    nlohmann::json settings = {{"partnerApiHost", "127.0.0.1:9"},
                               {"partnerPublicKey", testing_support::TestRsaKeys().publicPkcs1Pem}};
    const std::string rec = P("shared.replay");
    ASSERT_EQ(Tennis("--headless --quiet --seconds 8 --region US --data-dir " + P("data") + " --settings " +
                     dir.Write("s.json", settings.dump()) + " --record " + rec)
                  .code,
              0);
    // Someone edits the shared recording to point the game at their server.
    const std::string edited = P("edited.replay");
    // Host and CA bundle are changed together, so a replay that did use the header's settings
    // would have what it needs to connect.
    EditHeader(rec, edited, [&](nlohmann::json& h) {
        h["settings"]["partnerApiHost"] = server.host();
        h["settings"]["caBundle"] = server.caBundle();
    });
    // The order of the redirections matters: stderr is joined to the pipe first and stdout is
    // dropped afterwards, so grep sees only stderr. The pipe's exit code is grep's, which is why
    // the test looks at the text and not at the code.
    RunResult r = Tennis("--headless --replay " + edited + " 2>&1 >/dev/null | grep '^tennis: '");
    EXPECT_NE(r.out.find("tennis: replay: the recording's service hosts, addresses and CA bundle are ignored"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(server.connections(), 0) << "the replay reached the server its recording names";
    EXPECT_TRUE(server.requests().empty());
}

// Takes one good recording and breaks it in many ways, from no file at all to numbers that do not
// fit their field. Whatever the damage, the answer must be a single "tennis: " line with the
// reason, and exit code 2.
TEST_F(Recordings, ABadRecordingIsOneLineAndExitTwo) {
    const std::string rec = P("good.replay");
    ASSERT_EQ(Tennis("--headless --quiet --seconds 2 --seed 2 --data-dir " + P("data") + " --record " + rec).code, 0);
    const std::string good = Slurp(rec);
    const std::string header = Lines(good).at(0);
    struct Case {
        const char* name;
        std::string text;  // "" for no file at all
        // A part of the expected message, so wording around it may change without breaking the
        // case.
        const char* says;
        // Null for most cases. When set, it makes the case's file from the good recording and
        // `text` stays empty.
        std::function<void(nlohmann::json&)> header = nullptr;  // an edit of the good recording's header
    } cases[] = {
        {"missing", "", "cannot read the recording"},
        {"empty", "\n", "not a tennis recording (empty)"},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not a tennis recording"},
        {"truncated header", header.substr(0, header.size() / 2) + "\n", "not a tennis recording"},
        {"another format", "", "a recording in format 7; this build plays format 2"},
        {"an older format", "", "a recording in format 1; this build plays format 2"},
        {"deep nesting", header + "\n{\"f\":1,\"in\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n",
         "nested deeper than 64 levels"},
        {"a huge frame", header + "\n{\"f\":1,\"in\":[[\"advert\"]],\"pad\":\"" + std::string(40u << 20, 'x') + "\"}\n",
         "a line longer than a recording's"},
        {"absurd input count",
         header + "\n{\"f\":1,\"in\":[" +
             [] {
                 // Builds 20001 entries, the first plus 20000 with a leading comma, so the list
                 // stays valid JSON and only its length is at fault.
                 std::string many = "[\"advert\"]";
                 for (int i = 0; i < 20000; ++i) many += ",[\"advert\"]";
                 return many;
             }() +
             "]}\n",
         "too many inputs in a frame"},
        {"absurd frame number", header + "\n{\"f\":1000000000000000}\n", "more frames than a recording holds"},
        {"absurd end", header + "\n{\"end\":4000000000000000000,\"h\":\"0000000000000000\",\"n\":1}\n",
         "more frames than a recording holds"},
        {"damaged answer", header + "\n{\"f\":1,\"net\":[[1,\"Teleported\",200,\"\",\"\"]]}\n",
         "an unknown request result"},
        {"another build", "", "recorded by build 0.0.1 deadbeef; this is build"},
        {"damaged frame", header + "\n{\"f\":1,\"in\":[[\"jump\",1,2]]}\n", "an unknown input \"jump\""},
        {"frames out of order", header + "\n{\"f\":5}\n{\"f\":3}\n", "frames out of order"},
        {"damaged hash", header + "\n{\"f\":1,\"h\":\"zz\",\"n\":1}\n", "a damaged hash"},
        {"strange device file", "", "an unknown device file"},
        // Such numbers once became one that reads (a format of 2^32 + 2 played as format 2, true a count
        // of 1, 2.5 frame 2) or, past 64 bits, were converted with undefined behaviour.
        {"a frame number past 64 bits", header + "\n{\"f\":13888888888888888888888}\n", "a number out of range"},
        {"a fractional frame", header + "\n{\"f\":2.5}\n", "a fraction where a whole number goes"},
        {"a format past its range", "", "a number out of range",
         [](nlohmann::json& h) { h["format"] = 4294967298ull; }},
        {"a screen past its range", "", "a number out of range",
         [](nlohmann::json& h) { h["screen"][0] = 4294968576ull; }},
        {"a seed past 64 bits", "", "a number out of range", [](nlohmann::json& h) { h["seed"] = 1.8e19; }},
        {"a touch count of true", header + "\n{\"f\":1,\"in\":[[\"touches\",true]]}\n", "a missing or mistyped field"},
        {"an answer status past its range", header + "\n{\"f\":1,\"net\":[[1,\"Success\",1e40,\"\",\"\"]]}\n",
         "a number out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string file = P(name + ".replay");
        // An empty text writes nothing, which is what the "missing" case wants. The other cases
        // with an empty text get their file from one of the header edits below.
        if (!c.text.empty()) dir.Write(name + ".replay", c.text);
        // This edit and the three after it are picked by the case's name, so a case renamed in the
        // table must be renamed here too. Otherwise no file is written and the message is about a
        // recording that cannot be read.
        if (std::string(c.name) == "another format")
            EditHeader(rec, file, [](nlohmann::json& h) { h["format"] = 7; });
        if (std::string(c.name) == "an older format") EditHeader(rec, file, [](nlohmann::json& h) { h["format"] = 1; });
        if (std::string(c.name) == "another build")
            EditHeader(rec, file, [](nlohmann::json& h) { h["build"] = "0.0.1 deadbeef"; });
        if (std::string(c.name) == "strange device file")
            EditHeader(rec, file, [](nlohmann::json& h) { h["files"]["../../etc/passwd"] = "x"; });
        // The wide numbers are chosen to look ordinary when cut to 32 bits: 4294968576 is 2^32 +
        // 1280, which would read as a screen 1280 wide. Only a range check made before the
        // conversion can tell.
        if (c.header) EditHeader(rec, file, c.header);
        RunResult r = Tennis("--headless --replay " + file);
        // 2 means that the recording could not be used at all, as opposed to 1 for a replay that
        // ran and drifted.
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(r.out.rfind("tennis: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // A replay takes its run from the recording, not from the command line.
    RunResult r = Tennis("--headless --replay " + rec + " --autoplay");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
}

// ---- the balance report

namespace {

// Just enough XML to read the chart: elements, attributes, text, comments and the declaration.
struct XmlNode {
    std::string name;
    // Values are kept as written between the quotes; entities are not decoded.
    std::map<std::string, std::string> attrs;
    // Child elements in document order. Text and comments are read past and leave no trace here.
    std::vector<XmlNode> children;
};

// A recursive descent over the text with one shared cursor, i_. Each step that succeeds leaves the
// cursor just after what it read, and the first failure is passed straight up through every level.
// A failed read leaves the cursor where it stopped, so a reader serves for one Read.
class XmlReader {
public:
    explicit XmlReader(const std::string& text) : s_(text) {}
    // False when the text is not well-formed.
    bool Read(XmlNode& root) {
        Skip();
        // The declaration may be absent. When present it is skipped up to its "?>" and its
        // contents are not looked at.
        if (s_.compare(i_, 5, "<?xml") == 0) {
            i_ = s_.find("?>", i_);
            if (i_ == std::string::npos) return false;
            i_ += 2;
        }
        Skip();
        if (!Element(root)) return false;
        Skip();
        // Only white space may follow the root. For "<a/><b/>" the cursor stops at 4 of 8
        // characters, so the text is refused.
        return i_ == s_.size();
    }

private:
    void Skip() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Gives an empty string when no name character is at the cursor. Element relies on that to
    // refuse a missing tag or attribute name.
    std::string Name() {
        std::size_t from = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == ':' ||
                                  s_[i_] == '_' || s_[i_] == '.'))
            ++i_;
        return s_.substr(from, i_ - from);
    }
    // Reads one element from its '<' to the end of its closing tag. The first loop takes the
    // attributes, the second the content, calling this method again for each child.
    bool Element(XmlNode& n) {
        if (i_ >= s_.size() || s_[i_] != '<') return false;
        ++i_;
        n.name = Name();
        if (n.name.empty()) return false;
        // Left in three ways: "/>" ends the element, '>' goes on to its content, and anything else
        // that is not an attribute fails.
        for (;;) {
            Skip();
            if (i_ >= s_.size()) return false;
            // An element closed in its own tag has no content, so the second loop is skipped. The
            // comma moves the cursor past both characters before returning true.
            if (s_.compare(i_, 2, "/>") == 0) return i_ += 2, true;
            if (s_[i_] == '>') break;
            std::string key = Name();
            Skip();
            if (key.empty() || i_ >= s_.size() || s_[i_] != '=') return false;
            ++i_;
            Skip();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
            // The value ends at the same kind of quote that opened it, so it may contain the other
            // kind.
            const char q = s_[i_++];
            std::size_t end = s_.find(q, i_);
            if (end == std::string::npos) return false;
            std::string value = s_.substr(i_, end - i_);
            // XML allows neither a bare '<' in a value nor the same attribute twice, so x="1"
            // x="2" is refused here.
            if (value.find('<') != std::string::npos || n.attrs.count(key)) return false;
            n.attrs[key] = value;
            i_ = end + 1;
        }
        ++i_;
        for (;;) {
            // Jumps over text to the next tag without storing or checking it. When no '<' is left
            // the element was not closed, as in "<a>".
            std::size_t lt = s_.find('<', i_);
            if (lt == std::string::npos) return false;
            i_ = lt;
            // Has to come before the child branch: Element would find no name after "<" in "<!--"
            // and fail.
            if (s_.compare(i_, 4, "<!--") == 0) {
                i_ = s_.find("-->", i_);
                if (i_ == std::string::npos) return false;
                i_ += 3;
            } else if (s_.compare(i_, 2, "</") == 0) {
                i_ += 2;
                // Tags must close in the order they opened. In "<a><b></a>" the content of b meets
                // the name a, which fails.
                if (Name() != n.name) return false;
                Skip();
                if (i_ >= s_.size() || s_[i_] != '>') return false;
                ++i_;
                return true;
            } else {
                // The child is added first and filled in place. The reference stays valid because
                // the nested call adds only to the child's own list.
                n.children.emplace_back();
                if (!Element(n.children.back())) return false;
            }
        }
    }
    // A reference and not a copy: the text must outlive the reader. A temporary passed in lasts
    // until the end of the full expression, which is long enough for XmlReader(...).Read(...) on
    // one line.
    const std::string& s_;
    std::size_t i_ = 0;
};

// Gathers matches depth first in document order, the starting node included, and goes on looking
// inside a match. The pointers lead into the tree, so it must outlive them and stay unchanged.
void Collect(const XmlNode& n, const std::string& name, std::vector<const XmlNode*>& out) {
    if (n.name == name) out.push_back(&n);
    for (const XmlNode& c : n.children) Collect(c, name, out);
}

}  // namespace

// Tests the reader itself, since the chart test below means something only if broken XML is
// refused.
TEST(XmlCheck, TellsWellFormedFromBroken) {
    XmlNode n;
    EXPECT_TRUE(XmlReader("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/><!-- c --><c y='2'>t</c></a>\n").Read(n));
    // Only b and c count; the comment and the text add no child.
    EXPECT_EQ(n.children.size(), 2u);
    for (const char* bad : {"<a><b></a>", "<a x=1/>", "<a x=\"1\" x=\"2\"/>", "<a>", "<a/><b/>", "<a></b>"}) {
        XmlNode m;
        EXPECT_FALSE(XmlReader(bad).Read(m)) << bad;
    }
}

// Plays the same 18 matches, 6 for each of 3 skills, with one process and with four, and wants
// identical files. It then checks the files against each other: match rows against point rows, one
// row against its match played alone, and the report's table and chart against the raw points.
TEST(BalanceReport, TheSameWhateverTheNumberOfProcessesWithASeriesPerSkill) {
    TempDir dir;
    // Kept small for the sanitizer build; 200 matches per skill were checked the same way with the release build.
    const std::string base = "--simulate 6 --skill 0.3,0.6,0.9 --seed 40 --quiet --out ";
    RunResult one = Tennis(base + (dir.path() / "one").string() + " --jobs 1");
    RunResult four = Tennis(base + (dir.path() / "four").string() + " --jobs 4");
    ASSERT_EQ(one.code, 0) << one.out;
    ASSERT_EQ(four.code, 0) << four.out;
    EXPECT_NE(four.out.find("simulate: 18 of 18 matches played"), std::string::npos) << four.out;
    // Equal to the byte, so the order in which the four processes finish must not reach any file.
    for (const char* f : {"matches.csv", "points.csv", "report.txt", "report.svg"}) {
        SCOPED_TRACE(f);
        const std::string a = Slurp((dir.path() / "one" / f).string());
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, Slurp((dir.path() / "four" / f).string()));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "four" / "matches")) << "the matches' own folders stay behind";

    // Every match has a row, and its points add up to the point rows.
    auto matches = Lines(Slurp((dir.path() / "one" / "matches.csv").string()));
    auto points = Lines(Slurp((dir.path() / "one" / "points.csv").string()));
    // A heading and 18 matches.
    ASSERT_EQ(matches.size(), 19u);
    std::size_t pointSum = 0;
    std::map<std::string, int> perSkill;
    std::string firstSeed;
    for (std::size_t i = 1; i < matches.size(); ++i) {
        std::vector<std::string> col;
        std::stringstream ss(matches[i]);
        for (std::string c; std::getline(ss, c, ',');) col.push_back(c);
        // Guards the fixed positions read below: 0 is the skill, 2 the seed, 3 the outcome and 6
        // the number of points.
        ASSERT_EQ(col.size(), 10u) << matches[i];
        EXPECT_EQ(col[3], "played") << matches[i];
        pointSum += std::stoul(col[6]);
        ++perSkill[col[0]];
        if (i == 1) firstSeed = col[2];
    }
    // The one extra line is the heading of points.csv.
    EXPECT_EQ(points.size(), pointSum + 1);
    EXPECT_EQ(perSkill, (std::map<std::string, int>{{"0.30", 6}, {"0.60", 6}, {"0.90", 6}}));

    // A row is the match its seed plays: the same points as the autoplayed match on its own.
    ASSERT_EQ(firstSeed, "40");
    // A folder of its own, so that the single match starts with no saved state from elsewhere.
    TempDir solo;
    RunResult r = Tennis("--headless --autoplay --quiet --skill 0.30 --seed 40 --data-dir " + solo.path().string() +
                         " --events " + (solo.path() / "e.jsonl").string());
    ASSERT_EQ(r.code, 0) << r.out;
    int soloPoints = 0;
    for (const std::string& l : Lines(Slurp((solo.path() / "e.jsonl").string())))
        soloPoints += l.find("\"type\":\"point\"") != std::string::npos;
    std::stringstream first(matches[1]);
    std::vector<std::string> col;
    for (std::string c; std::getline(first, c, ',');) col.push_back(c);
    // Compared as text, just as the number stands in the CSV.
    EXPECT_EQ(std::to_string(soloPoints), col[6]);

    // The report speaks of every skill.
    const std::string text = Slurp((dir.path() / "one" / "report.txt").string());
    for (const char* s : {"0.30", "0.60", "0.90", "win rate", "Rally length", "How points end", "diamonds/match"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // Its rallies are the point rows': each skill's median and share over 25 strokes.
    std::map<std::string, std::vector<int>> rallies;
    // Regroups the raw points by skill; column 5 holds the strokes of the rally.
    for (std::size_t i = 1; i < points.size(); ++i) {
        std::vector<std::string> c;
        std::stringstream ss(points[i]);
        for (std::string v; std::getline(ss, v, ',');) c.push_back(v);
        ASSERT_GE(c.size(), 6u) << points[i];
        rallies[c[0]].push_back(std::stoi(c[5]));
    }
    // The rows are searched from this heading on, so an earlier line of the report that starts
    // with the same skill cannot be taken for one.
    const auto rallyTable = text.find("Rally length");
    ASSERT_NE(rallyTable, std::string::npos);
    EXPECT_NE(text.find("median  over 25", rallyTable), std::string::npos);
    for (auto& [skill, v] : rallies) {
        SCOPED_TRACE("skill " + skill);
        std::sort(v.begin(), v.end());
        // Needs the sorted list. An odd count has a middle value; an even one takes the mean of
        // the middle two, so 3, 5, 8, 12 gives (5 + 8) / 2 = 6.5.
        const double median = v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
        // A rally of exactly 25 strokes does not count as over 25. One long rally in 8 gives 12.50
        // percent.
        const double over = 100.0 *
                            static_cast<double>(std::count_if(v.begin(), v.end(), [](int n) { return n > 25; })) /
                            static_cast<double>(v.size());
        // The newline ties the match to the start of a line, and the space after the skill ends
        // it.
        const auto row = text.find("\n" + skill + " ", rallyTable);
        ASSERT_NE(row, std::string::npos);
        const std::string line = text.substr(row + 1, text.find('\n', row + 1) - row - 1);
        char tail[64];
        // Has to follow the report's own column widths: a median of 6.5 fills 8 characters and a
        // share of 12.50 fills 7 before the percent sign.
        std::snprintf(tail, sizeof tail, "%8.1f%7.2f%%", median, over);
        EXPECT_EQ(line.substr(line.size() - std::string(tail).size()), tail) << line;
    }

    // The chart is XML with one series per skill.
    XmlNode svg;
    ASSERT_TRUE(XmlReader(Slurp((dir.path() / "one" / "report.svg").string())).Read(svg));
    EXPECT_EQ(svg.name, "svg");
    std::vector<const XmlNode*> groups;
    Collect(svg, "g", groups);
    std::vector<std::string> series;
    for (const XmlNode* g : groups)
        if (g->attrs.count("class") && g->attrs.at("class") == "series") {
            // A series without its skill is listed as an empty string, so the comparison below
            // fails and shows it, where at() would throw.
            series.push_back(g->attrs.count("data-skill") ? g->attrs.at("data-skill") : "");
            std::vector<const XmlNode*> lines;
            Collect(*g, "polyline", lines);
            EXPECT_EQ(lines.size(), 1u);
        }
    // Compares the order as well: the series stand in the order the skills were given.
    EXPECT_EQ(series, (std::vector<std::string>{"0.30", "0.60", "0.90"}));
}

// Values out of range and options that do not go together must be refused with one line and exit
// code 2, like a bad recording.
TEST(BalanceReport, BadCommandLinesAreOneLineAndExitTwo) {
    for (const char* args : {"--simulate 0", "--simulate 5 --skill 0.3,2", "--simulate 5 --jobs 0", "--jobs 2",
                             "--simulate 5 --autoplay --headless", "--skill 0.3,0.5 --autoplay --headless",
                             "--simulate 5 --out \"\""}) {
        SCOPED_TRACE(args);
        RunResult r = Tennis(args);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

// Splits one plan of 6 matches into four shards, merges them and wants the same report as an
// undivided run. Then it checks that the batch engines' variables choose the same slices, and that
// a wrong set of shards is refused.
TEST(BalanceReport, ShardsRunThroughGnuParallelMergeIntoTheOneProcessReport) {
    if (!testing_support::OnPath("parallel")) GTEST_SKIP() << "GNU Parallel is not installed (scripts/setup adds it)";
    TempDir dir;
    auto P = [&](const std::string& n) { return (dir.path() / n).string(); };
    // Starts with a space because it is appended straight to the binary's path in the shell
    // commands below.
    const std::string plan = " --simulate 3 --skill 0.3,0.8 --seed 11 --quiet";
    RunResult one = Tennis(plan + " --jobs 2 --out " + P("one"));
    ASSERT_EQ(one.code, 0) << one.out;
    // Parallel puts each of 0 to 3 in place of both {} marks, so every shard writes to a folder of
    // its own. It stops at the first failure and reports it in its exit code.
    RunResult shards = testing_support::Shell("parallel --will-cite --halt now,fail=1 " TENNIS_BINARY + plan +
                                              " --shard {}/4 --out " + P("shard-{}") + " ::: 0 1 2 3");
    ASSERT_EQ(shards.code, 0) << shards.out;
    const std::string all = P("shard-0") + " " + P("shard-1") + " " + P("shard-2") + " " + P("shard-3");
    // Any order of the folders gives the same report.
    RunResult merged = Tennis("--merge " + P("shard-3") + " " + P("shard-1") + " " + P("shard-0") + " " + P("shard-2") +
                              " --out " + P("merged"));
    ASSERT_EQ(merged.code, 0) << merged.out;
    for (const char* f : {"matches.csv", "points.csv", "report.txt", "report.svg"}) {
        SCOPED_TRACE(f);
        const std::string a = Slurp(P("one/") + f);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, Slurp(P("merged/") + f));
    }
    // Only the printed report is compared, since the lines ahead of it may differ between playing
    // and merging. If the heading is absent, substr throws and the test fails.
    EXPECT_EQ(merged.out.substr(merged.out.find("Balance report")), one.out.substr(one.out.find("Balance report")));
    // Each shard played its own slice: 6 matches in all, none twice.
    std::size_t rows = 0;
    // Each file's heading is taken off before the rows are added up.
    for (int i = 0; i < 4; ++i) rows += Lines(Slurp(P("shard-" + std::to_string(i) + "/matches.csv"))).size() - 1;
    EXPECT_EQ(rows, 6u);

    // The batch engines' variables name the same slices.
    struct Env {
        const char* name;
        std::string vars, shard;
        // The shard made above that must come out identical, byte for byte. For the Slurm array,
        // task 5 of a range that starts at 4 is slice 5 - 4 = 1. With "env/4" only the index comes
        // from the environment; with plain "env" the count does too.
        int same;
    } envs[] = {
        {"a Slurm array from 4", "SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_COUNT=4", "env", 1},
        {"a Kubernetes Indexed Job", "JOB_COMPLETION_INDEX=2", "env/4", 2},
        {"a Kubernetes Indexed Job, K in the environment", "JOB_COMPLETION_INDEX=3 TENNIS_SHARDS=4", "env", 3},
    };
    for (const Env& e : envs) {
        SCOPED_TRACE(e.name);
        // The overlap case further down merges the folder env-1 made here, so this loop has to run
        // first.
        const std::string out = P(std::string("env-") + std::to_string(e.same));
        RunResult r = testing_support::Shell("env " + e.vars + " " TENNIS_BINARY + plan + " --shard " + e.shard +
                                             " --out " + out);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(Slurp(out + "/shard.jsonl"), Slurp(P("shard-" + std::to_string(e.same) + "/shard.jsonl")));
    }

    // Shards that overlap or leave matches out are one line and exit 2, and write no report.
    struct Bad {
        const char* name;
        std::string dirs, says;
    } bads[] = {
        {"overlap", all + " " + P("env-1"), "the shards overlap: skill 0.30 match"},
        {"missing", P("shard-0") + " " + P("shard-2") + " " + P("shard-3"),
         "of 6 matches are in none of the shard folders"},
        {"not a shard", P("one"), "no balance shard in"},
        {"another plan", all + " " + P("other"), "holds shards of another report"},
    };
    // A complete report, shard 0 of 1, but with 2 matches per skill where the others have 3. The
    // table above holds only the path, so it is enough to make the folder before the loop.
    ASSERT_EQ(Tennis(" --simulate 2 --skill 0.3,0.8 --seed 11 --quiet --shard 0/1 --out " + P("other")).code, 0);
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.name);
        std::string out = P(std::string("bad-") + b.name);
        std::replace(out.begin(), out.end(), ' ', '-');
        RunResult r = Tennis("--merge " + b.dirs + " --out " + out);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
        EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
        // A refused merge must not leave a report that looks complete.
        EXPECT_FALSE(std::filesystem::exists(out + "/report.txt"));
    }
    for (const char* args : {"--shard 4/4 --simulate 2", "--shard 1 --simulate 2", "--shard 0/2", "--merge",
                             "--merge a --seed 3", "--shard env --simulate 2"}) {
        SCOPED_TRACE(args);
        // Clears the batch variables for the command, so that "--shard env" has nothing to read
        // even when the tests themselves run inside such a job.
        RunResult r = testing_support::Shell("env -u SLURM_ARRAY_TASK_ID -u JOB_COMPLETION_INDEX " TENNIS_BINARY " " +
                                             std::string(args));
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

// Three matches fail for one shared reason. The output must give that reason once, then say how
// many matches did not finish.
TEST(BalanceReport, AFailedMatchSaysWhyOnceForAllThatFailAlike) {
    TempDir dir;
    const std::string empty = (dir.path() / "no-data").string();
    // The folder exists but is empty, so the error is about the file missing from it.
    std::filesystem::create_directories(empty);
    RunResult r =
        Tennis("--simulate 3 --skill 0.5 --quiet --assets " + empty + " --out " + (dir.path() / "out").string());
    // 1 because the command line was fine and the matches failed; 2 is kept for a command that
    // cannot be run as given.
    EXPECT_EQ(r.code, 1) << r.out;
    // The child's own one-line error, said once for the three matches that failed alike.
    EXPECT_NE(r.out.find("failed: " + empty + "/scenes/build.json: cannot read the file"), std::string::npos) << r.out;
    std::size_t said = 0;
    // Stepping one past each hit lets find move on to the next; without it the loop would not end.
    for (std::size_t at = 0; (at = r.out.find("failed: ", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << r.out;
    EXPECT_NE(r.out.find("3 of 3 matches did not finish"), std::string::npos) << r.out;
}
