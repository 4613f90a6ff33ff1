// Whether the machine has a usable network route: a default route that is up,
// read from the kernel's routing tables. The window asks this at most once a
// second and keeps the engine's network reachability up to date with it, until
// an input script sets the network itself.
#pragma once

#include <string_view>

namespace eng {

// From the text of /proc/net/route: a line whose destination and mask are
// 0.0.0.0 with the route's up flag set, on any interface but loopback.
bool HasDefaultRouteV4(std::string_view procNetRoute);
// From the text of /proc/net/ipv6_route: ::/0 up, not on loopback, not rejected.
bool HasDefaultRouteV6(std::string_view procNetIpv6Route);
// Reads both tables; false when neither can be read.
bool MachineHasDefaultRoute();

}  // namespace eng
