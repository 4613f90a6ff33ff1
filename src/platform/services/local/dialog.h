// A system dialog of the local service stand-ins (consent layer, review flow):
// built from the engine's own UI model on a top-most canvas that lives across
// scene loads, so the window draws it like any other UI and a tap (a person's
// or an input script's) reaches its buttons through the one UI hit test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace eng::local {

struct DialogLayout {
    std::string name;  // the root object's name
    std::string title;
    std::string body;
    struct Toggle {
        std::string id;     // object name of the row
        std::string label;  // what the row says
        bool on = false;
    };
    std::vector<Toggle> toggles;  // switches the user flips before answering
    struct Choice {
        std::string id;  // object name of the button
        std::string label;
        Color color;
    };
    std::vector<Choice> choices;  // buttons that answer and close the dialog
};

// Held by the dialog's root: the switches' states and the answer callback.
class SystemDialog : public Component {
    ENG_COMPONENT(SystemDialog)
public:
    static constexpr int kSortingOrder = 1000;  // above every game canvas

    // Called once with the chosen button's index and the switches as they stand,
    // then the dialog closes.
    using Answer = std::function<void(int choice, const std::vector<bool>& toggles)>;

    // Builds and shows the dialog now.
    static SystemDialog* Show(const DialogLayout& layout, Answer answer);

    const std::vector<bool>& toggles() const { return toggles_; }
    bool answered() const { return answered_; }

private:
    void Flip(std::size_t i);
    void Choose(int choice);

    std::vector<bool> toggles_;
    std::vector<Ref<Label>> stateLabels_;
    std::vector<Ref<Image>> knobs_;
    Answer answer_;
    bool answered_ = false;
};

}  // namespace eng::local
