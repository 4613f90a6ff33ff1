/*
 * Makes, checks and keeps the device's two ids and works out its region. Both ids go through Kept,
 * which tries the value in memory, then the file in the data folder, and last makes a new one and
 * writes it there; the callers differ in the file name, the check and the maker they pass. The
 * makers and checks must agree, or an id just written would be rejected at the next launch.
 */
#include "platform/device/device.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/base/log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {
// Lower case only, matching what Hex writes; an id with upper-case digits counts as invalid.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void RandomBytes(unsigned char* out, int n) {
    if (RAND_bytes(out, n) == 1) return;
    // The system's generator answers when OpenSSL's cannot be seeded.
    std::random_device rd;
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(rd());
}

std::string Hex(const unsigned char* b, int n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        // High four bits first, so 0x4f becomes "4f".
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

bool IsDeviceId(std::string_view t) {
    // Sixteen bytes written as two hex digits each.
    if (t.size() != 32) return false;
    for (char c : t)
        if (!IsHex(c)) return false;
    return true;
}
std::string NewDeviceId() {
    unsigned char b[16];
    RandomBytes(b, 16);
    return Hex(b, 16);
}
bool IsAdvId(std::string_view t) { return IsUuidV4(t); }

// Written next to the target and renamed over it, so a crash never leaves half an id.
bool WriteAtomically(const fs::path& file, const std::string& text) {
    std::error_code ec;
    // The error is not looked at here: without the folder, opening the file below fails and
    // returns false.
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text << '\n';
        // Flushing brings out a write error, such as a full disk, while the old file is still in
        // place. The block then closes the stream before the rename.
        out.flush();
        if (!out) return false;
    }
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}
}  // namespace

std::string NewUuidV4() {
    unsigned char b[16];
    RandomBytes(b, 16);
    // Keeps the low four bits and sets the high ones to 0100, so 0xab becomes 0x4b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10, so 0xff becomes 0xbf and the first digit
    // is 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string h = Hex(b, 16);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

bool IsUuidV4(std::string_view t) {
    if (t.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : !IsHex(t[i])) return false;
    }
    // With the dashes counted, index 14 holds the version digit and index 19 the variant digit.
    return t[14] == '4' && (t[19] == '8' || t[19] == '9' || t[19] == 'a' || t[19] == 'b');
}

bool IsRegionCode(std::string_view t) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return t.size() == 2 && letter(t[0]) && letter(t[1]);
}

std::string RegionOfLocale(std::string_view locale) {
    auto us = locale.find('_');
    if (us == std::string_view::npos) return "";
    std::string_view rest = locale.substr(us + 1);
    // For "en_US.UTF-8" the rest is "US.UTF-8", cut at the dot to "US". With neither mark present
    // the whole rest is kept.
    rest = rest.substr(0, rest.find_first_of(".@"));
    if (!IsRegionCode(rest)) return "";
    std::string r(rest);
    for (char& c : r) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return r;
}

std::string RegionOfEnvironment() {
    // An empty variable is skipped like an unset one, but the first non-empty one decides even
    // when it names no country: LC_ALL=C gives "" whatever LANG says.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return RegionOfLocale(v);
    return "";
}

// Renewing skips both the cached value and the file, so a new id is made and replaces them.
std::string Device::Kept(const char* file, std::string& cache, bool (*valid)(std::string_view),
                         std::string (*make)(), bool renew) {
    if (!cache.empty() && !renew) return cache;
    if (dataDir_.empty()) return cache = make();
    fs::path path = fs::path(dataDir_) / file;
    if (!renew) {
        std::ifstream in(path, std::ios::binary);
        std::string text;
        // getline drops the line feed that WriteAtomically adds, so the check sees the bare id. A
        // missing or empty file leads to a new id without a warning.
        if (in && std::getline(in, text)) {
            if (valid(text)) return cache = text;
            Log::Warning(std::string("the kept ") + file + " was damaged; a new one is made");
        }
    }
    // The cache is set before writing, so the id stays the same for this run even if the file
    // can't be written.
    cache = make();
    if (!WriteAtomically(path, cache))
        Log::Warning(std::string("cannot keep the ") + file + " in " + dataDir_ + "; it lasts for this run only");
    return cache;
}

std::string Device::AdvertisingId() {
    // Returns before Kept, so a stored id is left alone and comes back once the advertising id is
    // available again.
    if (!advIdAvailable_) return "";
    return Kept("advertising-id", advId_, &IsAdvId, &NewUuidV4, false);
}

std::string Device::ResetAdvertisingId() {
    if (!advIdAvailable_) return "";
    return Kept("advertising-id", advId_, &IsAdvId, &NewUuidV4, true);
}

std::string Device::UniqueDeviceId() { return Kept("device-id", deviceId_, &IsDeviceId, &NewDeviceId, false); }

std::string Device::Region() const {
    if (!region_.empty()) {
        std::string r = region_;
        // Lower-case ASCII letters lie 32 above their capitals: 'u' is 117 and 'U' is 85.
        for (char& c : r) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return r;
    }
    return RegionOfEnvironment();
}

}  // namespace eng
