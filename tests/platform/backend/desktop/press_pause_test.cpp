// P and Escape in the window press the scene's pause control.
#include <gtest/gtest.h>

#include "platform/backend/desktop/desktop.h"
#include "platform/kinds/ui.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Counts the calls that reach the scene's Manager, so a test can tell which named call a press
// ended in and that the other was left alone.
class PauseCounter : public Component {
    ENG_COMPONENT(PauseCounter)
public:
    int pauses = 0, homes = 0;
    void OnCreate() override {
        // These strings must match the "call" of the buttons' onClick entries and the
        // presentation's pauseControl, as the calls are found by name.
        RegisterCall("Pause", [this] { ++pauses; });
        RegisterCall("Home", [this] { ++homes; });
    }
};

}  // namespace

TEST(DesktopPressPause, ClicksThePauseButtonElseCallsPauseElseNothing) {
    struct Case {
        const char* name;
        std::string buttons;  // extra objects
        bool pressed;
        int pauses, clicks;
    };
    // Builds one scene object as text, beginning with a comma because it is appended straight
    // after the Manager object; an empty string therefore leaves a valid one-object list.
    auto button = [](const char* name, const char* call, bool interactable) {
        return std::string(R"(, {"name": ")") + name + R"(", "components": [{"type": "Button", "interactable": )" +
               (interactable ? "true" : "false") + R"(, "onClick": [{"target": "Manager", "call": ")" + call + R"("}]}]})";
    };
    const Case cases[] = {
        {"a pause button", button("Home button", "Home", true) + button("Pause button", "Pause", true), true, 1, 1},
        {"a locked pause button: the call itself", button("Pause button", "Pause", false), true, 1, 0},
        {"no button: the call itself", "", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneContext ctx;
        ctx.UseGamePresentation();
        // The scene text names this type, so it is registered before the load.
        ctx.engine().registry().Register<PauseCounter>();
        ASSERT_TRUE(ctx.LoadScene("Pause", R"({"objects": [{"name": "Manager", "components": [{"type": "PauseCounter"}]})" +
                                                c.buttons + "]}"))
            << ctx.engine().lastError();
        EXPECT_EQ(DesktopDriver::PressPause(ctx.engine()), c.pressed);
        auto* counter = ctx.engine().Find("Manager")->GetComponent<PauseCounter>();
        EXPECT_EQ(counter->pauses, c.pauses);
        // In the first row the Home button stands before the Pause button, so a press that took
        // the first button it met would show up here.
        EXPECT_EQ(counter->homes, 0);
        int clicks = 0;
        // Clicks are summed over all buttons. The locked row expects one pause with no click,
        // which shows that the call was made without going through the button.
        for (Button* b : ctx.engine().FindObjectsOfType<Button>()) clicks += b->clickCount();
        EXPECT_EQ(clicks, c.clicks);
    }
    // With neither a button nor a component that answers the call, the press reports false.
    SceneContext empty;
    empty.UseGamePresentation();
    ASSERT_TRUE(empty.LoadScene("Empty", R"({"objects": [{"name": "Nothing"}]})"));
    EXPECT_FALSE(DesktopDriver::PressPause(empty.engine()));
}

TEST(DesktopPressPause, ThePauseControlIsTheOneTheGameNames) {
    const std::string scene = R"({"objects": [{"name": "Manager", "components": [{"type": "PauseCounter"}]}]})";
    // This game's pause keys call "Home"; a game that names none has keys that do nothing.
    for (const char* fields : {R"({"pauseControl": "Home"})", R"({})"}) {
        SCOPED_TRACE(fields);
        SceneContext ctx;
        ctx.engine().registry().Register<PauseCounter>();
        // Takes the place of UseGamePresentation in this test and must be written before the scene
        // loads. Only the pauseControl field differs between the two passes.
        ctx.WriteResource("Presentation", std::string(R"({"asset": "Presentation", "fields": )") + fields + "}");
        ASSERT_TRUE(ctx.LoadScene("Pause", scene)) << ctx.engine().lastError();
        // The expectation is read from the fields' own text: the first pass contains "Home" and
        // expects true and one call, the second expects false and none.
        const bool named = std::string(fields).find("Home") != std::string::npos;
        EXPECT_EQ(DesktopDriver::PressPause(ctx.engine()), named);
        auto* counter = ctx.engine().Find("Manager")->GetComponent<PauseCounter>();
        EXPECT_EQ(counter->homes, named ? 1 : 0);
        EXPECT_EQ(counter->pauses, 0);
    }
}
