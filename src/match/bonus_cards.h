// The bonus level says what it is: a title card until the first serve (what to
// hit and what it is worth), a counter of the diamonds won so far against the
// targets there are, and an end card with what was won, up until the boot
// scene is loaded again.
#pragma once

#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace match {

class GameManager;

class BonusCards : public eng::Component {
    ENG_COMPONENT(BonusCards)
public:
    eng::Ref<eng::SceneObject> titleCard;
    eng::Ref<eng::Label> counter;  // "DIAMONDS 1 OF 3"
    eng::Ref<eng::SceneObject> endCard;
    eng::Ref<eng::Label> wonLabel;      // "+2 DIAMONDS"
    eng::Ref<eng::Label> balanceLabel;  // "YOU HAVE 14 DIAMONDS"

    void Fields(eng::FieldVisitor& f) override;
    void OnFirstRun() override;
    void OnTick() override;

    // Targets to hit before the level ends: "Bonus max" plus three.
    static int Targets();
    static std::string CounterText(int won, int targets);

private:
    eng::Ref<GameManager> gm_;
    bool ended_ = false;
};

}  // namespace match
