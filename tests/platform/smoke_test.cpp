/*
 * One step of a fresh scene context must count one frame.
 */
#include <gtest/gtest.h>
#include "support/scene_context.h"
TEST(Smoke, Builds) { testing_support::SceneContext ctx; ctx.Step(); EXPECT_EQ(ctx.engine().time().frameCount, 1); }
