// The result of a match, carried into the results scene on an object of its own.
#pragma once

#include <string>

#include "platform/core/engine.h"

namespace match {

class MatchInfo : public eng::Component {
    ENG_COMPONENT(MatchInfo)
public:
    bool won = false;
    std::string scoreText;  // "3 - 1": the player's points first
    void Fields(eng::FieldVisitor& f) override {
        f("won", won);
        f("scoreText", scoreText);
    }
};

}  // namespace match
