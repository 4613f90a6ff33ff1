// The partner reward client against a real HTTPS server on loopback: the
// encrypted advertising id, the answer's id in the save store, the balance
// popup, and every way a ping can fail.
#include "services/zorvane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/device/device.h"
#include "platform/device/http.h"
#include "platform/kinds/animator.h"
#include "shell/settings.h"
#include "support/frame_loop.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/tls_server.h"

using namespace testing_support;
using persistence::ManagerSave;
using services::ManagerZorvane;

namespace {

// A test boots the scene, starts a ping with SetupAdvId or CallApi, lets Settle run it to its end,
// and then compares three views of the result: what the server saw, what the log holds, and what
// StoredZorvaneId reads back. A new fixture is built for each test, so the folder, database and
// server are not shared between tests, but the client's static fields are, which is why state is
// reset on both sides of a test.
class ZorvaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        // The preference database lies in the context's own folder, so an id saved by one test
        // cannot be read back by the next.
        ctx.engine().prefs().Open(ctx.dir().path().string() + "/prefs.db");
        ctx.engine().extension<eng::Device>().SetDataDir(ctx.dir().path().string());
    }
    void TearDown() override { ResetAll(); }
    static void ResetAll() { eng::ResetAll(); }

    // The boot objects the client needs: the settings and the manager with its popup.
    void Boot(const std::string& extraSettings = "", bool withHost = true) {
        // The bundle comes from the same server that answers the pings, so its certificate
        // verifies; the key is the public half of the pair that DecryptBase64WithTestKey later
        // uses to open the header.
        nlohmann::json settings = {{"type", "Settings"},
                                   {"gameName", "tennis-slug"},
                                   {"partnerPublicKey", TestRsaKeys().publicPkcs1Pem},
                                   {"caBundle", server.caBundle()}};
        if (withHost) settings["partnerApiHost"] = server.host();
        // update() overwrites keys of the same name, so extraSettings wins over the defaults
        // above: {"partnerApiHost": ""} takes the server's host away again, while {"httpTimeout":
        // 0.5} just adds a key.
        if (!extraSettings.empty()) settings.update(nlohmann::json::parse(extraSettings));
        nlohmann::json scene = nlohmann::json::parse(R"({"objects": [
            {"name": "SETTINGS"},
            {"name": "ManagerZorvane",
             "components": [{"type": "ManagerZorvane", "popUpBalance": "ManagerZorvane/PopUp Balance"}],
             "children": [{"name": "PopUp Balance", "active": false,
                           "components": [{"type": "LegacyAnimation", "length": 0.5, "playAutomatically": false}],
                           "children": [{"name": "Content", "components": [{"type": "UIElement_PopUpBalance"}]}]}]}]})");
        // The settings go in by position: SETTINGS has to stay the first object of the scene text,
        // or the component would land on another object.
        scene["objects"][0]["components"] = nlohmann::json::array({settings});
        ASSERT_TRUE(ctx.LoadScene("Boot", scene.dump())) << ctx.engine().lastError();
        ManagerSave::Init();
    }

    // Runs frames until no ping is under way. With `timed`, checks that none of them
    // waited on the network; only where nothing is saved, since a save is a synced
    // database write that a busy disk may hold up.
    void Settle(bool timed = false) {
        auto& http = ctx.engine().extension<eng::HttpClient>();
        ctx.Step(1);
        FrameLoopResult r = RunFramesUntil(ctx, [&] { return http.pending() == 0; });
        EXPECT_TRUE(r.reached);
#ifndef TENNIS_SANITIZED  // a frame's length means nothing at the sanitizers' speed
        if (timed) {
            // The limit is a tenth of the 0.5 s timeout that the hanging server case sets, so a
            // frame that sat out that timeout would stand out clearly even on a slow machine.
            EXPECT_LT(r.longestFrameMs, 50.0);
        }
#else
        (void)timed;
#endif
        // One more frame after the last ping has ended, so that whatever its answer set off has
        // had a frame to run before the caller checks it.
        ctx.Step(1);
    }

    // What a fresh start of the app reads back from the preference database.
    std::string StoredZorvaneId() {
        // The reset drops the save store's values held in memory, so the id returned after Init
        // comes from the database. The scene objects stay: the two-call test still reads the popup
        // after calling this.
        eng::ResetAll();
        ManagerSave::Init();
        return ManagerSave::ZorvaneID();
    }

    eng::LegacyAnimation* PopupAnimation() {
        ManagerZorvane* m = ManagerZorvane::Instance();
        // The result is null when there is no manager as well as when its popup reference is
        // empty, so a test that expects a popup asserts this before it reads the play count.
        return m && m->popUpBalance.get() ? m->popUpBalance.get()->GetComponent<eng::LegacyAnimation>() : nullptr;
    }

    // The order of these two members matters. The server's initializer uses the context's folder,
    // so ctx must be built first, and as members are destroyed in reverse order the server also
    // goes before the folder does.
    SceneContext ctx;
    TlsServer server{ctx.dir().path().string(), [](const HttpRequestSeen&) { return HttpReply{HttpReply::Answer, 200, R"({"id":42})", {}}; }};
};

TEST_F(ZorvaneTest, BootPingSendsTheEncryptedAdvertisingIdAndSavesTheAnswer) {
    Boot();
    EXPECT_FALSE(ManagerZorvane::IsZorvane());
    ManagerZorvane::SetupAdvId();
    std::string adv = ctx.engine().extension<eng::Device>().AdvertisingId();
    EXPECT_EQ(ManagerZorvane::GetAdID(), adv);
    Settle();
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/games_api/tennis-slug/ping");
    // Equality with encodedId shows that the header carries what the client encoded; the
    // decryption two lines down shows that the encoded text really is the advertising id.
    EXPECT_EQ(seen[0].headers.at("authorization"), ManagerZorvane::encodedId);
    bool ok = false;
    EXPECT_EQ(DecryptBase64WithTestKey(seen[0].headers.at("authorization"), ok), adv);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ctx.log().Contains("Response: {\"id\":42}"));
    EXPECT_TRUE(ctx.log().Contains("Result: Success"));
    EXPECT_TRUE(ctx.log().Contains("NEW ID SAVED: 42"));
    EXPECT_EQ(ManagerZorvane::GetRequestStatus(), "Request Ok");
    EXPECT_TRUE(ManagerZorvane::HasRecievedID());
    EXPECT_TRUE(ManagerZorvane::IsZorvane());
    // The boot ping shows no popup.
    ASSERT_NE(PopupAnimation(), nullptr);
    EXPECT_EQ(PopupAnimation()->playCount(), 0);
    EXPECT_EQ(StoredZorvaneId(), "42");
    // The next launch says what it already has.
    ManagerZorvane::SetupAdvId();
    EXPECT_TRUE(ctx.log().Contains("EXISTING ID: 42"));
    // SetupAdvId has started a second ping; it is run to its end here so that none is under way
    // when the fixture is taken down.
    Settle();
}

// The answer is cut as text, not parsed as JSON. The expected values fit a cut at the colons that
// keeps the second piece without braces: {"a":1,"b":2} gives {"a" then 1,"b" then 2}, and so 1,"b"
// is saved. Quotes and spaces stay part of the id for the same reason.
TEST_F(ZorvaneTest, TheIdIsTakenFromTheAnswerAsItStands) {
    struct Case {
        std::string body;
        std::optional<std::string> saved;  // nullopt: nothing saved
        bool refused = false;              // with one error line saying so
    };
    // This pins the length limit from both sides: kMaxIdLength digits are still saved, and the
    // same digits with one more behind them are refused.
    const std::string longest(ManagerZorvane::kMaxIdLength, '7');
    const Case cases[] = {
        {R"({"id":42})", "42"},
        {R"({"id":"abc"})", "\"abc\""},
        {R"({"id": "abc" })", " \"abc\" "},
        {R"({"a":1,"b":2})", "1,\"b\""},
        {"no colon at all", std::nullopt},
        {"", std::nullopt},
        {R"({"id":"x||y"})", std::nullopt, true},  // would split the save string
        {R"({"id":x|})", std::nullopt, true},      // would join the next separator
        {"{\"id\":" + longest + "}", longest},
        {"{\"id\":" + longest + "8}", std::nullopt, true},
        {"{\"id\":\"a\nNEW ID SAVED: 1\"}", std::nullopt, true},  // a line of its own in the log
        {"{\"id\":\"\x1b[2J\x1b[H\"}", std::nullopt, true},       // a terminal's clear screen
        {std::string("{\"id\":\"a\0b\"}", 11), std::nullopt, true},
        {"{\"id\":\"tab\there\"}", std::nullopt, true},
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        // The cookie is a neighbour of the id in the same saved string. It is set before the ping
        // and read after the reload, so an id that broke the string's layout would show up as a
        // lost or changed cookie.
        ManagerSave::SetString("cookie", "t", true);
        // All cases share one boot, so what the last one left is cleared by hand: the id goes back
        // to "-1", which stands for none, and the flag and log are emptied. Otherwise a case that
        // saves nothing could pass or fail on its predecessor's result.
        ManagerSave::SetZorvaneID("-1");
        ManagerZorvane::hasRecievedID = false;
        ctx.log().Clear();
        std::string body = c.body;
        server.SetHandler([body](const HttpRequestSeen&) { return HttpReply{HttpReply::Answer, 200, body, {}}; });
        ManagerZorvane::SetupAdvId();
        Settle();
        // The status speaks of the request alone. It is "Request Ok" even for the rows whose id is
        // missing or refused, so it cannot be used to tell whether an id was saved.
        EXPECT_EQ(ManagerZorvane::GetRequestStatus(), "Request Ok");
        EXPECT_TRUE(ctx.log().Contains("Response: " + body));
        EXPECT_EQ(ManagerZorvane::HasRecievedID(), c.saved.has_value());
        EXPECT_EQ(ctx.log().Contains("NEW ID SAVED: " + c.saved.value_or("")), c.saved.has_value());
        EXPECT_EQ(StoredZorvaneId(), c.saved.value_or("-1"));
        // The count keeps two outcomes apart that both save nothing: an answer without an id is
        // passed over with no such error line, while an unacceptable id gives exactly one.
        int refusals = 0;
        for (const auto& l : ctx.log().lines())
            refusals += l.level == eng::LogLevel::Error && l.text.find("refused") != std::string::npos;
        EXPECT_EQ(refusals, c.refused ? 1 : 0);
        EXPECT_EQ(ManagerSave::GetString("cookie", "f"), "t");  // the rest of the store loads as before
    }
}

// What the log echo writes to standard error while `run` runs.
template <class F>
std::string StandardErrorOf(const std::string& file, F run) {
    // Text already buffered for the real standard error is flushed before descriptor 2 is
    // switched, or it would end up in the file.
    std::fflush(stderr);
    // A duplicate of descriptor 2 is kept so that the real standard error can be put back once
    // `run` is done. The file's own descriptor can be closed straight after dup2, because
    // descriptor 2 now holds the file open.
    int saved = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    eng::Log::SetEcho(true);
    run();
    eng::Log::SetEcho(false);
    // The flush has to come before descriptor 2 is put back, so that what `run` wrote reaches the
    // file and not the terminal.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return Slurp(file);
}

TEST_F(ZorvaneTest, AnAnswerReachesStandardErrorWithItsControlCharactersEscaped) {
    const std::string body = "{\"id\":\"\x1b[2J\rerror: fake\nline\"}";
    server.SetHandler([body](const HttpRequestSeen&) { return HttpReply{HttpReply::Answer, 200, body, {}}; });
    Boot();
    std::string err = StandardErrorOf(ctx.dir().path().string() + "/stderr.txt", [&] {
        ManagerZorvane::SetupAdvId();
        Settle();
    });
    EXPECT_TRUE(ctx.log().Contains("Response: " + body));  // the log itself keeps the answer as it came
    // Escape, carriage return and line feed come out as the visible text \x1b, \x0d and \x0a. The
    // real line end is found only behind the closing brace, so the whole answer stays on one line
    // and "error: fake" cannot pass for a line of its own.
    EXPECT_NE(err.find("Response: {\"id\":\"\\x1b[2J\\x0derror: fake\\x0aline\"}\n"), std::string::npos) << err;
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and fail
    // the comparison although it is no control character.
    for (char c : err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    EXPECT_EQ(StoredZorvaneId(), "-1");
}

TEST_F(ZorvaneTest, WithoutAdvertisingIdThePingGoesOutWithAnEmptyHeader) {
    ctx.engine().extension<eng::Device>().SetAdvertisingIdAvailable(false);
    Boot();
    ManagerZorvane::SetupAdvId();
    Settle();
    EXPECT_EQ(ManagerZorvane::GetAdID(), "");
    EXPECT_EQ(ManagerZorvane::encodedId, "");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The header has to be present and empty, which differs from being left out. The assertion
    // also guards the at() below, which throws on a missing key.
    ASSERT_TRUE(seen[0].HasHeader("authorization"));
    EXPECT_EQ(seen[0].headers.at("authorization"), "");
    EXPECT_EQ(StoredZorvaneId(), "42");
}

TEST_F(ZorvaneTest, ABadPublicKeyLogsAndStillPingsWithAnEmptyHeader) {
    // Inside the raw string \r\n is a JSON escape, so the key reaches the settings with real line
    // breaks. The armour lines are well formed and the body between them is what cannot be read as
    // a key.
    Boot(R"({"partnerPublicKey": "-----BEGIN RSA PUBLIC KEY-----\r\nAAAA\r\n-----END RSA PUBLIC KEY-----\r\n"})");
    ManagerZorvane::SetupAdvId();
    Settle();
    EXPECT_NE(ManagerZorvane::GetAdID(), "");
    EXPECT_EQ(ManagerZorvane::encodedId, "");
    bool logged = false;
    for (auto& l : ctx.log().lines())
        logged = logged || (l.level == eng::LogLevel::Error && l.text.starts_with("ManagerZorvane: cannot encrypt"));
    EXPECT_TRUE(logged);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("authorization"), "");
}

TEST_F(ZorvaneTest, TwoCallsInOneFrameSaveBothAnswersInArrivalOrderAndReplayThePopup) {
    Boot();
    int n = 0;
    std::mutex mu;
    // The first request is answered last.
    server.SetHandler([&](const HttpRequestSeen&) {
        // The two requests may be handled at the same time, so the counter is guarded. It numbers
        // them as they reach the server; which of the two calls that was makes no difference,
        // since the calls are alike.
        std::lock_guard<std::mutex> lock(mu);
        ++n;
        return n == 1 ? HttpReply{HttpReply::Answer, 200, R"({"id":"slow"})", {}, 400}
                      : HttpReply{HttpReply::Answer, 200, R"({"id":"fast"})", {}, 0};
    });
    ManagerZorvane::CallApi();
    ManagerZorvane::CallApi();
    Settle();
    EXPECT_EQ(server.requests().size(), 2u);
    std::vector<std::string> saved;
    for (auto& l : ctx.log().lines())
        if (l.text.starts_with("NEW ID SAVED: ")) saved.push_back(l.text);
    EXPECT_EQ(saved, (std::vector<std::string>{"NEW ID SAVED: \"fast\"", "NEW ID SAVED: \"slow\""}));
    // The later arrival overwrites the earlier one, so the id that lasts belongs to the answer
    // that came in last, not to the call made last.
    EXPECT_EQ(StoredZorvaneId(), "\"slow\"");
    ASSERT_NE(PopupAnimation(), nullptr);
    EXPECT_TRUE(ManagerZorvane::Instance()->popUpBalance.get()->activeInHierarchy());
    EXPECT_EQ(PopupAnimation()->playCount(), 2);
}

TEST_F(ZorvaneTest, TheBalancePopupHidesAfterThreeGameSecondsAndShowsInFullNextTime) {
    Boot();
    // The pointer stays good through both rounds because hiding the popup just deactivates the
    // object.
    eng::SceneObject* popup = ManagerZorvane::Instance()->popUpBalance.get();
    ASSERT_NE(popup, nullptr);
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE(show);
        ManagerZorvane::CallApi();
        Settle();
        ASSERT_TRUE(popup->activeInHierarchy());
        ASSERT_NE(ctx.engine().Find("ManagerZorvane/PopUp Balance/Content"), nullptr);
        // The two steps sit half a second either side of the three-second mark: still up after 2.5
        // s, gone after 3.5 s. The margin absorbs the frames that Settle runs after the show.
        ctx.Simulate(2.5);
        EXPECT_TRUE(popup->activeInHierarchy());
        ctx.Simulate(1.0);
        EXPECT_FALSE(popup->activeInHierarchy());
    }
    // A show while it is up gives it its three seconds again.
    ManagerZorvane::CallApi();
    Settle();
    ctx.Simulate(2.0);
    ManagerZorvane::CallApi();
    Settle();
    // At this point 4.5 s have passed since the first show and 2.5 s since the second. The popup
    // can be up only if the second show started the time afresh; one second later, at 3.5 s, it is
    // down.
    ctx.Simulate(2.5);
    EXPECT_TRUE(popup->activeInHierarchy());
    ctx.Simulate(1.0);
    EXPECT_FALSE(popup->activeInHierarchy());
}

TEST_F(ZorvaneTest, EveryFailedPingIsARequestErrorThatSavesNothing) {
    struct Case {
        const char* name;
        HttpReply reply;
        std::string settings;
    };
    // These are 1024 * 1024 + 1 digits, so the number alone is already longer than a mebibyte
    // before the braces and the key are added.
    std::string big(1048577, '9');
    // An empty reply marks the cases that are decided before the server's answer could count, by
    // the settings alone: a closed port, a foreign certificate bundle, no host, a malformed host.
    // The hanging server comes with a half-second timeout so that the case does not wait out the
    // default of 30.
    const Case cases[] = {
        {"connection refused", {}, R"({"partnerApiHost": "127.0.0.1:)" + std::to_string(ClosedPort()) + "\"}"},
        {"HTTP 500", {HttpReply::Answer, 500, R"({"id":1})", {}}, ""},
        {"a reset", {HttpReply::Reset, 0, "", {}}, ""},
        {"a body over the cap", {HttpReply::AnswerUntilClose, 200, "{\"id\":" + big + "}", {}}, ""},
        {"a server that never answers", {HttpReply::Hang, 0, "", {}}, R"({"httpTimeout": 0.5})"},
        {"an untrusted certificate",
         {},
         nlohmann::json({{"caBundle", WriteUnrelatedCaBundle(ctx.dir().path().string())}}).dump()},
        {"no host set and the local stand-in failing", {}, R"({"partnerApiHost": "", "localPartnerFails": true})"},
        {"a host that is not a host", {}, R"({"partnerApiHost": "example.com/x?y"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAll();
        ctx.log().Clear();
        server.SetHandler([r = c.reply](const HttpRequestSeen&) { return r; });
        Boot(c.settings);
        // The server keeps its list of requests over all cases, so the last check compares with
        // the count from before the ping and not with zero.
        std::size_t before = server.requests().size();
        ManagerZorvane::CallApi();
        Settle(true);
        EXPECT_EQ(ManagerZorvane::GetRequestStatus(), "Request Error");
        int errors = 0;
        for (auto& l : ctx.log().lines()) errors += l.level == eng::LogLevel::Error && !l.text.empty();
        EXPECT_GE(errors, 1);
        EXPECT_FALSE(ctx.log().Contains("Result: Success"));
        EXPECT_FALSE(ManagerZorvane::HasRecievedID());
        EXPECT_EQ(PopupAnimation()->playCount(), 0);
        EXPECT_EQ(StoredZorvaneId(), "-1");
        if (std::string(c.name).starts_with("no host set")) {
            EXPECT_TRUE(ctx.log().Contains(eng::LogLevel::Error, "the local partner service is set to fail"));
            // With an empty host the ping goes to the local partner service, so the HTTPS server
            // must not see a further request.
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST_F(ZorvaneTest, PartnerUserFlagAndTheStoreRefusingSeparators) {
    Boot();
    EXPECT_EQ(ManagerSave::ZorvaneID(), "-1");
    EXPECT_FALSE(ManagerZorvane::IsZorvane());
    // Being a partner user depends on the saved id differing from "-1" and not on its having any
    // text: an empty id counts as one.
    ManagerSave::SetZorvaneID("");
    EXPECT_TRUE(ManagerZorvane::IsZorvane());
    ManagerSave::SetZorvaneID("77");
    // In the saved string "::" parts a key from its value and "||" parts one pair from the next.
    // "x|" holds neither, but followed by a separator it would read "x|||", and the split would
    // fall one character early. A refused value leaves the earlier 77 in place, in memory and in
    // the database.
    for (const char* bad : {"a::b", "a||b", "x|", "::", "||"}) {
        SCOPED_TRACE(bad);
        ManagerSave::SetZorvaneID(bad);
        EXPECT_EQ(ManagerSave::ZorvaneID(), "77");
        EXPECT_EQ(StoredZorvaneId(), "77");
    }
}

TEST_F(ZorvaneTest, AScenesOwnPopupIsLentToTheRunningManager) {
    Boot();
    ManagerZorvane* running = ManagerZorvane::Instance();
    ASSERT_NE(running, nullptr);
    eng::KeepAcrossLoads(&running->gameObject());
    // The reference is emptied so that the popup found after the load can only have come from the
    // second scene. The names confirm it: the boot scene's popup is called "PopUp Balance", this
    // one "PopUp".
    running->popUpBalance = eng::Ref<eng::SceneObject>();
    ASSERT_TRUE(ctx.LoadScene("Match", R"({"objects": [{"name": "ManagerZorvane",
        "components": [{"type": "ManagerZorvane", "popUpBalance": "ManagerZorvane/PopUp"}],
        "children": [{"name": "PopUp", "active": false, "components": [{"type": "LegacyAnimation", "playAutomatically": false}]}]}]})"));
    EXPECT_EQ(ManagerZorvane::Instance(), running);
    ASSERT_NE(running->popUpBalance.get(), nullptr);
    EXPECT_EQ(running->popUpBalance.get()->name(), "PopUp");
}

}  // namespace

namespace {

TEST(ZorvaneSettings, NoServiceAddressOrKeyIsBuiltIn) {
    eng::ResetAll();
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Boot", R"({"objects": [{"name": "SETTINGS", "components": [{"type": "Settings"}]}]})"));
    shell::Settings* s = shell::Settings::Instance();
    ASSERT_NE(s, nullptr);
    for (const std::string* v : {&s->partnerApiHost, &s->partnerPublicKey, &s->caBundle, &s->remoteConfigUrl,
                                 &s->analyticsUrl})
        EXPECT_EQ(*v, "");
    EXPECT_EQ(s->httpTimeout, 30.f);
    // An empty result means there is no usable address; it is the answer for an empty host as well
    // as for a malformed one. A port is accepted as part of the host.
    EXPECT_EQ(ManagerZorvane::PingUrlForHost(""), "");
    EXPECT_EQ(ManagerZorvane::PingUrlForHost("api.example.com:8443"), "https://api.example.com:8443/games_api/##game-slug##/ping");
    // Each of these would change the meaning of the finished URL: a slash, question mark or hash
    // ends the host part, text before an at sign is read as user information, and a space or line
    // break would cut the request line.
    for (const char* bad : {"a/b", "a?b", "a#b", "user@host", "a b", "a\r\nb"}) EXPECT_EQ(ManagerZorvane::PingUrlForHost(bad), "") << bad;
    eng::ResetAll();
}

}  // namespace
