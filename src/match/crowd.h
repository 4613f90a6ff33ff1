// The crowd in the stands: spectators that cheer or despair with each point.
#pragma once

#include <vector>

#include "platform/animator.h"
#include "platform/engine.h"

namespace match {

class VisitorSpawner : public eng::Component {
    ENG_COMPONENT(VisitorSpawner)
public:
    std::vector<eng::Ref<eng::Animator>> anims;  // every spectator's body animator, filled at start

    void Cheer();
    void Disbelief();
};

}  // namespace match
