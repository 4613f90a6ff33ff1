// RSA public-key encryption (PKCS#1 v1.5 padding) and standard Base64, on
// OpenSSL 3's decoder and EVP key functions.
#pragma once

#include <string>
#include <string_view>

namespace eng {

// Encrypts `clear` as one block with the RSA public key in `publicKeyPem`
// ("-----BEGIN RSA PUBLIC KEY-----", PKCS#1; a SubjectPublicKeyInfo key is read
// too). The padding is random, so every call gives another cipher text. False
// with the reason in `error` for a key that does not read as an RSA public key
// or a text too long for one block; `cipher` is then left empty.
bool RsaEncryptPkcs1(std::string_view clear, std::string_view publicKeyPem, std::string& cipher, std::string& error);

// Standard alphabet, with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict: the standard alphabet with its padding, nothing else. False on anything else.
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace eng
