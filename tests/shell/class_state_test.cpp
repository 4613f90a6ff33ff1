// ResetAll puts every kept manager and flag back as a fresh process has them, so a
// fixture that calls it alone starts clean whichever classes it touches.
#include <gtest/gtest.h>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "services/ads.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/menus.h"

TEST(ClassState, ResetAllClearsWhatEveryKeptClassHeld) {
    // Every class that keeps state for the whole run is registered once.
    EXPECT_GE(eng::ClassStateCount(), 11);

    shell::Loader::isAds = true;
    shell::Loader::isAppResume = true;
    shell::Loader::currentTimer = 12.0;
    shell::UI_Menu::currentMenu = "Options";
    services::ManagerAds::interTimer = 30.f;
    services::ManagerAds::delayGameStart = 0.f;
    services::ManagerZorvane::currentTimer = 600.f;
    services::ManagerZorvane::advId = "some-id";

    eng::ResetAll();

    EXPECT_FALSE(shell::Loader::isAds);
    EXPECT_FALSE(shell::Loader::isAppResume);
    EXPECT_EQ(shell::Loader::currentTimer, 0.0);
    EXPECT_TRUE(shell::UI_Menu::currentMenu.empty());
    EXPECT_EQ(services::ManagerAds::interTimer, 0.f);
    EXPECT_EQ(services::ManagerAds::delayGameStart, 10.f);
    EXPECT_EQ(services::ManagerZorvane::currentTimer, 0.f);
    EXPECT_TRUE(services::ManagerZorvane::advId.empty());
}

TEST(ClassState, ARegistrationIsKeptOnce) {
    int before = eng::ClassStateCount();
    static int calls = 0;
    auto reset = +[] { ++calls; };
    eng::RegisterClassState("Twice", reset);
    eng::RegisterClassState("Twice", reset);
    EXPECT_EQ(eng::ClassStateCount(), before + 1);
    calls = 0;
    eng::ResetAll();
    EXPECT_EQ(calls, 1);
}
