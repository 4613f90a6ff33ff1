/*
 * One acceptor thread takes connections and gives each its own worker, which does the TLS
 * handshake, reads a single HTTP request, passes it to the handler and plays out the reply before
 * closing. The handler and the list of seen requests are shared under one mutex. A stop flag ends
 * the accept loop and the hanging replies, and the destructor joins the threads before it frees
 * what they use. The remaining functions make certificates and RSA keys through OpenSSL, so no key
 * files are needed.
 */
#include "support/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/device/crypto.h"

namespace testing_support {

namespace {

// A P-256 key and a certificate for 127.0.0.1 and localhost, valid for a day.
struct CertAndKey {
    // Both pointers belong to whoever called MakeSelfSigned, which must free them.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

CertAndKey MakeSelfSigned(const char* commonName) {
    CertAndKey ck;
    ck.key = EVP_EC_gen("P-256");
    if (!ck.key) throw std::runtime_error("cannot make a test key");
    X509* x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    // Certificates made here can share one issuer name, so each takes the next serial to stay
    // distinct.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Starting an hour in the past keeps the certificate valid under small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, ck.key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    // Clients connect by IP address, so the address must be in the alternative names as an IP
    // entry. CA:TRUE and keyCertSign let the same certificate stand as the trust root in the
    // client's bundle.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              {NID_basic_constraints, "critical,CA:TRUE"},
                              {NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers every field set above, so signing has to come last.
    X509_sign(x, ck.key, EVP_sha256());
    ck.cert = x;
    return ck;
}

void WritePem(X509* cert, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + file);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

bool WriteAll(SSL* ssl, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        // At most 65536 bytes go out per call, which also keeps the length within an int: a body
        // of 150000 bytes is sent as 65536, 65536 and 18928.
        int n = SSL_write(ssl, s.data() + off, static_cast<int>(std::min<std::size_t>(s.size() - off, 1 << 16)));
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

TlsServer::TlsServer(const std::string& dir, Handler handler) : handler_(std::move(handler)) {
    CertAndKey ck = MakeSelfSigned("127.0.0.1");
    caFile_ = dir + "/ca.pem";
    WritePem(ck.cert, caFile_);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, ck.cert);
    SSL_CTX_use_PrivateKey(ctx, ck.key);
    // The SSL context holds its own references to the certificate and key, so these calls drop
    // only ours.
    X509_free(ck.cert);
    EVP_PKEY_free(ck.key);
    ctx_ = ctx;

    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers in parallel tests do not clash;
    // getsockname below reads back which one it was.
    a.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last because it uses the listening socket and the context at once.
    acceptor_ = std::thread([this] { Accept(); });
}

TlsServer::~TlsServer() {
    stop_ = true;
    // The acceptor is joined first, since it alone adds to workers_; after that the list can be
    // walked without a lock. The socket and the context are released only when no thread can use
    // them.
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    if (listenFd_ >= 0) close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsServer::SetHandler(Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(h);
}

std::vector<HttpRequestSeen> TlsServer::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
}

// Records the request before answering, so a test sees it even while the reply is delayed or
// hanging. The handler runs with the mutex held: calls to it never overlap, and it must not call
// requests() or SetHandler(), which take the same lock. Without a handler the reply is an empty
// 200.
HttpReply TlsServer::Handle(const HttpRequestSeen& r) {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(r);
    return handler_ ? handler_(r) : HttpReply{};
}

void TlsServer::Accept() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ when no client comes.
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Counted before the handshake, so a client that rejects the certificate adds a connection
        // but no request.
        ++connections_;
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TlsServer::Serve(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    // Blocking reads, bounded: a client that stalls does not keep the test alive.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string in;
    HttpRequestSeen req;
    bool got = false;
    if (SSL_accept(ssl) == 1) {
        char buf[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t want = 0;
        while (true) {
            // The header block is parsed once, when its blank line has arrived; later passes only
            // wait for the body.
            if (headerEnd == std::string::npos) {
                headerEnd = in.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    std::size_t lineEnd = in.find("\r\n");
                    std::string first = in.substr(0, lineEnd);
                    req.method = first.substr(0, first.find(' '));
                    // For "POST /v1 HTTP/1.1" the first space is at 4, so p1 is 5; the next space
                    // is at 8, and the path is the 3 characters "/v1".
                    std::size_t p1 = first.find(' ') + 1;
                    req.path = first.substr(p1, first.find(' ', p1) - p1);
                    std::size_t pos = lineEnd + 2;
                    while (pos < headerEnd) {
                        // The search also finds the line end at headerEnd itself, so the last
                        // header is read whole and pos then passes headerEnd, ending the loop.
                        std::size_t e = in.find("\r\n", pos);
                        std::string line = in.substr(pos, e - pos);
                        pos = e + 2;
                        std::size_t colon = line.find(':');
                        if (colon == std::string::npos) continue;
                        std::string name = line.substr(0, colon);
                        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        std::string value = line.substr(colon + 1);
                        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                        // A repeated header keeps its last value.
                        req.headers[name] = value;
                    }
                    if (req.headers.count("content-length")) want = std::stoul(req.headers["content-length"]);
                }
            }
            // The 4 is the length of the blank-line marker. With headerEnd at 100 and a content
            // length of 20, the request is complete at 124 bytes and the body starts at 104.
            // Without a content length the body is empty.
            if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + want) {
                req.body = in.substr(headerEnd + 4, want);
                got = true;
                break;
            }
            int n = SSL_read(ssl, buf, sizeof buf);
            // A client that closes or stalls before its request is complete is neither recorded
            // nor answered.
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (got) {
        HttpReply reply = Handle(req);
        // The wait is outside Handle and its lock, so a slow reply does not hold up other
        // connections; it applies to every kind of reply.
        if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        switch (reply.kind) {
            case HttpReply::Reset: {
                linger l{1, 0};  // close with RST
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                break;
            }
            // Keeps the connection open and silent until the destructor sets stop_, so a client
            // needs its own timeout or cancel to get away sooner.
            case HttpReply::Hang:
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                break;
            case HttpReply::Answer:
            case HttpReply::AnswerUntilClose: {
                std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
                for (auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
                if (reply.kind == HttpReply::Answer) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                // The shutdown sends the TLS close notice, which tells the client that a body
                // without a length ended on purpose and was not cut off.
                if (WriteAll(ssl, head) && WriteAll(ssl, reply.body)) SSL_shutdown(ssl);
                break;
            }
        }
    }
    // SSL_free leaves a descriptor given by SSL_set_fd open, so it is closed separately; for
    // Reset, that close sends the RST.
    SSL_free(ssl);
    close(fd);
}

// Uses the same name as the server's certificate but a fresh key, so a client given this bundle
// fails on trust and not on the host name.
std::string WriteUnrelatedCaBundle(const std::string& dir) {
    CertAndKey ck = MakeSelfSigned("127.0.0.1");
    std::string file = dir + "/other-ca.pem";
    WritePem(ck.cert, file);
    X509_free(ck.cert);
    EVP_PKEY_free(ck.key);
    return file;
}

namespace {
// The selection picks the public half or the pair, and the structure picks the container: for RSA,
// "type-specific" gives PKCS#1 and "PrivateKeyInfo" gives PKCS#8. The encoder allocates the
// buffer, which is freed here after copying; a failure gives an empty string.
std::string EncodeKey(EVP_PKEY* key, int selection, const char* structure) {
    OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, nullptr);
    unsigned char* data = nullptr;
    std::size_t len = 0;
    std::string out;
    if (ctx && OSSL_ENCODER_to_data(ctx, &data, &len)) out.assign(reinterpret_cast<char*>(data), len);
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(ctx);
    return out;
}
}  // namespace

const RsaTestKeys& TestRsaKeys() {
    // A static local is initialised once even when threads race to it, so every caller gets the
    // same pair and the slow key generation runs once.
    static const RsaTestKeys keys = [] {
        RsaTestKeys k;
        EVP_PKEY* key = EVP_RSA_gen(2048);
        std::string pub = EncodeKey(key, EVP_PKEY_PUBLIC_KEY, "type-specific");
        // The build's key comes with CR LF line ends; keep the test's the same.
        for (char c : pub) {
            if (c == '\n') k.publicPkcs1Pem += '\r';
            k.publicPkcs1Pem += c;
        }
        k.privatePem = EncodeKey(key, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
        EVP_PKEY_free(key);
        return k;
    }();
    return keys;
}

std::string DecryptBase64WithTestKey(const std::string& base64, bool& ok) {
    ok = false;
    std::string cipher;
    if (!eng::Base64Decode(base64, cipher)) return "";
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* dctx = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_KEYPAIR, nullptr, nullptr);
    const std::string& pem = TestRsaKeys().privatePem;
    // The decoder moves this pointer and lowers the length as it reads, so it works on local
    // copies.
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t len = pem.size();
    bool decoded = dctx && OSSL_DECODER_from_data(dctx, &data, &len) && key;
    OSSL_DECODER_CTX_free(dctx);
    std::string out;
    if (decoded) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        std::size_t outLen = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
        if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(ctx, nullptr, &outLen, in, cipher.size()) > 0) {
            // The first decrypt call only reports the largest possible size, 256 bytes for this
            // 2048-bit key; the second sets the real length. A 16-byte text thus goes from 256
            // down to 16.
            out.resize(outLen);
            if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen, in, cipher.size()) > 0) {
                out.resize(outLen);
                ok = true;
            } else {
                out.clear();
            }
        }
        EVP_PKEY_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    // Errors left in this thread's OpenSSL queue could be mistaken for failures of a later TLS
    // call.
    ERR_clear_error();
    return out;
}

// Binding to port 0 gets a free port from the system; the socket never listens and is closed
// again, so a connection to that number is refused.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace testing_support
