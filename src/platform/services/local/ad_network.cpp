/*
 * Acts as an ad network inside the engine: loads are answered after a configured delay, and a
 * shown advert covers the app until it closes. Load and CreateBanner add to a pending list, and
 * Update, registered as a platform update, answers what is due, grants the reward and handles
 * closing. State changes at once, while the events about it go through Raise, which posts them to
 * the engine's queue. Until the task posted by Initialize has run, loads, shows and banner calls
 * are logged and ignored.
 */
#include "platform/services/local/ad_network.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"

namespace eng {

const char* AdFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
    }
    return "?";
}

const char* AdEventName(AdEvent e) {
    switch (e) {
        case AdEvent::Loaded: return "loaded";
        case AdEvent::LoadFailed: return "load failed";
        case AdEvent::Displayed: return "displayed";
        case AdEvent::FailedToDisplay: return "failed to display";
        case AdEvent::Clicked: return "clicked";
        case AdEvent::Hidden: return "hidden";
        case AdEvent::ReceivedReward: return "reward";
        case AdEvent::RevenuePaid: return "revenue paid";
        case AdEvent::Expanded: return "expanded";
        case AdEvent::Collapsed: return "collapsed";
    }
    return "?";
}

namespace Ads {
AdsService& Service() { return Engine::Current().extension<local::LocalAdNetwork>(); }
}  // namespace Ads

namespace local {
namespace {
// Index into the ready counts, which only the two full-screen formats use. A banner would land in
// the interstitial slot, so Update handles banners before it gets here.
int Slot(AdFormat f) { return f == AdFormat::Rewarded ? 1 : 0; }
}  // namespace

LocalAdNetwork::LocalAdNetwork(Engine& engine) : engine_(engine) {
    engine_.AddPlatformUpdate([this] { Update(); });
}

void LocalAdNetwork::SetSdkKey(const std::string& key) { sdkKey_ = key; }
void LocalAdNetwork::SetUserId(const std::string& id) { userId_ = id; }
void LocalAdNetwork::SetHasUserConsent(bool consent) { consent_ = consent; }

void LocalAdNetwork::Initialize(const std::vector<std::string>& adUnitIds) {
    units_ = adUnitIds;
    engine_.Post([this] {
        // Set inside the posted task, so a load requested right after Initialize returns is still
        // ignored. It precedes the listener call, so the listener itself can start loading.
        initialized_ = true;
        Events::Emit("ad", {{"format", std::string("sdk")}, {"unit", std::string()}, {"event", std::string("initialized")}});
        if (listener_.sdkInitialized) listener_.sdkInitialized();
    });
}

bool LocalAdNetwork::CheckInitialized(const char* call, const std::string& unit) const {
    if (initialized_) return true;
    Log::Info(std::string("ad network: ") + call + " \"" + unit + "\" before the network is initialised, ignored");
    return false;
}

// The first entry for the unit wins. A unit without one gets the static default, which outlives
// the call and so can be returned by reference.
const AdUnitSettings& LocalAdNetwork::UnitSettings(const std::string& unit) const {
    static const AdUnitSettings kDefault;
    for (const AdUnitSettings& u : settings_.units)
        if (u.unit == unit) return u;
    return kDefault;
}

bool LocalAdNetwork::Fills(const std::string& unit) {
    if (unit.empty()) return false;
    float chance = UnitSettings(unit).fillChance;
    // Written as a negation so that a NaN chance also counts as no fill.
    if (!(chance > 0.f)) return false;
    if (chance >= 1.f) return true;
    // A chance of 0.25 fills when the draw is below 0.25. Chances of 0 and 1 are settled above
    // without using up a random number.
    return random_.Value() < chance;
}

void LocalAdNetwork::Load(AdFormat format, const std::string& unit) {
    if (!CheckInitialized(format == AdFormat::Rewarded ? "rewarded load" : "interstitial load", unit)) return;
    float delay = std::max(0.f, UnitSettings(unit).loadSeconds);
    // A negative delay counts as zero, so the answer comes with the next Update. Each load gets
    // its own answer, even for a unit that is already loaded.
    pending_.push_back({format, unit, engine_.time().realtimeSinceStartup + delay});
}

bool LocalAdNetwork::Ready(AdFormat format, const std::string& unit) const {
    auto& m = ready_[Slot(format)];
    auto it = m.find(unit);
    // While an advert is on screen no unit is ready, loaded or not, so a second Show raises
    // FailedToDisplay.
    return it != m.end() && it->second > 0 && !shown_;
}

void LocalAdNetwork::Show(AdFormat format, const std::string& unit) {
    if (!CheckInitialized(format == AdFormat::Rewarded ? "rewarded show" : "interstitial show", unit)) return;
    if (!Ready(format, unit)) {
        Raise(format, AdEvent::FailedToDisplay, unit);
        return;
    }
    // Showing uses the advert up; the unit needs another load before it can be shown again.
    ready_[Slot(format)][unit] = 0;
    shown_ = ShownAdvert{format, unit, engine_.time().realtimeSinceStartup, false};
    // A press left over from an earlier advert must not count towards closing this one.
    closePressed_ = false;
    // The advert covers the app, as its own screen would on a phone.
    engine_.QueueFocus(false);
    engine_.SetSuspended(true);
    Raise(format, AdEvent::Displayed, unit);
}

float LocalAdNetwork::CountdownLeft() const {
    if (!shown_) return 0.f;
    // With a countdown of 5 seconds, an advert shown at 100 has 2 left at 103 and 0, not -2, at
    // 107.
    double left = settings_.countdownSeconds - (engine_.time().realtimeSinceStartup - shown_->shownAt);
    return static_cast<float>(std::max(0.0, left));
}

Rect LocalAdNetwork::CloseRect() const {
    float w = static_cast<float>(engine_.screenWidth()), h = static_cast<float>(engine_.screenHeight());
    // Sized by the shorter side, so it stays in proportion in either orientation. On a 1080 by
    // 1920 screen the side is 108 and the margin 32.4, which puts the corner at 939.6, 1779.6.
    float side = 0.1f * std::min(w, h), margin = 0.03f * std::min(w, h);
    return {w - margin - side, h - margin - side, side, side};
}

bool LocalAdNetwork::Close() {
    if (!shown_) return false;
    // Copied because the format and unit are still needed for the event after the shown advert is
    // cleared.
    ShownAdvert ad = *shown_;
    shown_.reset();
    Raise(ad.format, AdEvent::Hidden, ad.unit);
    engine_.QueueFocus(true);
    engine_.SetSuspended(false);
    return true;
}

// A phone banner is 50 dp high whatever the screen's width; a wide window
// must not turn it into a quarter of the screen.
constexpr float kBannerDp = 50.f;

Rect LocalAdNetwork::BannerRect(const Banner& b) const {
    float w = static_cast<float>(engine_.screenWidth()), h = static_cast<float>(engine_.screenHeight());
    // At 2.625 pixels per dp, 50 dp is 131.25 and rounds to 131 whole pixels. The y axis starts at
    // the bottom, so a bottom banner sits at 0.
    float height = std::round(kBannerDp * engine_.extension<DeviceScreen>().dp());
    return {0.f, b.position == BannerPosition::BottomCenter ? 0.f : h - height, w, height};
}

// The game's UI lays itself out above (or below) a banner that shows.
void LocalAdNetwork::PublishBannerArea() {
    // Worked out afresh from all banners, so hiding one keeps the edge covered if another still
    // shows there. Two at the same edge count once, as 50 dp, and the values passed on are in dp,
    // not pixels.
    float bottom = 0.f, top = 0.f;
    for (const auto& [unit, b] : banners_)
        if (b.shown && b.loaded) (b.position == BannerPosition::BottomCenter ? bottom : top) = kBannerDp;
    engine_.extension<DeviceScreen>().SetCoveredEdges(bottom, top);
}

void LocalAdNetwork::CreateBanner(const std::string& unit, BannerPosition position) {
    if (!CheckInitialized("banner create", unit)) return;
    Banner& b = banners_[unit];
    // Creating a unit again keeps its background colour but clears both flags, so it has to be
    // loaded and shown anew.
    b = Banner{unit, position, b.background, false, false};
    pending_.push_back({AdFormat::Banner, unit,
                        engine_.time().realtimeSinceStartup + std::max(0.f, UnitSettings(unit).loadSeconds)});
}

void LocalAdNetwork::SetBannerBackgroundColor(const std::string& unit, Color color) {
    if (!CheckInitialized("banner colour", unit)) return;
    if (auto it = banners_.find(unit); it != banners_.end()) it->second.background = color;
}

void LocalAdNetwork::ShowBanner(const std::string& unit) {
    if (!CheckInitialized("banner show", unit)) return;
    // May come before the load is answered: the flag is kept, and Update publishes the covered
    // area once the banner has loaded.
    if (auto it = banners_.find(unit); it != banners_.end()) it->second.shown = true;
    PublishBannerArea();
}

void LocalAdNetwork::HideBanner(const std::string& unit) {
    if (!CheckInitialized("banner hide", unit)) return;
    if (auto it = banners_.find(unit); it != banners_.end()) it->second.shown = false;
    PublishBannerArea();
}

void LocalAdNetwork::DestroyBanner(const std::string& unit) {
    if (!CheckInitialized("banner destroy", unit)) return;
    banners_.erase(unit);
    // Drops the unanswered load too, or a banner created again under the same unit could receive
    // the old answer.
    std::erase_if(pending_, [&](const Pending& p) { return p.format == AdFormat::Banner && p.unit == unit; });
    PublishBannerArea();
}

void LocalAdNetwork::Update() {
    const double now = engine_.time().realtimeSinceStartup;
    // Loads whose answer is due, in the order they were asked for.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The small tolerance keeps rounding from putting off by a frame a load that is due right
        // now.
        if (it->due <= now + 1e-9) {
            due.push_back(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Pending& p : due) {
        // Whether the load fills is decided when it is answered, not when it was requested.
        bool filled = Fills(p.unit);
        if (p.format == AdFormat::Banner) {
            auto it = banners_.find(p.unit);
            if (it == banners_.end()) continue;
            it->second.loaded = filled;
        } else if (filled) {
            // Set to one rather than added up: two filled loads of a unit still allow a single
            // show.
            ready_[Slot(p.format)][p.unit] = 1;
        }
        Raise(p.format, filled ? AdEvent::Loaded : AdEvent::LoadFailed, p.unit);
    }
    if (!due.empty()) PublishBannerArea();

    if (!shown_) return;
    // The flag grants the reward once per show. Only a shown advert gets here, so closing before
    // the countdown ends forfeits it.
    if (shown_->format == AdFormat::Rewarded && !shown_->rewarded && CountdownLeft() <= 0.f) {
        shown_->rewarded = true;
        Raise(AdFormat::Rewarded, AdEvent::ReceivedReward, shown_->unit);
    }
    // A press and a release inside the close control close the advert.
    // The advert covers everything, dialogs included: it reads the pointer as it is.
    const PointerInput& p = engine_.uiPointer();
    Rect close = CloseRect();
    // Each new press decides afresh, so a drag that starts elsewhere and ends on the control does
    // not close the advert.
    if (p.down) closePressed_ = close.Contains(p.x, p.y);
    if (p.up && closePressed_ && close.Contains(p.x, p.y)) {
        Close();
        // Close has emptied the shown advert, which the code below would still read.
        return;
    }
    // One that closes by itself runs to its end, so a rewarded advert does not cut its own reward.
    if (settings_.closeSeconds > 0.f) {
        double after = settings_.closeSeconds;
        // With closeSeconds 3 and countdownSeconds 5, an interstitial closes after 3 seconds and a
        // rewarded advert after 5.
        if (shown_->format == AdFormat::Rewarded) after = std::max(after, static_cast<double>(settings_.countdownSeconds));
        if (now - shown_->shownAt >= after - 1e-9) Close();
    }
}

void LocalAdNetwork::Raise(AdFormat format, AdEvent event, const std::string& unit) {
    // The unit is captured by value, since the caller's string may be gone when the task runs. The
    // listener is looked up only then, so a replacement also receives events raised before it was
    // set.
    engine_.Post([this, format, event, unit] {
        Events::Emit("ad", {{"format", std::string(AdFormatName(format))},
                            {"unit", unit},
                            {"event", std::string(AdEventName(event))}});
        if (listener_.adEvent) listener_.adEvent(format, event, unit);
    });
}

}  // namespace local
}  // namespace eng
