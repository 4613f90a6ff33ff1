// Shared by the fuzz targets: a quiet log and a scratch asset folder that the
// inputs are written into, so they go through the same file readers as the game's.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/log.h"

namespace fuzz_support {

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// One folder per process, made on first use (under /dev/shm when there is one,
// so the many small writes stay in memory) and removed at exit.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        eng::Log::SetEcho(false);
        std::error_code ec;
        std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/tennis-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        std::filesystem::path p = pattern;
        std::filesystem::create_directories(p / "assets" / "scenes");
        std::filesystem::create_directories(p / "assets" / "resources");
        static std::filesystem::path keep = p;
        std::atexit([] {
            std::error_code ignore;
            std::filesystem::remove_all(keep, ignore);
        });
        return p;
    }();
    return dir;
}

inline std::string Write(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = Scratch() / relative;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p.string();
}

inline std::string AssetRoot() { return (Scratch() / "assets").string(); }

}  // namespace fuzz_support
