// A build without the desktop front end (TENNIS_DESKTOP=OFF): no window to open.
#include "platform/backend/desktop/desktop.h"

namespace eng {

std::unique_ptr<Driver> OpenDesktopDriver(Engine&, DesktopSettings, std::string& error) {
    error = "this build has no window (built without the desktop front end); run with --headless";
    return nullptr;
}

bool HasDesktopDriver() { return false; }

}  // namespace eng
