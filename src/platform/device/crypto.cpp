/*
 * Encrypts a short text with an RSA public key through OpenSSL, and converts bytes to and from
 * Base64. Encryption decodes the key, checks its type and size, asks for the output length and
 * then encrypts; the result reaches the caller's string only after the last step, so a failure
 * leaves it empty. Encoding goes through OpenSSL, while decoding is done by hand to control
 * exactly which characters and padding are accepted.
 */
#include "platform/device/crypto.h"

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace eng {

namespace {
std::string OpenSslError(const char* what) {
    // Takes the oldest queued error as the reason and drops the rest, so they can't turn up in a
    // later message. With an empty queue the message is just `what`.
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e) return what;
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return std::string(what) + " (" + buf + ")";
}
// These deleters let unique_ptr free the OpenSSL objects on each early return below.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* p) const { OSSL_DECODER_CTX_free(p); }
};
}  // namespace

bool RsaEncryptPkcs1(std::string_view clear, std::string_view publicKeyPem, std::string& cipher, std::string& error) {
    cipher.clear();
    // Errors left on this thread's queue by earlier calls would otherwise be reported as the
    // reason for a failure here.
    ERR_clear_error();
    EVP_PKEY* raw = nullptr;
    // The decoder keeps the address of raw and stores the key there when decoding succeeds, so raw
    // must outlive it.
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> dec(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    if (!dec) return error = OpenSslError("cannot read RSA keys"), false;
    const auto* data = reinterpret_cast<const unsigned char*>(publicKeyPem.data());
    // Decoding moves the pointer and reduces the length as it reads, so it works on these local
    // copies.
    std::size_t len = publicKeyPem.size();
    if (len == 0 || !OSSL_DECODER_from_data(dec.get(), &data, &len) || !raw)
        return error = OpenSslError("the public key is not an RSA public key in PEM form"), false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
    if (!EVP_PKEY_is_a(key.get(), "RSA")) return error = "the public key is not an RSA key", false;
    int size = EVP_PKEY_get_size(key.get());
    // The size is in bytes, so 64 means 512 bits. This check also keeps size - 11 positive below.
    if (size < 64) return error = "the RSA key is too short", false;
    // PKCS#1 v1.5 padding takes at least 11 bytes: a 2048-bit key has 256-byte blocks and leaves
    // room for 245 bytes of text.
    if (clear.size() > static_cast<std::size_t>(size - 11))
        return error = "the text is too long for one RSA block (" + std::to_string(clear.size()) + " bytes, at most " +
                       std::to_string(size - 11) + ")",
               false;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return error = OpenSslError("cannot set up RSA encryption"), false;
    const auto* in = reinterpret_cast<const unsigned char*>(clear.data());
    std::size_t outLen = 0;
    // With no output buffer the call only reports the largest length needed; the second call sets
    // outLen to the length written.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, clear.size()) <= 0)
        return error = OpenSslError("RSA encryption failed"), false;
    std::string out(outLen, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in, clear.size()) <= 0)
        return error = OpenSslError("RSA encryption failed"), false;
    out.resize(outLen);
    cipher = std::move(out);
    return true;
}

std::string Base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus the terminating zero that
    // EVP_EncodeBlock writes. Five bytes need 4 * 2 + 1 = 9, and the resize below cuts that to 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    // Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return false;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group; elsewhere '=' has no
            // value and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad) return false;  // data after padding
            v[k] = value(c);
            if (v[k] < 0) return false;
        }
        // Four 6-bit values make 24 bits, and each '=' drops one byte from the end: "QQ==" gives
        // 16, 16, 0, 0 and the single byte 65, "A".
        unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out += static_cast<char>(n >> 16);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(n & 0xff);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace eng
