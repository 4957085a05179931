// Process definitions read from a compiled description: the attributes and their defaults, the
// parameter-related children, name resolution and the definition of declared parameters.
#include "Audio/Processes/CAudioProcessDefBase.h"

#include "GraphTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"

#include <string>

namespace qor::test {
namespace {

// Reads process definitions from a description and checks what became of their attributes and
// children. SetUp enters a creator and handlers for each element name and only then loads
// "ProcessDefs.xml" into shared, because loading needs them to build the objects. The tests fetch
// a definition by path through def and inspect its fields, or hand it to defineParams, which puts
// the declared parameters into the collector. The creators and resources outlast a single fixture,
// so TearDown clears them.
class CAudioProcessDefBaseTest : public ProcessGraphTest {
protected:
    void SetUp() override
    {
        ProcessGraphTest::SetUp();
        enter("core:object", CObject::create, CObject::registerHandlers);
        enter("audio:cvt-real", CAudioParamConverterReal::create, CAudioParamConverterReal::registerHandlers);
        enter("audio:param", CAudioParamDef::create, CAudioParamDef::registerHandlers);
        enter("audio:param-alloc", CAudioParamAllocDef::create, CAudioParamAllocDef::registerHandlers);
        enter("audio:param-scope", CAudioParamScopeDef::create, CAudioParamScopeDef::registerHandlers);
        enter("audio:param-remap", CAudioParamRemapDef::create, CAudioParamRemapDef::registerHandlers);
        // Pairs the creator of the test class with the handlers of CAudioProcessDefBase, so the
        // attributes are parsed by the base class and the tests see its fields through a type they
        // can create.
        enter("test:process-def", CTestProcessDef::create, CAudioProcessDefBase::registerHandlers);
        registerProcessFixtures();
        // Null means success here. A fatal failure in SetUp keeps the test body from running, so
        // no test works on a description that was loaded in part.
        ASSERT_EQ(nullptr, shared->loadFromResource("ProcessDefs.xml", false));
    }

    void TearDown() override
    {
        // The base fixture is taken down first, while the creators and resources it was set up
        // with are still registered.
        ProcessGraphTest::TearDown();
        CObject::clearCreators();
        clearResources();
    }

    CTestProcessDef* def(const char* path)
    {
        // Stays null when the lookup fails. The EXPECT below notes the failure but lets the call
        // return, which is why the callers assert on the pointer before they use it.
        CTestProcessDef* found = nullptr;
        EXPECT_EQ(nullptr, shared->findObjectChecked(found, CString(path)));
        return found;
    }
};

TEST_F(CAudioProcessDefBaseTest, AttributesAndTheirDefaults)
{
    const CTestProcessDef* all = def("shared::everything");
    const CTestProcessDef* none = def("shared::nothing");
    ASSERT_NE(nullptr, all);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ("freqs", text8(all->multibandFreqParam));
    EXPECT_EQ("bands", text8(all->multibandCountParam));
    EXPECT_EQ("depth", text8(all->stackParam));
    EXPECT_EQ(3, all->stackIndexShift);
    // An explicit -1 is stored as given and so differs from an absent id, which reads 0.
    EXPECT_EQ(-1, all->bypassStateId);
    // Each row holds one flag from both definitions, with the attribute's name as failure text.
    // The first column shows that the attribute reaches its field, the second that the field is
    // false without it.
    const struct {
        const char* attribute;
        bool all;
        bool none;
    } flags[] = {
        {"is-stacked", all->isStacked, none->isStacked},
        {"is-smooth-update", all->isSmoothUpdate, none->isSmoothUpdate},
        {"is-multiband", all->isMultiband, none->isMultiband},
        {"is-terminal-whole", all->isTerminalWhole, none->isTerminalWhole},
        {"is-channel-stack", all->isChannelStack, none->isChannelStack},
        {"is-prototype", all->isPrototype, none->isPrototype},
        {"is-outoforder", all->isOutOfOrder, none->isOutOfOrder},
        {"is-group0", all->isGroup0, none->isGroup0},
        {"is-element0", all->isElement0, none->isElement0},
        {"use-all-param-groups", all->useAllParamGroups, none->useAllParamGroups},
        {"use-all-param-elements", all->useAllParamElements, none->useAllParamElements},
        {"use-time-shift", all->useTimeShift, none->useTimeShift},
        {"is-weighted-input", all->isWeightedInput, none->isWeightedInput},
    };
    for (const auto& f : flags) {
        EXPECT_TRUE(f.all) << f.attribute;
        EXPECT_FALSE(f.none) << f.attribute;
    }
    EXPECT_TRUE(none->multibandFreqParam.isEmpty());
    EXPECT_TRUE(none->stackParam.isEmpty());
    EXPECT_EQ(0, none->stackIndexShift);
    EXPECT_EQ(0, none->bypassStateId) << "an absent id is bypassed by the parent's state 0";
    EXPECT_TRUE(none->paramAllocs.isEmpty());
}

TEST_F(CAudioProcessDefBaseTest, NegativeStackIndexShiftFails)
{
    std::string failure;
    // Creation itself fails: no object comes back, and the message quotes the attribute's text.
    EXPECT_EQ(nullptr,
              make<CTestProcessDef>(shared, "test:process-def", "bad", {{"stack-index-shift", "-1"}}, &failure));
    EXPECT_EQ("Invalid stack index shift value '-1' specified.", failure);
    // Zero is the lowest shift accepted, the same value an absent attribute gives.
    CTestProcessDef* zero = make<CTestProcessDef>(shared, "test:process-def", "zero", {{"stack-index-shift", "0"}});
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ(0, zero->stackIndexShift);
}

TEST_F(CAudioProcessDefBaseTest, ParameterChildrenAreCollected)
{
    const CTestProcessDef* chain = def("shared::chain");
    ASSERT_NE(nullptr, chain);
    // Index 1 is given twice: the later allocation ("mix") holds it.
    ASSERT_EQ(3, chain->paramAllocs.count());
    // The argument is the allocation's own index. After the duplicate has been replaced, three
    // allocations remain under 0, 1 and 2, and asking for 3 gives null.
    const CAudioParamAllocDef* gain = chain->findAlloc(0);
    const CAudioParamAllocDef* mix = chain->findAlloc(1);
    const CAudioParamAllocDef* lost = chain->findAlloc(2);
    ASSERT_NE(nullptr, gain);
    ASSERT_NE(nullptr, mix);
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ("mix", text8(mix->paramName));
    EXPECT_EQ(nullptr, chain->findAlloc(3));

    // Two scopes for "gain": the later one wins.
    ASSERT_NE(nullptr, gain->scopeDef);
    // The "name" attribute serves only to tell the two scopes apart; "s2" identifies the later
    // one.
    EXPECT_EQ("s2", text8(gain->scopeDef->getAttr(CString("name"))));
    // A scope is attached to the allocation it names and to no other, so "mix" stays without one.
    EXPECT_EQ(nullptr, mix->scopeDef);

    // Parameter records: directly below and one group down; a group inside the group is not read.
    std::vector<std::string> paths;
    for (int i = 0; i < chain->paramRecords.count(); ++i)
        paths.push_back(text8(chain->paramRecords[i].path));
    // The order counts, since records 0 and 2 are picked by position below. Each path starts with
    // a dot, so that ".io.mix" put after "plugin.chain" gives the full name "plugin.chain.io.mix"
    // used in the last test.
    EXPECT_EQ((std::vector<std::string>{".gain", ".pan", ".io.mix"}), paths);
    ASSERT_NE(nullptr, gain->paramDef);
    // Compares pointers: the allocation refers to the very object held by the record, not to an
    // equal one.
    EXPECT_EQ(chain->paramRecords[0].param, gain->paramDef);
    EXPECT_EQ(chain->paramRecords[2].param, mix->paramDef) << "matched by the parameter's own name";
    // An allocation without a matching parameter is kept in the list, so a null paramDef is a
    // regular state that readers of an allocation have to expect.
    EXPECT_EQ(nullptr, lost->paramDef);

    // "gain,,mix, pan,nobody": the empty piece gives nothing, " pan" and "nobody" match nothing.
    std::vector<int32_t> smooth(chain->smoothUpdateIndices.begin(), chain->smoothUpdateIndices.end());
    // Names have been turned into allocation indexes: "gain" is 0 and "mix" is 1. Pieces that
    // match nothing are dropped without failing the definition.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), smooth);
    EXPECT_EQ(1, chain->remapDefs.count());
    EXPECT_EQ(0, chain->filterDefs.count());
}

TEST_F(CAudioProcessDefBaseTest, ResolveName)
{
    // Each "^" drops the last part of the base, and the rest is joined with a dot. "^^" on
    // "plugin.modMain.modLYR305" drops "modLYR305" and "modMain" and leaves "plugin". In "^^^x" on
    // "a.b" two steps empty the base, the third has nothing to drop, and the join gives ".x". A
    // dot already leading the rest is not doubled, so "^.y" on "a.b" is "a.y". A leading "/"
    // ignores the base and adds no dot, whereas an empty base still gets one.
    const struct {
        const char* path;
        const char* base;
        const char* full;
    } cases[] = {
        {"forcemono", "plugin.modMain.modLYR305", "plugin.modMain.modLYR305.forcemono"},
        {"modCorr.mod-enable", "plugin.modMain.modLYR305", "plugin.modMain.modLYR305.modCorr.mod-enable"},
        {"^bypass-enable", "plugin.modMain.modLYR305", "plugin.modMain.bypass-enable"},
        {"^^", "plugin.modMain.modLYR305", "plugin"},
        {".x", "plugin.modMain.modLYR305", "plugin.modMain.modLYR305.x"},
        {"/io.a", "plugin.modMain.modLYR305", "io.a"},
        {"x", "", ".x"},
        {"^", "plugin", ""},
        {"^^^x", "a.b", ".x"},
        {"^.y", "a.b", "a.y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.full, text8(CAudioProcessDefBase::resolveName(CString(c.path), CString(c.base))))
            << c.path << " on " << c.base;
}

TEST_F(CAudioProcessDefBaseTest, DefineParamsDefinesGlobalParametersNotRemapped)
{
    const CTestProcessDef* chain = def("shared::chain");
    ASSERT_NE(nullptr, chain);
    // Entered under the full name and before defineParams, which looks at the remaps while it runs
    // and passes over a remapped parameter.
    collector->addRemap(CString("plugin.chain.io.mix"), CString("plugin.other"));
    chain->defineParams(CString("plugin.chain"), collector, 0.0);
    // "gain" is global and defined; "io.mix" is storable but remapped; "pan" is neither.
    CAudioParam* gain = collector->getParam(CString("plugin.chain.gain"));
    EXPECT_TRUE(gain->info.isDefined);
    // The values can be read right after defineParams, with no applyPending in between, so
    // defining a parameter sets its values along with the isDefined mark.
    EXPECT_EQ(0.5, gain->currentValue(0, 0));
    EXPECT_EQ(0.75, gain->currentValue(1, 0));
    // getParam returns an entry for a name that was never defined too, so the test has to look at
    // isDefined rather than at the pointer.
    EXPECT_FALSE(collector->getParam(CString("plugin.chain.io.mix"))->info.isDefined);
    EXPECT_FALSE(collector->getParam(CString("plugin.chain.pan"))->info.isDefined);
    // Being passed over is not remembered: once the remap is gone, a second call with the same
    // name defines the parameter. "gain", already defined, goes through that call again.
    collector->removeRemap(CString("plugin.chain.io.mix"));
    chain->defineParams(CString("plugin.chain"), collector, 0.0);
    EXPECT_TRUE(collector->getParam(CString("plugin.chain.io.mix"))->info.isDefined);
}

} // namespace
} // namespace qor::test
