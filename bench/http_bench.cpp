// What a pending HTTPS request adds to a frame: the multi handle is polled once
// a frame whatever the request is waiting for. The server here is a loopback
// socket that takes the connection and never answers, so the request stays
// pending (the TLS handshake waits for the server's hello) for the whole run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device/http.h"
#include "platform/base/log.h"

using namespace eng;

namespace {

struct SilentListener {
    int fd = -1, port = 0;
    SilentListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 64);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd); }
};

void BM_FrameWithPendingHttp(benchmark::State& state) {
    Log::SetEcho(false);
    SilentListener server;
    Engine engine;
    std::vector<HttpRequest> requests;
    for (int i = 0; i < state.range(0); ++i) {
        HttpRequestOptions req;
        req.method = "POST";
        req.url = "https://127.0.0.1:" + std::to_string(server.port) + "/games_api/tennis/ping";
        req.headers = {{"Authorization", "x"}};
        req.connectTimeout = 3600.0;
        req.totalTimeout = 3600.0;
        requests.push_back(Http::Send(req));
    }
    for (int i = 0; i < 10; ++i) engine.Frame(1.f / 60.f);  // connected, handshake under way
    for (auto _ : state) engine.Frame(1.f / 60.f);
    for (auto& r : requests)
        if (r.done()) state.SkipWithError("the request ended during the benchmark");
}
// 0 is the bare frame to subtract.
BENCHMARK(BM_FrameWithPendingHttp)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

namespace {

// The longest frame while a new request starts: the frames from its Send until
// its TLS handshake is under way (the server never answers it). What the request
// costs beyond the bare frame is what it stalls the game by; the trust store is
// the system's (no CA bundle named), as for a build that names none.
void BM_FrameStallOfANewRequest(benchmark::State& state) {
    Log::SetEcho(false);
    SilentListener server;
    Engine engine;
    engine.extension<HttpClient>().PrepareTls();  // made at start, as the window does
    double worst = 0.0;
    for (auto _ : state) {
        HttpRequestOptions req;
        req.url = "https://127.0.0.1:" + std::to_string(server.port) + "/games_api/tennis/ping";
        req.totalTimeout = 3600.0;
        HttpRequest r = Http::Send(req);
        double longest = 0.0;
        for (int i = 0; i < 6; ++i) {
            auto start = std::chrono::steady_clock::now();
            engine.Frame(1.f / 60.f);
            longest =
                std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        worst = std::max(worst, longest);
        state.SetIterationTime(longest);
        if (r.done()) state.SkipWithError("the request ended during the benchmark");
    }
    state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_FrameStallOfANewRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
