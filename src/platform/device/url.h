// Opening a web page. Headless, an `url` event records it; in the window the
// desktop's browser opens it through xdg-open (and the event is written too).
// Only http and https addresses are opened: a settings value or a server answer
// must never start a local program or open a local file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

class UrlOpener : public EngineExtension {
public:
    explicit UrlOpener(Engine&) {}
    ~UrlOpener() override;
    // The window front end turns this on.
    void SetLaunchBrowser(bool on) { launch_ = on; }
    // False (with an error logged) for an address that is not a plain http(s) URL,
    // or when the browser could not be started.
    bool Open(std::string_view url);

private:
    void Reap();
    bool launch_ = false;
    std::vector<int> children_;
};

// Whether `url` is an http or https address without spaces or control characters.
bool IsWebUrl(std::string_view url);

namespace Application {
inline bool OpenURL(std::string_view url) { return Engine::Current().extension<UrlOpener>().Open(url); }
}  // namespace Application

}  // namespace eng
