// Stands in for the boot sequence until it is built.
#pragma once

#include "platform/engine.h"

namespace app {

// Keeps the build settings and goes straight on to the scene they name (the next
// in the build when they name none).
class PlaceholderBoot : public eng::Component {
    ENG_COMPONENT(PlaceholderBoot)
public:
    void OnFirstRun() override;
};

void RegisterPlaceholderComponents(eng::ComponentRegistry& r);

}  // namespace app
