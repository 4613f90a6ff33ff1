// The analytics service: events logged by name, collection switched on or off.
//
// Collection is off until the consent is known. While it is on, each event is
// queued in the preference store (so a restart loses none) and sent in batches as
// JSON: over HTTPS when the build names a collector, else to the collector's local
// stand-in. A batch leaves the queue once the collector answered 2xx, so an event
// is never dropped unsent. While collection is off nothing is queued or sent.
// Every event also goes to the event stream (`analytics`, `name`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace eng {

class Analytics : public EngineExtension {
public:
    explicit Analytics(Engine& engine);

    // "": the local stand-in of the collector takes the events.
    void Configure(std::string collectorUrl, std::string caBundle, double totalTimeout);
    // Kept in the preference store. Off until switched on: nothing is queued or sent
    // before the consent is known.
    void SetAnalyticsCollectionEnabled(bool on);
    bool collectionEnabled() const;
    // Whether the switch was ever set (a consent answer, or a location needing none).
    bool collectionChosen() const;
    // On, unless the user has answered before: for a location that needs no consent,
    // where an earlier refusal still holds.
    void EnableUnlessRefused();
    void LogEvent(std::string_view name);
    std::size_t queued() const;
    bool sending() const { return inFlight_; }

    // Sends the next batch when one is due.
    void BeforeFrame() override;

    static constexpr std::size_t kBatch = 50;
    static constexpr std::size_t kMaxQueued = 1000;  // oldest dropped beyond this, with a warning
    static constexpr double kRetrySeconds = 10.0;    // after a failed send, real time

private:
    void SendBatch();
    Engine& engine_;
    std::string url_, caBundle_;
    double timeout_ = 30.0;
    bool inFlight_ = false;
    double retryAt_ = 0.0;
    mutable int collect_ = -1;  // the stored switch, read once
    bool maybeQueued_ = true;   // false once the queue was seen empty, until the next event
};

namespace AnalyticsService {
inline void LogEvent(std::string_view name) { Engine::Current().extension<Analytics>().LogEvent(name); }
inline void SetAnalyticsCollectionEnabled(bool on) {
    Engine::Current().extension<Analytics>().SetAnalyticsCollectionEnabled(on);
}
}  // namespace AnalyticsService

}  // namespace eng
