// The device: its advertising id, its unique id and its region.
//
// The advertising id stands in for a phone's resettable one: a random version-4
// UUID made on first use and kept in the data folder ("advertising-id"), so it
// stays the same from one launch to the next. A device without one (`--no-adv-id`)
// answers "". The unique device id is kept the same way ("device-id"). The region
// is an ISO 3166 code: `--region XX`, else the country of the environment's locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace eng {

class Device : public EngineExtension {
public:
    explicit Device(Engine&) {}

    // Where the kept ids live; "" keeps them in memory for this run.
    void SetDataDir(std::string dir) { dataDir_ = std::move(dir); }
    void SetAdvertisingIdAvailable(bool on) { advIdAvailable_ = on; }
    // An empty code goes back to the environment's locale.
    void SetRegion(std::string code) { region_ = std::move(code); }

    // "" when the device has no advertising id.
    std::string AdvertisingId();
    // What resetting the id in the phone's settings does: a fresh id from now on.
    std::string ResetAdvertisingId();
    std::string UniqueDeviceId();
    // Upper-case ISO 3166 alpha-2 code, "" when neither option nor locale says.
    std::string Region() const;

private:
    std::string Kept(const char* file, std::string& cache, bool (*valid)(std::string_view), std::string (*make)(),
                     bool renew);
    std::string dataDir_;
    bool advIdAvailable_ = true;
    std::string region_;
    std::string advId_, deviceId_;
};

// A random version-4 UUID in lower-case hex, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewUuidV4();
bool IsUuidV4(std::string_view text);
// Two ASCII letters.
bool IsRegionCode(std::string_view text);
// The country of a locale name such as "en_US.UTF-8" or "pt_BR@latin", upper case; "" for "C" and the like.
std::string RegionOfLocale(std::string_view locale);
// LC_ALL, then LC_MESSAGES, then LANG, as the C library picks them.
std::string RegionOfEnvironment();

}  // namespace eng
