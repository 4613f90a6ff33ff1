// What the advert code asks of the partner reward client, in one place.
#pragma once

#include <string>

namespace services::partner {

// The saved partner id; "-1" for a device that is not a partner user.
std::string SavedId();
// True when the saved id is anything but "-1".
bool IsZorvane();
// A partner ping with the balance popup.
void CallApi();
// The device's unique identifier, as the platform supplies it.
std::string DeviceUniqueIdentifier();

}  // namespace services::partner
