// HTTPS requests against a real TLS server on loopback, and the RSA and Base64
// helpers the partner client uses.
#include "platform/device/http.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/crypto.h"
#include "support/frame_loop.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/tls_server.h"

using namespace eng;
using namespace testing_support;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
// Builds the options for one request. An empty ca is left empty here: Run then fills in the
// server's own bundle, while a request sent straight through Http::Send goes out without one. The
// default total timeout of 30 is above the 20 seconds that Run waits, so a request that never ends
// shows up first as a loop that was not reached.
HttpRequestOptions Req(std::string method, std::string url, Headers headers = {}, std::string body = "",
                     std::string ca = "", double totalTimeout = 30.0) {
    HttpRequestOptions s;
    s.method = std::move(method);
    s.url = std::move(url);
    s.headers = std::move(headers);
    s.body = std::move(body);
    s.caBundle = std::move(ca);
    s.totalTimeout = totalTimeout;
    return s;
}

class HttpTest : public ::testing::Test {
protected:
    // Sends the request and steps engine frames until it is done or maxSeconds have passed,
    // because the answer is delivered by the frame loop. A request that isn't done by then fails
    // the test here, though the response is still returned.
    HttpResponse Run(HttpRequestOptions req, double maxSeconds = 20.0) {
        // Only an empty bundle is replaced, so a test that wants different trust passes its own
        // bundle, and one that wants none must bypass Run.
        if (req.caBundle.empty()) req.caBundle = server.caBundle();
        HttpRequest r = Http::Send(std::move(req));
        FrameLoopResult loop = RunFramesUntil(ctx, [&] { return r.done(); }, maxSeconds);
        EXPECT_TRUE(loop.reached);
#ifndef TENNIS_SANITIZED  // a frame's length means nothing at the sanitizers' speed
        // The longest frame is bounded because a request must not stall the loop: waiting for the
        // network inside a frame would show up here.
        EXPECT_LT(loop.longestFrameMs, 50.0);
#endif
        return r.response();
    }
    // Declared before the server, whose initializer asks it for a directory. Members are destroyed
    // in reverse order, so the server also goes first.
    SceneContext ctx;
    // The default handler echoes what arrived, so a test can check method, path with query, and
    // body in one string: a GET of /config?x=1 with no body answers "GET /config?x=1 []".
    TlsServer server{ctx.dir().path().string(), [](const HttpRequestSeen& r) {
                         HttpReply a;
                         a.body = r.method + " " + r.path + " [" + r.body + "]";
                         return a;
                     }};
};

TEST_F(HttpTest, GetAndPostWithHeadersReachTheServer) {
    HttpResponse got = Run(Req("GET", server.url("/config?x=1"), {{"X-Game", "tennis"}}));
    EXPECT_EQ(got.result, HttpResult::Success);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "GET /config?x=1 []");
    EXPECT_EQ(got.error, "");
    HttpResponse posted = Run(Req("POST", server.url("/games_api/tennis/ping"), {{"Authorization", ""}, {"X-Two", "b"}}, "a=1"));
    EXPECT_EQ(posted.result, HttpResult::Success);
    EXPECT_EQ(posted.body, "POST /games_api/tennis/ping [a=1]");
    auto seen = server.requests();
    // Must hold before the entries are indexed below, so it is an assertion that ends the test.
    ASSERT_EQ(seen.size(), 2u);
    // Recorded header names are looked up in lower case, whatever case they were sent in: X-Game
    // is found as x-game.
    EXPECT_EQ(seen[0].headers.at("x-game"), "tennis");
    // An empty value is still sent as a header.
    ASSERT_TRUE(seen[1].HasHeader("authorization"));
    EXPECT_EQ(seen[1].headers.at("authorization"), "");
    EXPECT_EQ(seen[1].headers.at("x-two"), "b");
    // The test never set this header; the client adds it to a POST that carries a body.
    EXPECT_EQ(seen[1].headers.at("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, EveryFailureEndsAsAnErrorWithItsReason) {
    struct Case {
        const char* name;
        HttpReply reply;
        HttpResult result;
        // A piece the error text must contain. An empty piece matches any text, so the loop checks
        // separately that the error isn't empty.
        const char* errorHas;
        // The status the response must carry, which is 0 when the connection broke before a status
        // line came.
        long status;
    };
    // One byte more than the cap of 1048576.
    std::string big(1048577, 'x');
    // The redirect row expects the 302 itself, so redirects are not followed; following it would
    // lead to another address and another error. Both rows over the cap use the same body, once
    // with its length announced and once ended by closing the connection, where the size shows
    // only as the bytes arrive.
    const Case cases[] = {
        {"500", {HttpReply::Answer, 500, "oops", {}}, HttpResult::ProtocolError, "HTTP/1.1 500 Internal Server Error", 500},
        {"404", {HttpReply::Answer, 404, "", {}}, HttpResult::ProtocolError, "404", 404},
        {"redirect", {HttpReply::Answer, 302, "", {{"Location", "https://127.0.0.1:1/"}}}, HttpResult::ProtocolError,
         "302", 302},
        {"reset", {HttpReply::Reset, 0, "", {}}, HttpResult::ConnectionError, "", 0},
        {"over the cap with a length", {HttpReply::Answer, 200, big, {}}, HttpResult::ConnectionError,
         "larger than 1048576 bytes", 200},
        {"over the cap without a length", {HttpReply::AnswerUntilClose, 200, big, {}}, HttpResult::ConnectionError,
         "larger than 1048576 bytes", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to this row rather than copying it. That holds because the row's
        // request runs within the same iteration, and a new handler is set before the next
        // request.
        server.SetHandler([&](const HttpRequestSeen&) { return c.reply; });
        HttpResponse r = Run(Req("POST", server.url("/p")));
        EXPECT_EQ(r.result, c.result) << r.error;
        EXPECT_NE(r.error, "");
        EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
        EXPECT_EQ(r.status, c.status);
        // A body over the cap is dropped whole instead of being handed on cut short, even though
        // the status stays 200. Protocol errors are left out, since such an answer can have a body
        // of its own, like "oops" above.
        if (c.result == HttpResult::ConnectionError) {
            EXPECT_EQ(r.body, "");
        }
    }
    // Exactly the cap is still an answer.
    std::string cap(1048576, 'y');
    server.SetHandler([&](const HttpRequestSeen&) { return HttpReply{HttpReply::AnswerUntilClose, 200, cap, {}}; });
    HttpResponse r = Run(Req("GET", server.url("/p")));
    EXPECT_EQ(r.result, HttpResult::Success) << r.error;
    EXPECT_EQ(r.body.size(), cap.size());
}

TEST_F(HttpTest, RefusedSilentAndUntrustedEndAsConnectionErrors) {
    HttpResponse refused = Run(Req("GET", "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
    EXPECT_EQ(refused.result, HttpResult::ConnectionError);
    EXPECT_NE(refused.error, "");

    // The server takes the request and never answers, so only the request's own timeout of 0.5 can
    // end it, long before Run's limit.
    server.SetHandler([](const HttpRequestSeen&) { return HttpReply{HttpReply::Hang, 0, "", {}}; });
    HttpResponse silent = Run(Req("GET", server.url("/"), {}, "", "", 0.5));
    EXPECT_EQ(silent.result, HttpResult::ConnectionError);
    EXPECT_NE(silent.error.find("timed out"), std::string::npos) << silent.error;

    server.SetHandler({});
    // The bundle isn't empty, so Run leaves it alone. The handshake fails on the certificate
    // before any HTTP is exchanged, so the handler plays no part.
    HttpResponse untrusted = Run(Req("GET", server.url("/"), {}, "", WriteUnrelatedCaBundle(ctx.dir().path().string())));
    EXPECT_EQ(untrusted.result, HttpResult::ConnectionError);
    EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

    // The system's store does not know the test's certificate either.
    HttpRequest sys = Http::Send(Req("GET", server.url("/")));
    ASSERT_TRUE(RunFramesUntil(ctx, [&] { return sys.done(); }).reached);
    EXPECT_EQ(sys.response().result, HttpResult::ConnectionError);
    EXPECT_NE(sys.response().error.find("certificate"), std::string::npos) << sys.response().error;

    // A host name the certificate does not carry.
    HttpResponse wrongName = Run(Req("GET", "https://127.0.0.2:" + std::to_string(server.port()) + "/"));
    // Run supplied the bundle that fits the server, so missing trust is not what fails here. Only
    // the kind of result is checked, not the wording.
    EXPECT_EQ(wrongName.result, HttpResult::ConnectionError);
}

TEST_F(HttpTest, OnlyHttpsAndCleanRequestsAreSent) {
    struct Case {
        const char* name;
        HttpRequestOptions req;
    };
    // The line break row would turn one header into two on the wire, with X-Evil as the second,
    // and a colon in a name would move the border between name and value.
    const Case cases[] = {
        {"plain http", Req("GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/")},
        {"a header with a line break", Req("GET", server.url("/"), {{"Authorization", "a\r\nX-Evil: 1"}})},
        {"a header name with a colon", Req("GET", server.url("/"), {{"A:B", "c"}})},
        {"another method", Req("DELETE", server.url("/"))},
        {"no address", Req("GET", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse r = Run(c.req);
        EXPECT_EQ(r.result, HttpResult::ConnectionError);
        EXPECT_NE(r.error, "");
    }
    // An error result alone could also come from an exchange that went wrong; the empty list shows
    // that no request was received.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HttpTest, ARequestRefusedBeforeItIsSentWritesItsEventToo) {
    const std::string events = ctx.dir().path().string() + "/events.jsonl";
    // The event file has to be open before the first request runs, as the loop reads each event
    // back from it.
    ASSERT_TRUE(ctx.engine().events().Open(events));
    struct Case {
        const char* name;
        HttpRequestOptions req;
        bool online;
        std::string line;  // the event's fields after its time
    };
    // The offline row sends a query with a key in it and expects the event's url to stop at /ping,
    // so what follows the question mark stays out of the file.
    const Case cases[] = {
        {"offline", Req("POST", server.url("/ping?key=secret")), false,
         R"("type":"http","method":"POST","url":")" + server.url("/ping") +
             R"(","result":"ConnectionError","status":0})"},
        {"no address", Req("GET", ""), true,
         R"("type":"http","method":"GET","url":"","result":"ConnectionError","status":0})"},
        {"another method", Req("DELETE", server.url("/")), true,
         R"("type":"http","method":"DELETE","url":")" + server.url("/") +
             R"(","result":"ConnectionError","status":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.engine().SetNetworkReachable(c.online);
        HttpResponse r = Run(c.req);
        EXPECT_EQ(r.result, HttpResult::ConnectionError);
        // The file grows from row to row and is searched as a whole. The rows differ in method or
        // url, so an event from an earlier row can't satisfy a later one.
        EXPECT_NE(Slurp(events).find(c.line), std::string::npos) << Slurp(events);
    }
    // Reachability belongs to the engine, not to the request, so it is put back after the offline
    // row's setting.
    ctx.engine().SetNetworkReachable(true);
    EXPECT_EQ(server.requests().size(), 0u);
}

// A routine that awaits a request resumes on the main thread in the frame whose start saw
// the answer; a callback runs in that same pass.
class Fetcher : public Component {
    ENG_COMPONENT(Fetcher)
public:
    // The test sets url and ca before the first frame, since OnFirstRun sends the request with
    // them; got receives the body once the routine resumes.
    std::string url, ca, got;
    // Stays -1 until the event happens, so a value of 0 or more tells the waiting test that it
    // has.
    long long resumedFrame = -1, callbackFrame = -1;
    bool started = false;
    Routine Fetch() {
        // The callback holds a Ref and asks it for the component when the answer comes. A bare
        // this would dangle if the object were destroyed while the request was under way.
        HttpRequest r = Http::Send(Req("GET", url, {}, "", ca),
                                   [self = Ref<Fetcher>(this)](const HttpResponse&) {
                                       if (Fetcher* f = self.get()) f->callbackFrame = Time::frameCount();
                                   });
        co_await r;
        got = r.response().body;
        resumedFrame = Time::frameCount();
    }
    // Sets started, so a test can be sure the request went out before it destroys the object.
    void OnFirstRun() override {
        started = true;
        StartRoutine(Fetch());
    }
};

TEST_F(HttpTest, CompletionResumesTheWaitingRoutineThatFrame) {
    ctx.engine().registry().Register<Fetcher>();
    auto* o = ctx.engine().CreateObject("F");
    auto* f = o->AddComponent<Fetcher>();
    f->url = server.url("/r");
    f->ca = server.caBundle();
    FrameLoopResult loop = RunFramesUntil(ctx, [&] { return f->resumedFrame >= 0; });
    ASSERT_TRUE(loop.reached);
    EXPECT_EQ(f->got, "GET /r []");
    // Frame counts are compared rather than times: equal numbers mean that no frame passed between
    // the callback and the routine.
    EXPECT_EQ(f->resumedFrame, f->callbackFrame);
    EXPECT_EQ(ctx.engine().extension<HttpClient>().pending(), 0u);
}

TEST_F(HttpTest, AStoppedRoutineIsNotResumedByALateAnswer) {
    ctx.engine().registry().Register<Fetcher>();
    auto* o = ctx.engine().CreateObject("F");
    auto* f = o->AddComponent<Fetcher>();
    f->url = server.url("/r");
    f->ca = server.caBundle();
    // One frame is enough for OnFirstRun to start the routine and send the request.
    ctx.Step(1);
    ASSERT_TRUE(f->started);
    Engine::Current().Destroy(o);
    ctx.Step(1);
    HttpClient& http = ctx.engine().extension<HttpClient>();
    // The client is asked directly when it has finished, because the component that waited for the
    // answer is gone.
    ASSERT_TRUE(RunFramesUntil(ctx, [&] { return http.pending() == 0; }).reached);
    ctx.Step(2);  // nothing to resume, nothing touched
}

TEST(Crypto, Base64RoundTripsAndRefusesJunk) {
    struct Case {
        const char* clear;
        const char* encoded;
    };
    // The lengths cover each padding: one byte gives two '=', two bytes give one, three give none.
    // The last case has bytes above 127 and needs '/': ff fe splits into the six-bit values 63, 63
    // and 56, which are "//4", plus one '='.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{"\xff\xfe", "//4="}}) {
        EXPECT_EQ(Base64Encode(c.clear), c.encoded);
        std::string back;
        EXPECT_TRUE(Base64Decode(c.encoded, back));
        EXPECT_EQ(back, c.clear);
    }
    std::string out;
    // In order: a length that isn't a multiple of four, too much padding, data after padding, a
    // line break, a character of the URL-safe alphabet, and padding in front.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "=Zm9"}) EXPECT_FALSE(Base64Decode(bad, out)) << bad;
}

TEST(Crypto, EncryptsOneBlockThatTheKeyHolderReads) {
    const RsaTestKeys& keys = TestRsaKeys();
    ASSERT_NE(keys.publicPkcs1Pem.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    // The key's lines end in CR LF, so the encryptions below also show that such line ends are
    // accepted.
    ASSERT_NE(keys.publicPkcs1Pem.find("\r\n"), std::string::npos);
    std::string id = "38400000-8cf0-11bd-b23e-10b96e40000d";
    std::string a, b, error;
    ASSERT_TRUE(RsaEncryptPkcs1(id, keys.publicPkcs1Pem, a, error)) << error;
    ASSERT_TRUE(RsaEncryptPkcs1(id, keys.publicPkcs1Pem, b, error)) << error;
    // The cipher text is as long as the key's modulus, 256 bytes for 2048 bits.
    EXPECT_EQ(a.size(), 256u);
    EXPECT_NE(a, b);  // random padding
    std::string text = Base64Encode(a);
    // 256 bytes make 86 groups of three, the last one padded, and each group gives four
    // characters: 86 × 4 = 344.
    EXPECT_EQ(text.size(), 344u);
    bool ok = false;
    EXPECT_EQ(DecryptBase64WithTestKey(text, ok), id);
    EXPECT_TRUE(ok);
    // The longest text one block takes, and one byte more.
    EXPECT_TRUE(RsaEncryptPkcs1(std::string(245, 'a'), keys.publicPkcs1Pem, a, error)) << error;
    // PKCS #1 v1.5 padding takes at least 11 bytes of the block, which leaves 256 − 11 = 245 for
    // the text.
    EXPECT_FALSE(RsaEncryptPkcs1(std::string(246, 'a'), keys.publicPkcs1Pem, a, error));
    // The string still held the cipher text of the call before, so a failure has to clear it.
    EXPECT_TRUE(a.empty());
    EXPECT_NE(error.find("too long"), std::string::npos);
}

TEST(Crypto, ABadKeyIsAnErrorResult) {
    const std::string& good = TestRsaKeys().publicPkcs1Pem;
    std::string damaged = good;
    damaged[good.size() / 2] = '*';  // not Base64
    // The keys go wrong at different depths: no PEM at all, a body cut off before its end line, a
    // broken character inside the body, a correct frame with nothing in it, and a beginning of the
    // private key.
    for (const std::string& key : {std::string(""), std::string("not a key"), good.substr(0, good.size() / 2), damaged,
                                   std::string("-----BEGIN RSA PUBLIC KEY-----\r\n-----END RSA PUBLIC KEY-----\r\n"),
                                   TestRsaKeys().privatePem.substr(0, 40)}) {
        std::string cipher, error;
        EXPECT_FALSE(RsaEncryptPkcs1("id", key, cipher, error)) << key;
        EXPECT_NE(error, "");
        EXPECT_TRUE(cipher.empty());
    }
}

}  // namespace
