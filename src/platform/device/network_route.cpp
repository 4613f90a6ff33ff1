/*
 * Looks for a default route in the text of the kernel's two routing tables. Rows splits a table
 * into words and Hex reads its numeric columns. The IPv6 table is read only when the IPv4 one has
 * no such route.
 */
#include "platform/device/network_route.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace eng {
namespace {

constexpr unsigned long kRouteUp = 0x1;
constexpr unsigned long kRouteReject = 0x200;

std::vector<std::vector<std::string>> Rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

bool Hex(const std::string& s, unsigned long& v) {
    // Sixteen hex digits are the most a 64-bit unsigned long can hold.
    if (s.empty() || s.size() > 16) return false;
    char* end = nullptr;
    v = std::strtoul(s.c_str(), &end, 16);
    return *end == '\0';
}

// A file that cannot be opened gives an empty string, which has no rows and so counts as no route.
std::string Slurp(const char* path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

bool HasDefaultRouteV4(std::string_view text) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names the columns.
    for (const auto& row : Rows(text)) {
        if (row.size() < 8 || row[0] == "Iface" || row[0] == "lo") continue;
        unsigned long dest = 1, flags = 0, mask = 1;
        if (!Hex(row[1], dest) || !Hex(row[3], flags) || !Hex(row[7], mask)) continue;
        // Flags 0003 pass, with 0x1 set and 0x200 clear; 0201 is up but rejected, so the search
        // goes on.
        if (dest == 0 && mask == 0 && (flags & kRouteUp) && !(flags & kRouteReject)) return true;
    }
    return false;
}

bool HasDefaultRouteV6(std::string_view text) {
    // dest prefix-len source source-len next-hop metric refcnt use flags iface
    for (const auto& row : Rows(text)) {
        if (row.size() < 10 || row[9] == "lo") continue;
        unsigned long prefix = 1, flags = 0;
        // The address has 32 digits, too many for Hex, so it is compared as text.
        if (row[0] != std::string(32, '0') || !Hex(row[1], prefix) || !Hex(row[8], flags)) continue;
        if (prefix == 0 && (flags & kRouteUp) && !(flags & kRouteReject)) return true;
    }
    return false;
}

bool MachineHasDefaultRoute() {
    return HasDefaultRouteV4(Slurp("/proc/net/route")) || HasDefaultRouteV6(Slurp("/proc/net/ipv6_route"));
}

}  // namespace eng
