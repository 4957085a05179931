/*
 * Checks the link between a host's normalized control (0 to 1) and one element of an audio
 * parameter, in both directions. A value set by the host goes through setNormalizedValue into the
 * parameter and on to the bridges connected to it. An edit made elsewhere comes back to the host
 * parameter as a notification, updates its normalizedValue and is reported to HostLog once the
 * outermost lock scope has ended. The fixture supplies two definitions and the list that holds the
 * host parameters; each test defines the parameters it needs.
 */
#include "Audio/CAudioExtParam.h"

#include "ParamDefinitionTestSupport.h"

#include "Audio/CAudioExtParamList.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// The host side: records the automate calls and whether the parameter's lock was free then.
class HostLog : public CAudioExtParamHostBridge {
public:
    struct Call {
        int32_t index;
        double value;
        bool lockFree;
    };
    void notifyHostParamChange(int32_t index, double value) override
    {
        // Without a watched parameter there is no lock to probe and the call is recorded as
        // lock-free, so a test that checks lockFree has to set watched first.
        calls.push_back({index, value, watched == nullptr || lockIsFree(watched->lock)});
    }
    CAudioParam* watched = nullptr;
    std::vector<Call> calls;
};

class CAudioExtParamTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        // Has to run first: the steps below put their objects into the tree that the base class
        // builds.
        ParamDefinitionTest::SetUp();
        makeConverters();
        // A two-step range, Off at 0 and On at 1, so a normalized value between the ends is
        // rounded when it reaches the parameter.
        enableDef = makeDef("enable", {{"element-size", "1"},
                                       {"converter", "cvt-enum"},
                                       {"min-values", "0"},
                                       {"max-values", "1"},
                                       {"def-values", "0"}});
        // With the range -20..20 a value v normalizes to (v + 20) / 40: the default 0 gives 0.5,
        // 10 gives 0.75 and -10 gives 0.25. The delay tests below rest on these numbers.
        delayDef = makeDef("delay", {{"element-size", "1"},
                                     {"converter", "cvt-real"},
                                     {"min-values", "-20"},
                                     {"max-values", "20"},
                                     {"def-values", "0"}});
        list = make<CAudioExtParamList>(plugin, "audio:ext-param-list", "ext-params", {});
    }

    // extName becomes both the object's name and its ext-name attribute, so names passed here must
    // also keep to the length limit that NameAndCollectorAreChecked tests.
    CAudioExtParam* makeExt(const char* extName, const char* paramName, const char* group = "0",
                            const char* element = "0", std::string* failure = nullptr)
    {
        return make<CAudioExtParam>(list, "audio:ext-param", extName,
                                    {{"param-collector", "plugin.param-collector"},
                                     {"param-name", paramName},
                                     {"group", group},
                                     {"element-index", element},
                                     {"ext-name", extName}},
                                    failure);
    }

    // A change of one element made elsewhere (an editor: no source).
    static void edit(CAudioParam* param, int32_t group, double value, CAudioParamLock* outer = nullptr)
    {
        // makeChange keeps only a pointer to the data of the temporary vector. The change is
        // therefore built inside the call, where the vector lives until setValues returns; stored
        // in a variable first, it would point at freed memory.
        param->setValues(makeChange(group, 0, {value}, param->values.format()), outer, CAudioParamChangeContext());
    }

    CAudioParamDef* enableDef = nullptr;
    CAudioParamDef* delayDef = nullptr;
    CAudioExtParamList* list = nullptr;
};

TEST_F(CAudioExtParamTest, NameAndCollectorAreChecked)
{
    // An empty message means that init succeeds. Seven characters are the limit: DlyEnab passes
    // and DlyEnabl, with eight, does not. An empty name is refused with the same text as one that
    // is too long.
    const struct {
        const char* extName;
        const char* collectorPath;
        const char* message;
    } cases[] = {
        {"Bypass", "plugin.param-collector", ""},
        {"DlyEnab", "plugin.param-collector", ""},
        {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "plugin.param-collector", ""}, // seven 8-bit characters
        {"DlyEnabl", "plugin.param-collector", "Externalized parameter name 'DlyEnabl' is too long"},
        {"", "plugin.param-collector", "Externalized parameter name '' is too long"},
        {"Gain", "", "Object name attribute 'param-collector' cannot be empty."},
        {"Gain", "plugin.audio-env",
         "Name attribute 'param-collector' refers to object 'plugin.audio-env' ('plugin.audio-env') of "
         "incompatible type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extName);
        std::string failure;
        // plugin.enable is not defined in this test, so the cases that succeed also show that init
        // does not need a defined parameter.
        make<CAudioExtParam>(
            list, "audio:ext-param", "p",
            {{"param-collector", c.collectorPath}, {"param-name", "plugin.enable"}, {"ext-name", c.extName}}, &failure);
        EXPECT_EQ(c.message, failure);
    }
    std::string failure;
    make<CAudioExtParam>(list, "audio:ext-param", "p",
                         {{"param-collector", "plugin.nowhere"}, {"param-name", "x"}, {"ext-name", "x"}}, &failure);
    // A result of 0 means the message starts with this text; whatever follows it is left open.
    EXPECT_EQ(0u, failure.find("Name attribute 'param-collector' refers to a non-existent object 'plugin.nowhere'"))
        << failure;
}

TEST_F(CAudioExtParamTest, InitTakesTheCurrentValueAndFollowsALaterDefinition)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    // Edited before the host parameter exists, so its init has to read the current 10, which gives
    // 0.75, and not the default 0, which would give 0.5.
    edit(delay, 0, 10.0);
    CAudioExtParam* left = makeExt("DelayL", "plugin.delay");
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(delay, left->audioParam);
    EXPECT_DOUBLE_EQ(0.75, left->normalizedValue.load());

    // A parameter defined after the host parameter's init is taken up through the notification.
    CAudioExtParam* late = makeExt("Late", "plugin.late");
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(0.0, late->normalizedValue.load());
    EXPECT_EQ("", text8(late->getLabel()));
    EXPECT_EQ("", text8(late->getCurrentValueText()));
    // Without a definition there is no range to place 3 in. The expected result is the middle,
    // 0.5, and not the 0 that normalizedValue holds.
    EXPECT_EQ(0.5, late->parseNormalizedValue(CString("3")));
    late->setNormalizedValue(0.9);
    EXPECT_EQ(0.0, late->normalizedValue.load()) << "a set before the definition does nothing";
    CAudioParamDef* lateDef = makeDef("late", {{"element-size", "1"},
                                               {"converter", "cvt-real"},
                                               {"min-values", "0"},
                                               {"max-values", "8"},
                                               {"def-values", "2"}});
    // The range is 0..8 and the default 2, so the notification of the definition brings
    // normalizedValue to 2 / 8 = 0.25 with no call on late itself.
    defineFrom("plugin.late", lateDef);
    EXPECT_DOUBLE_EQ(0.25, late->normalizedValue.load());
}

TEST_F(CAudioExtParamTest, SameValueTwiceMakesOneChange)
{
    CAudioParam* enable = defineFrom("plugin.enable", enableDef);
    CAudioExtParam* bypass = makeExt("Bypass", "plugin.enable");
    HostLog host;
    list->attachHost(&host);
    RecordingBridge bridge;
    // Connected after the parameter is defined, so that bridge.seen holds only the changes made by
    // the sets below.
    bridge.connect(collector, enable);

    bypass->setNormalizedValue(0.6);
    bypass->setNormalizedValue(0.6);
    ASSERT_EQ(1u, bridge.seen.size());
    // The source is a bare void*, so it has to be compared with the same base-class address that
    // the host parameter passed, its CObject part.
    EXPECT_EQ(static_cast<CObject*>(bypass), bridge.seen[0].source);
    EXPECT_DOUBLE_EQ(0.6, bypass->normalizedValue.load());
    EXPECT_EQ(1.0, enable->currentValue(0, 0)) << "0.6 of Off..On rounds to On";

    // 0.3 rounds to Off, and the parameter's 0 would normalize to 0.0. The notification that this
    // set causes must not write that 0.0 over the host's 0.3.
    bypass->setNormalizedValue(0.3);
    EXPECT_DOUBLE_EQ(0.3, bypass->normalizedValue.load()) << "the host's value is kept as given";
    EXPECT_EQ(0.0, enable->currentValue(0, 0));
    EXPECT_TRUE(host.calls.empty()) << "the host's own changes are not reported back";
}

// Host values are untrusted: no parameter leaves its range or becomes NaN through them.
TEST_F(CAudioExtParamTest, HostValuesAreCheckedAtTheBoundary)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    CAudioExtParam* left = makeExt("DelayL", "plugin.delay");
    RecordingBridge bridge;
    bridge.connect(collector, delay);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows run in order on one parameter, and changes is a running total. NaN and both
    // infinities are dropped, so they leave the first row's 0.75 and 10 in place. 1.5 is held to
    // 1.0 and makes the second change; the 1.0 after it is the same value and makes none; -0.5 is
    // held to 0.0 and makes the third.
    const struct {
        double x;
        double normalized;
        double value;
        size_t changes;
    } cases[] = {
        {0.75, 0.75, 10.0, 1}, {nan, 0.75, 10.0, 1}, {inf, 0.75, 10.0, 1},  {-inf, 0.75, 10.0, 1},
        {1.5, 1.0, 20.0, 2},   {1.0, 1.0, 20.0, 2},  {-0.5, 0.0, -20.0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        left->setNormalizedValue(c.x);
        EXPECT_EQ(c.normalized, left->normalizedValue.load());
        EXPECT_EQ(c.value, delay->currentValue(0, 0));
        EXPECT_EQ(c.changes, bridge.seen.size());
    }
}

TEST_F(CAudioExtParamTest, ElementBeyondTheRowIsWidenedFromTheSharedRow)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    // Element 3 lies beyond the single default value that the definition gives.
    CAudioExtParam* third = makeExt("Third", "plugin.delay", "0", "3");
    RecordingBridge bridge;
    bridge.connect(collector, delay);
    third->setNormalizedValue(1.0);
    ASSERT_EQ(1u, bridge.seen.size());
    EXPECT_EQ(0, bridge.seen[0].group);
    // The change starts at the first missing element, 1, and covers three: elements 1 and 2 are
    // filled with 0, and element 3 gets the host's 1.0, which is 20. Element 0 is not part of it.
    EXPECT_EQ(1, bridge.seen[0].first);
    EXPECT_EQ(3, bridge.seen[0].count);
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0, 20.0}), rowOf(delay->values, 0));
}

TEST_F(CAudioExtParamTest, HostHearsChangesOfItsGroupOncePerScope)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    CAudioExtParam* left = makeExt("DelayL", "plugin.delay", "0");
    CAudioExtParam* right = makeExt("DelayR", "plugin.delay", "1");
    HostLog host;
    // Lets HostLog probe this parameter's lock during each call, for the lockFree checks below.
    host.watched = delay;
    list->attachHost(&host);
    ASSERT_EQ(1, right->hostIndex);

    // DelayL is bound to group 0 and stays silent, so the one call carries index 1, DelayR's place
    // in the list.
    edit(delay, 1, 10.0);
    ASSERT_EQ(1u, host.calls.size());
    EXPECT_EQ(1, host.calls[0].index);
    EXPECT_DOUBLE_EQ(0.75, host.calls[0].value);
    EXPECT_TRUE(host.calls[0].lockFree);

    // A change of all groups reaches both (each whose value moved).
    host.calls.clear();
    delay->setValues(makeChange(CAudioParamChange::kAllGroups, 0, {-10.0}, delay->values.format(), true), nullptr,
                     CAudioParamChangeContext());
    // DelayL moves from 0.5 to 0.25 and DelayR from 0.75 to 0.25, so both have something to
    // report.
    ASSERT_EQ(2u, host.calls.size());
    EXPECT_DOUBLE_EQ(0.25, left->normalizedValue.load());
    EXPECT_DOUBLE_EQ(0.25, right->normalizedValue.load());

    // Two changes in one outermost scope: one call, the last value, after the lock is left.
    host.calls.clear();
    {
        // The null outer lock makes this the outermost scope. Handing it to edit puts the reports
        // off until this block ends, which is why the host has heard nothing at the last line
        // inside it.
        CAudioParamLock scope(delay->lock, nullptr);
        edit(delay, 0, 0.0, &scope);
        edit(delay, 0, 20.0, &scope);
        EXPECT_TRUE(host.calls.empty());
    }
    ASSERT_EQ(1u, host.calls.size());
    EXPECT_EQ(0, host.calls[0].index);
    // The first edit alone would have given 0.5; only the 20 that stands at the end is reported,
    // as (20 + 20) / 40 = 1.0.
    EXPECT_EQ(1.0, host.calls[0].value);
    EXPECT_TRUE(host.calls[0].lockFree);

    // A change of another element of the group, or one that leaves the value, is not reported.
    host.calls.clear();
    // Both host parameters are bound to element 0, so writing element 1 of group 0 concerns
    // neither; the edit after it writes the 20 that is already there.
    delay->setValues(makeChange(0, 1, {5.0}, delay->values.format()), nullptr, CAudioParamChangeContext());
    edit(delay, 0, 20.0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CAudioExtParamTest, HostHearsAGroupEmptiedBehindItsElement)
{
    // A preset whose right group holds no values empties that group's row: DelayR then reads the
    // shared row, and the host must not keep the value of the program before.
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    makeExt("DelayL", "plugin.delay", "0");
    CAudioExtParam* right = makeExt("DelayR", "plugin.delay", "1");
    HostLog host;
    list->attachHost(&host);
    edit(delay, 1, 10.0);
    ASSERT_DOUBLE_EQ(0.75, right->normalizedValue.load());

    host.calls.clear();
    // makeChange turns the empty list into a count of 0 and a null values pointer. With
    // replaceRest set and first at 0, nothing is written and everything from element 0 on is
    // removed, so DelayR goes from 0.75 to the 0.5 of the shared 0.
    delay->setValues(makeChange(1, 0, {}, delay->values.format(), true), nullptr, CAudioParamChangeContext());
    EXPECT_DOUBLE_EQ(0.5, right->normalizedValue.load());
    ASSERT_EQ(1u, host.calls.size());
    EXPECT_EQ(1, host.calls[0].index);
    EXPECT_DOUBLE_EQ(0.5, host.calls[0].value);

    // Cutting the group after an element leaves that element alone.
    host.calls.clear();
    edit(delay, 1, 10.0);
    // The edit just made moved DelayR from 0.5 back to 0.75 and was itself reported; that call is
    // dropped so that the check below sees only the cut.
    host.calls.clear();
    delay->setValues(makeChange(1, 1, {}, delay->values.format(), true), nullptr, CAudioParamChangeContext());
    EXPECT_DOUBLE_EQ(0.75, right->normalizedValue.load());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CAudioExtParamTest, TextsLabelsAndParsing)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    defineFrom("plugin.enable", enableDef);
    CAudioExtParam* left = makeExt("DelayL", "plugin.delay");
    CAudioExtParam* bypass = makeExt("Bypass", "plugin.enable");
    edit(delay, 0, 10.0);

    EXPECT_EQ("dB", text8(left->getLabel()));
    EXPECT_EQ("10.00", text8(left->getCurrentValueText()));
    EXPECT_EQ("-20.00", text8(left->getValueText(0.0)));
    // 5 lies at (5 + 20) / 40 = 0.625 of the range; 30 in the next check is held to 20 first and
    // so gives 1.0.
    EXPECT_DOUBLE_EQ(0.625, left->parseNormalizedValue(CString("5")));
    EXPECT_DOUBLE_EQ(1.0, left->parseNormalizedValue(CString("30"))) << "the text's value is held to the range";
    // An unparsable text gives the shared row's value (the default 0 here, not group 0's 10).
    EXPECT_DOUBLE_EQ(0.5, left->parseNormalizedValue(CString("ten")));

    EXPECT_EQ("sw", text8(bypass->getLabel()));
    EXPECT_EQ("On", text8(bypass->getValueText(1.0)));
    // Asking for the text of 1.0 sets nothing, so the current value is still the default 0.
    EXPECT_EQ("Off", text8(bypass->getCurrentValueText()));
}

TEST_F(CAudioExtParamTest, UninitStopsTheNotifications)
{
    CAudioParam* delay = defineFrom("plugin.delay", delayDef);
    CAudioExtParam* left = makeExt("DelayL", "plugin.delay");
    // The object stays alive after uninit but no longer follows the parameter: the edit to 20
    // would otherwise bring it to 1.0, and it keeps the 0.5 of the default.
    left->uninit();
    edit(delay, 0, 20.0);
    EXPECT_EQ(0.5, left->normalizedValue.load());
}

TEST_F(CAudioExtParamTest, HostBufferNeverOverflows)
{
    // The buffer size counts the terminating zero, the character limit does not, and the smaller
    // one decides. DelayLeft is cut to 7 characters in a buffer of 64 but to 3 in a buffer of 4,
    // and a buffer of 1 has room for the zero alone.
    const struct {
        const char* text;
        int32_t bufferSize;
        int32_t maxCharacters;
        const char* written;
    } cases[] = {
        {"Bypass", 64, 7, "Bypass"}, {"DelayLeft", 64, 7, "DelayLe"},  {"DelayLeft", 4, 7, "Del"},
        {"DelayLeft", 1, 7, ""},     {"12.345678", 9, 20, "12.34567"}, {"", 8, 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Four extra bytes marked '#' stand behind the size passed to the call; the loop below
        // finds a write past the end by a changed mark.
        std::vector<char> buffer(static_cast<size_t>(c.bufferSize) + 4, '#');
        const int32_t n =
            CAudioExtParam::copyToHostBuffer(CString(c.text), buffer.data(), c.bufferSize, c.maxCharacters);
        EXPECT_EQ(std::string(c.written), std::string(buffer.data()));
        // The returned count leaves out the terminating zero.
        EXPECT_EQ(static_cast<int32_t>(std::string(c.written).size()), n);
        for (size_t i = static_cast<size_t>(c.bufferSize); i < buffer.size(); ++i)
            EXPECT_EQ('#', buffer[i]) << "byte " << i << " is past the buffer";
    }
    char untouched = '#';
    // With a size of 0 there is no room even for the terminating zero, so nothing may be written.
    EXPECT_EQ(0, CAudioExtParam::copyToHostBuffer(CString("x"), &untouched, 0));
    EXPECT_EQ('#', untouched);

    CString wide("ab");
    // 0x2212 does not fit in one byte, so a single '?' takes its place in the host's buffer.
    wide.appendChar(0x2212);
    char out[8];
    CAudioExtParam::copyToHostBuffer(wide, out, sizeof(out));
    EXPECT_EQ(std::string("ab?"), std::string(out));
}

TEST_F(CAudioExtParamTest, ListKeepsItsHostParametersInOrder)
{
    defineFrom("plugin.enable", enableDef);
    CAudioExtParam* first = makeExt("A", "plugin.enable");
    // A child of another type between A and B: the list must leave it out, so that it takes up no
    // index and count() stays at 3.
    make<CObject>(list, "core:object", "other", {});
    CAudioExtParam* second = makeExt("B", "plugin.enable");
    CAudioExtParam* third = makeExt("C", "plugin.enable");
    ASSERT_EQ(3, list->count());
    EXPECT_EQ(first, list->at(0));
    EXPECT_EQ(third, list->at(2));
    EXPECT_EQ(nullptr, list->at(3));
    EXPECT_EQ(nullptr, list->at(-1));

    HostLog host;
    list->attachHost(&host);
    EXPECT_EQ(&host, third->hostBridge);
    // attachHost hands each host parameter its bridge and its place among the host parameters,
    // here 2 for C, although C is the fourth child.
    EXPECT_EQ(2, third->hostIndex);

    // Removing B closes the gap, so C moves from place 2 to place 1 in the list.
    CObject::destroyTree(second);
    ASSERT_EQ(2, list->count());
    EXPECT_EQ(third, list->at(1));
}

} // namespace
} // namespace qor::test
