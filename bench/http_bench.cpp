// What a pending HTTPS request adds to a frame: the multi handle is polled once
// a frame whatever the request is waiting for. The server here is a loopback
// socket that takes the connection and never answers, so the request stays
// pending (the TLS handshake waits for the server's hello) for the whole run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
