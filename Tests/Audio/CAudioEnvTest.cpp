/*
 * Checks what a CAudioEnv holds before a host sets anything, and how it reads its viz-fps
 * attribute.
 */
#include "Audio/CAudioEnv.h"

#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using CAudioEnvTest = AudioTreeTest;

TEST_F(CAudioEnvTest, DefaultsUntilTheHostSetsThem)
{
    EXPECT_EQ(44100.0, env->sampleRate);
    EXPECT_EQ(512, env->blockSize);
    EXPECT_EQ(0, env->outputLatency);
    EXPECT_EQ(0.0, env->time);
    EXPECT_EQ(0, env->isActive);
    // Not a built-in default: the fixture creates env with viz-fps "30".
    EXPECT_EQ(30.0, env->vizFps);
    env->setActive(true);
    EXPECT_EQ(1, env->isActive);
    env->setActive(false);
    EXPECT_EQ(0, env->isActive);
}

TEST_F(CAudioEnvTest, VizFpsThatIsNoNumberReadsZero)
{
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> cases = {
        {"absent", {}},
        {"not a number", {{"viz-fps", "fast"}}},
    };
    for (const auto& [name, attrs] : cases) {
        auto* other = static_cast<CAudioEnv*>(add(plugin, CAudioEnv::create(&envClass), CAudioEnv::kTag, name, attrs));
        // add() keeps the init message here; empty means that a missing or unreadable number does
        // not fail the init.
        EXPECT_EQ("", lastInitError) << name;
        EXPECT_EQ(0.0, other->vizFps) << name;
    }
}

} // namespace
} // namespace qor::test
