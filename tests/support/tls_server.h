// A small HTTPS server on loopback for the service tests, in a thread of the test.
// Its key and self-signed certificate (for 127.0.0.1 and localhost) are made at
// start through the OpenSSL API, and written as a CA bundle the client can name.
// Each request is recorded, then answered by the test's handler: a normal
// answer, a connection reset, silence until the server stops, or an answer
// without a length that ends when the connection closes.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpRequestSeen {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
};

struct HttpReply {
    enum Kind { Answer, Reset, Hang, AnswerUntilClose } kind = Answer;
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;  // waits this long before answering
};

class TlsServer {
public:
    using Handler = std::function<HttpReply(const HttpRequestSeen&)>;
    // Writes "<dir>/ca.pem" (its certificate). Starts listening at once.
    TlsServer(const std::string& dir, Handler handler);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& caBundle() const { return caFile_; }
    void SetHandler(Handler h);
    std::vector<HttpRequestSeen> requests() const;
    int connections() const { return connections_.load(); }

private:
    void Accept();
    void Serve(int fd);
    HttpReply Handle(const HttpRequestSeen& r);

    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::string caFile_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mu_;
    Handler handler_;
    std::vector<HttpRequestSeen> seen_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// A self-signed certificate nobody else uses, as a PEM file: a CA bundle that
// trusts something other than the server.
std::string WriteUnrelatedCaBundle(const std::string& dir);

// An RSA key pair made once per test run, as PKCS#1 PEM texts (public: CR LF lines).
struct RsaTestKeys {
    std::string publicPkcs1Pem;
    std::string privatePem;
};
const RsaTestKeys& TestRsaKeys();
// Decrypts a Base64 text made with the public key above; "" with `ok` false on any failure.
std::string DecryptBase64WithTestKey(const std::string& base64, bool& ok);

// A loopback port that nothing listens on.
int ClosedPort();

}  // namespace testing_support
