/*
 * Builds a modal dialog from UI objects and passes on the player's one answer. Show creates the
 * canvas, a dimmer and a panel, then stacks title, body, switches and buttons downwards with a
 * running y. A switch row calls Flip, which changes its state and paints it; a button calls
 * Choose, which closes the dialog and runs the callback with the states Flip left.
 */
#include "platform/services/local/dialog.h"

#include <algorithm>

namespace eng::local {
namespace {

// Sizes are in canvas units: at the 1080-wide reference resolution the panel leaves 80 free on
// either side.
constexpr float kWidth = 920.f;
constexpr float kRow = 120.f;
constexpr float kGap = 24.f;
const Color kPanel{0.97f, 0.97f, 0.98f, 1.f};
const Color kRowColor{0.88f, 0.89f, 0.92f, 1.f};
const Color kOn{0.1f, 0.45f, 0.22f, 1.f};  // white text on it reads (contrast above 4.5)
const Color kOff{0.38f, 0.38f, 0.42f, 1.f};
const Color kInk{0.1f, 0.1f, 0.14f, 1.f};

UIRect* Rect(SceneObject* o, Vector2 anchorMin, Vector2 anchorMax, Vector2 pos, Vector2 size, Vector2 pivot) {
    auto* r = o->AddComponent<UIRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    r->pivot = pivot;
    return r;
}

// A child placed from the panel's top edge.
SceneObject* Row(const std::string& name, Transform* parent, float top, float height, float width = kWidth - 80.f) {
    SceneObject* o = CreateObject(name, parent);
    // The pivot is the row's top edge, so a top of 50 puts that edge 50 units below the panel's.
    Rect(o, {0.5f, 1.f}, {0.5f, 1.f}, {0.f, -top}, {width, height}, {0.5f, 1.f});
    return o;
}

Label* Text(SceneObject* o, const std::string& text, int size, TextAlignment align, Color color = kInk) {
    auto* l = o->AddComponent<Label>();
    l->text = text;
    l->fontSize = size;
    l->alignment = align;
    l->color = color;
    // Lets a tap pass through the text to the row or button behind it.
    l->raycastTarget = false;
    return l;
}

SceneObject* Filler(const std::string& name, Transform* parent) {
    SceneObject* o = CreateObject(name, parent);
    // Stretched over the parent but 40 units narrower, which keeps 20 clear at the left and right.
    Rect(o, {0.f, 0.f}, {1.f, 1.f}, {0.f, 0.f}, {-40.f, 0.f}, {0.5f, 0.5f});
    return o;
}

}  // namespace

SystemDialog* SystemDialog::Show(const DialogLayout& layout, Answer answer) {
    SceneObject* root = CreateObject(layout.name);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kSortingOrder;
    // Answered before anything else: no tap or swipe reaches what lies under it.
    canvas->modal = true;
    canvas->referenceResolution = {1080.f, 1920.f};
    canvas->matchWidthOrHeight = 0.5f;
    canvas->screenMatchMode = ScreenMatchMode::Expand;  // reads in every window shape
    auto* dialog = root->AddComponent<SystemDialog>();
    dialog->answer_ = std::move(answer);

    // The dimmer takes every tap that misses the panel, so nothing under the dialog reacts.
    SceneObject* dim = CreateObject("Dimmer", &root->transform());
    Rect(dim, {0.f, 0.f}, {1.f, 1.f}, {0.f, 0.f}, {0.f, 0.f}, {0.5f, 0.5f});
    dim->AddComponent<Image>()->color = {0.f, 0.f, 0.f, 0.6f};

    // Only newlines are counted, so the text has to carry its own line breaks: four lines take 60
    // * 4 + 30 = 270.
    float bodyHeight = layout.body.empty() ? 0.f : 60.f * static_cast<float>(1 + std::count(layout.body.begin(), layout.body.end(), '\n')) + 30.f;
    // Must cover what the steps of y below add up to. Four body lines, two switches and three
    // buttons give 60 + 90 + 24 + 270 + 5 * 144 + 40 = 1204, and the last button ends at 1130.
    float height = 60.f + 90.f + kGap + bodyHeight + (kRow + kGap) * static_cast<float>(layout.toggles.size() + layout.choices.size()) + 40.f;
    SceneObject* panel = CreateObject("Panel", &root->transform());
    Rect(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}, {kWidth, height}, {0.5f, 0.5f});
    panel->AddComponent<Image>()->color = kPanel;

    float y = 50.f;
    Text(Row("Title", &panel->transform(), y, 90.f), layout.title, 52, TextAlignment::MiddleCenter);
    y += 90.f + kGap;
    if (!layout.body.empty()) {
        Text(Row("Body", &panel->transform(), y, bodyHeight), layout.body, 32, TextAlignment::UpperLeft);
        y += bodyHeight;
    }
    for (std::size_t i = 0; i < layout.toggles.size(); ++i) {
        const auto& t = layout.toggles[i];
        SceneObject* row = Row(t.id, &panel->transform(), y, kRow);
        row->AddComponent<Image>()->color = kRowColor;
        row->AddComponent<Button>()->AddListener([dialog, i] { dialog->Flip(i); });
        Text(Filler("Label", &row->transform()), t.label, 36, TextAlignment::MiddleLeft);
        SceneObject* knob = CreateObject("Switch", &row->transform());
        Rect(knob, {1.f, 0.5f}, {1.f, 0.5f}, {-30.f, 0.f}, {150.f, 70.f}, {1.f, 0.5f});
        auto* knobImage = knob->AddComponent<Image>();
        knobImage->raycastTarget = false;
        auto* state = Text(Filler("State", &knob->transform()), "", 32, TextAlignment::MiddleCenter, Color::White());
        // The three lists grow together, so one index serves them all in Flip.
        dialog->toggles_.push_back(t.on);
        dialog->stateLabels_.emplace_back(state);
        dialog->knobs_.emplace_back(knobImage);
        y += kRow + kGap;
    }
    for (std::size_t i = 0; i < layout.choices.size(); ++i) {
        const auto& c = layout.choices[i];
        SceneObject* button = Row(c.id, &panel->transform(), y, kRow);
        button->AddComponent<Image>()->color = c.color;
        int choice = static_cast<int>(i);
        button->AddComponent<Button>()->AddListener([dialog, choice] { dialog->Choose(choice); });
        Text(Filler("Label", &button->transform()), c.label, 40, TextAlignment::MiddleCenter, Color::White());
        y += kRow + kGap;
    }
    // Flip inverts, so each value is inverted first: a switch that starts on goes off here and
    // comes back on in Flip.
    for (std::size_t i = 0; i < dialog->toggles_.size(); ++i) {
        dialog->toggles_[i] = !dialog->toggles_[i];
        dialog->Flip(i);  // paints the starting state
    }
    Engine::Current().KeepAcrossLoads(root);
    return dialog;
}

// Ignored once answered, so the states handed to the callback stay as they were.
void SystemDialog::Flip(std::size_t i) {
    if (answered_ || i >= toggles_.size()) return;
    toggles_[i] = !toggles_[i];
    if (Label* l = stateLabels_[i].get()) l->text = toggles_[i] ? "ON" : "OFF";
    if (Image* k = knobs_[i].get()) k->color = toggles_[i] ? kOn : kOff;
}

void SystemDialog::Choose(int choice) {
    if (answered_) return;  // a second tap in the same frame
    answered_ = true;
    // Asked for before the callback runs, yet answer_ and toggles_ are read afterwards: this
    // relies on Destroy leaving the component in place until later.
    Destroy(&gameObject());
    // Moved out first: the callback may open another dialog.
    Answer answer = std::move(answer_);
    if (answer) answer(choice, toggles_);
}

}  // namespace eng::local
