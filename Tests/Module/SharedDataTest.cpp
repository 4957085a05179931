// The product's shared description as the module embeds it: it loads at start-up without a log
// line, the instance template makes the host's parameters in the host's order over definitions
// with the product's ranges, defaults and display texts, and the embedded preset banks name only
// parameters that the description declares.
#include "Core/CObjectTestFixture.h"
#include "Core/SettingsTestRoots.h"
#include "LogCapture.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankSource.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Modules/CModOutput.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Module/AppInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qor::test {
namespace {

class SharedDataTest : public ::testing::Test {
protected:
    SharedDataTest() : settings("shareddata") {}

    void SetUp() override
    {
        ASSERT_EQ(nullptr, CObject::sharedObject());
        ASSERT_EQ(nullptr, runStartup(productStartupSteps()));
        shared = CObject::sharedObject();
        ASSERT_NE(nullptr, shared);
    }

    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        finalizeApplication();
        CApplication::releaseProcessState();
    }

    template <typename T>
    T* sharedAs(const char* path) const
    {
        return dynamic_cast<T*>(shared->findObjectByPath(CString(path)));
    }

    // An instance root with its "plugin" object made from the template that "shared::audio" names.
    CObject* makePlugin()
    {
        EXPECT_EQ(nullptr, CApplication::initRootObject(root, CString()));
        if (root == nullptr)
            return nullptr;
        const CString& tag = shared->findObjectByPath(CString("audio"))->getAttr(CString("plugin-tag"));
        CObject* plugin = nullptr;
        EXPECT_EQ(nullptr, root->createChild(plugin, tag, CString("plugin"), true, nullptr, nullptr));
        return plugin;
    }

    SettingsTestRoots settings;
    CLogCapture log; // made before start-up: sees every line the shared tree's load writes
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

std::string displayText(const CAudioParamInfo& info, double value, int32_t style)
{
    const auto* converter = info.converters.getAs<CAudioParamConverter>(0);
    CAudioParamData items;
    return text8(converter->valueToText(info, 0, value, items, style));
}

// The description and the instance template load without a single log line: every tag names a
// class, every reference resolves, every definition is valid.
TEST_F(SharedDataTest, TheAudioDescriptionLoadsAndMakesAnInstanceWithoutALogLine)
{
    const std::vector<std::string> expected = {"Initializing application..."};
    EXPECT_EQ(expected, log.lines);

    const struct {
        const char* path;
        bool (*isA)(CObject*);
    } objects[] = {
        {"project", [](CObject* o) { return o != nullptr; }},
        {"whatsnew", [](CObject* o) { return o != nullptr && o->children.count() == 4; }},
        {"audio.modMain", [](CObject* o) { return dynamic_cast<CAudioProcessDef*>(o) != nullptr; }},
        {"audio.modMain.modLYR305", [](CObject* o) { return dynamic_cast<CAudioProcessDef*>(o) != nullptr; }},
        {"audio.modOutput", [](CObject* o) { return dynamic_cast<CModOutputDef*>(o) != nullptr; }},
        {"audio.param-enable-viz", [](CObject* o) { return dynamic_cast<CAudioParamDef*>(o) != nullptr; }},
    };
    for (const auto& row : objects)
        EXPECT_TRUE(row.isA(shared->findObjectByPath(CString(row.path)))) << row.path;
    EXPECT_TRUE(shared->hasTemplate(CString("plugin")));

    CObject* plugin = makePlugin();
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ("true", text8(plugin->getAttr(CString("sidechain"))));
    EXPECT_EQ(expected, log.lines);
}

// The host's parameters in the host's order, each over the definition that serves it, with the
// definition's range, default and host display texts.
TEST_F(SharedDataTest, TheHostParametersComeInOrderWithTheirRangesDefaultsAndTexts)
{
    const struct {
        const char* extName;
        const char* paramName;
        int group;
        const char* definition; // the definition that serves the parameter (remaps followed)
        const char* converter;
        const char* minText;
        const char* maxText;
        const char* defaultText;
    } rows[] = {
        {"Bypass", "plugin.modMain.bypass-enable", 0, "audio.modMain.bypass-enable", "enum-enable", "Off", "On", "Off"},
        {"FMono", "plugin.modMain.modLYR305.forcemono", 0, "audio.modMain.modLYR305.forcemono", "enum-enable", "Off",
         "On", "Off"},
        {"PhEnab", "plugin.modMain.modLYR305.shift-enable", 0, "audio.modMain.modLYR305.shift-enable", "enum-enable",
         "Off", "On", "Off"},
        {"DlyEnab", "plugin.modMain.modLYR305.delay-enable", 0, "audio.modMain.modLYR305.delay-enable", "enum-enable",
         "Off", "On", "Off"},
        {"MonoMix", "plugin.modMain.modLYR305.monomix", 0, "audio.modMain.modLYR305.monomix", "enum-enable", "Off",
         "On", "Off"},
        {"LRSwap", "plugin.modMain.modLYR305.lrswap", 0, "audio.modMain.modLYR305.lrswap", "enum-enable", "Off", "On",
         "Off"},
        {"DelayL", "plugin.modMain.modLYR305.delay", 0, "audio.modMain.modLYR305.delay", "time-exact", "-20.000",
         "20.000", "0.000"},
        {"DelayR", "plugin.modMain.modLYR305.delay", 1, "audio.modMain.modLYR305.delay", "time-exact", "-20.000",
         "20.000", "0.000"},
        {"PhaseL", "plugin.modMain.modLYR305.phase", 0, "audio.modMain.modLYR305.phase", "phase", "-90.0", "90.0",
         "0.0"},
        {"PhaseR", "plugin.modMain.modLYR305.phase", 1, "audio.modMain.modLYR305.phase", "phase", "-90.0", "90.0",
         "0.0"},
        {"PhInvL", "plugin.modMain.modLYR305.phaseinv", 0, "audio.modMain.modLYR305.phaseinv", "enum-enable", "Off",
         "On", "Off"},
        {"PhInvR", "plugin.modMain.modLYR305.phaseinv", 1, "audio.modMain.modLYR305.phaseinv", "enum-enable", "Off",
         "On", "Off"},
        {"SideMix", "plugin.modMain.modLYR305.sidemix", 0, "audio.modMain.modLYR305.sidemix", "percent", "0.0", "100.0",
         "50.0"},
        {"Pan", "plugin.modMain.modLYR305.pan", 0, "audio.modMain.modLYR305.pan", "percent", "-100.0", "100.0", "0.0"},
        {"OGain", "plugin.modMain.modLYR305.modOutGain.gain", 0, "audio.modMain.modLYR305.modOutGain.gain", "gain",
         "-12.0", "12.0", "0.0"},
    };

    CObject* plugin = makePlugin();
    ASSERT_NE(nullptr, plugin);
    auto* list = dynamic_cast<CAudioExtParamList*>(plugin->findObjectByPath(CString(".ext-param-list")));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(static_cast<int>(std::size(rows)), list->params.count());
    for (int i = 0; i < list->params.count(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.extName);
        const auto* param = list->params.getAs<CAudioExtParam>(i);
        EXPECT_EQ(row.extName, text8(param->extName));
        EXPECT_EQ(row.paramName, text8(param->getAttr(CString("param-name"))));
        EXPECT_EQ(row.group, param->groupIndex);
        EXPECT_EQ(0, param->elementIndex);

        const auto* def = sharedAs<CAudioParamDef>(row.definition);
        ASSERT_NE(nullptr, def);
        const CAudioParamInfo& info = def->info;
        ASSERT_EQ(1, info.format.elementSize);
        EXPECT_EQ(shared->findObjectByPath(CString((std::string("audio.paramcvt.") + row.converter).c_str())),
                  info.converters.getAs<CObject>(0));
        EXPECT_EQ(row.minText, displayText(info, info.minValues.get(0), CAudioParamConverter::styleHost));
        EXPECT_EQ(row.maxText, displayText(info, info.maxValues.get(0), CAudioParamConverter::styleHost));
        ASSERT_GE(info.defaultRows.count(), 1);
        EXPECT_EQ(row.defaultText, displayText(info, (*info.defaultRows.at(0))[0], CAudioParamConverter::styleHost));
        // What the host sees of the parameter must be a value it can set: storable or global.
        EXPECT_TRUE(info.isGlobal);
    }
}

// The embedded banks name only parameters that the description declares, under their keys, with
// values inside the declared ranges. The factory bank's two output stage entries name a place
// where no definition stands; applying the presets skips them.
TEST_F(SharedDataTest, TheEmbeddedPresetBanksNameDeclaredParameters)
{
    const struct {
        const char* source;
        const char* keyPrefix; // a key is its definition name less this prefix
    } banks[] = {
        {"FactoryROM.txt", "audio.modMain."},
        {"corrscale-presets.txt", "audio.modMain.modLYR305.corrscale-params."},
        {"routing-presets.txt", "audio.modMain.io-params."},
    };
    const std::vector<std::string> undeclared = {"audio.modMain.modOutGain.gain", "audio.modMain.modOutGain.mute"};

    for (const auto& bankRow : banks) {
        SCOPED_TRACE(bankRow.source);
        std::ifstream in(std::string(QOR_TEST_SOURCE_DIR) + "/Resources/Presets/" + bankRow.source, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        CAudioPresetBank bank;
        ASSERT_EQ(nullptr, CAudioPresetBankSource::parse(text.str(), bank));
        ASSERT_GE(bank.count(), 1);
        int checked = 0;
        for (int p = 0; p < bank.count(); ++p) {
            for (const auto& entry : bank.at(p)->entries) {
                CMemoryReader reader(entry.value.data(), entry.value.size());
                CString definitionName;
                ASSERT_EQ(nullptr, reader.readString(definitionName));
                const std::string name = text8(definitionName);
                SCOPED_TRACE(name);
                EXPECT_EQ(bankRow.keyPrefix + text8(entry.key), name);
                const auto* def = sharedAs<CAudioParamDef>(name.c_str());
                if (std::find(undeclared.begin(), undeclared.end(), name) != undeclared.end()) {
                    EXPECT_EQ(nullptr, shared->findObjectByPath(definitionName));
                    continue;
                }
                ASSERT_NE(nullptr, def);
                EXPECT_TRUE(def->info.isStorable);
                int32_t version = 0, elementSize = 0, dataType = 0, groups = 0;
                ASSERT_EQ(nullptr, reader.readInt32(version));
                ASSERT_EQ(nullptr, reader.readInt32(elementSize));
                ASSERT_EQ(nullptr, reader.readInt32(dataType));
                ASSERT_EQ(nullptr, reader.readInt32(groups));
                const double lo = std::min(def->info.minValues.get(0), def->info.maxValues.get(0));
                const double hi = std::max(def->info.minValues.get(0), def->info.maxValues.get(0));
                for (int32_t g = 0; g < groups; ++g) {
                    int32_t count = 0;
                    ASSERT_EQ(nullptr, reader.readInt32(count));
                    for (int32_t e = 0; e < count; ++e) {
                        double value = 0.0;
                        ASSERT_EQ(nullptr, reader.readDouble(value));
                        EXPECT_TRUE(value >= lo && value <= hi) << value;
                    }
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
    }

    // The routing list is the global store's default, served when no file holds it.
    CByteBuffer routing;
    CGlobalData.readValue(CString("routing-presets"), routing, kTagPresetList, true);
    EXPECT_GT(routing.size(), 0);
}

} // namespace
} // namespace qor::test
