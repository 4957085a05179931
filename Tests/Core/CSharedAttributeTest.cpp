// Shared attributes: an attribute mirrored from a text setting of a settings store, loaded at init,
// reloaded through the event bridge of its tree whenever anybody writes the setting, and written
// through save.
#include "EventBridgeTestSupport.h"
#include "SettingsTestRoots.h"

#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CSharedAttribute.h"

namespace qor::test {
namespace {

// Adds a settings store and a class object for shared attributes to a tree whose event bridge sits
// at ui. A test that expects an attribute to follow a later write has to pump events, since the
// store changes at once but the attribute only when the bridge delivers.
class CSharedAttributeTest : public EditorTreeTest {
protected:
    CSharedAttributeTest() : settings("shared-attribute") {}

    void SetUp() override
    {
        EditorTreeTest::SetUp();
        CSharedAttribute::registerHandlers(&sharedClass);
    }

    // A shared attribute read the way the description reader makes objects; returns the chain of
    // its life cycle.
    [[nodiscard]] CErrorTrace* makeShared(CObject* parent, const char* name, const Attrs& attrs, CSharedAttribute*& out)
    {
        // Set before the life cycle starts, so the caller can still inspect the object when init
        // fails.
        out = static_cast<CSharedAttribute*>(CSharedAttribute::create(&sharedClass));
        EXPECT_EQ(nullptr, parent->linkChild(out, CString("core:shared-attribute"), CString(name), nullptr));
        // init takes the attribute name, the setting, the store and the default from these, so
        // they must be set first.
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, out->setAttributeText(CString(key), CString(value), false));
        if (CErrorTrace* chain = out->init())
            return chain;
        if (CErrorTrace* chain = out->postInit())
            return chain;
        return out->initChilds();
    }

    CSharedAttribute* shared(CObject* parent, const char* name, const Attrs& attrs)
    {
        CSharedAttribute* out = nullptr;
        EXPECT_EQ(nullptr, makeShared(parent, name, attrs, out));
        return out;
    }

    static const CAttrValue* valueOf(const CObject* object, const char* name)
    {
        return object->attributes.findValue(CString(name));
    }

    SettingsTestRoots settings;
    CObjectClass sharedClass;
};

// Without a stored value the default text is typed like any attribute text.
TEST_F(CSharedAttributeTest, WithoutAStoredValueTheDefaultIsTyped)
{
    struct Case {
        const char* def;
        CAttrValue::Type type;
    };
    // true becomes a bool and 12 an int, but 0.8 stays text: a fraction is not typed as a number.
    const Case cases[] = {
        {"Military", CAttrValue::typeText},
        {"true", CAttrValue::typeBool},
        {"0.8", CAttrValue::typeText},
        {"12", CAttrValue::typeInt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        CSharedAttribute* attribute =
            shared(ui, "ui-color-scheme", {{"attribute", "palette-name"}, {"def-value", c.def}});
        const CAttrValue* value = valueOf(attribute, "palette-name");
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(c.type, value->type());
        EXPECT_EQ(c.def, text8(attribute->getAttr("palette-name")));
        EXPECT_EQ(&CLocalData, attribute->store());
        // The next case links an object of the same name under ui, so this one is removed first.
        CObject::destroyTree(attribute);
    }
}

TEST_F(CSharedAttributeTest, TheSettingIsNamedByDataNameOrElseByTheObjectsName)
{
    // Written before the attributes exist, so init picks the values up and no pumping is needed.
    CLocalData.writeStringValue(CString("ui-show-hints"), CString("false"), nullptr);
    CLocalData.writeStringValue(CString("hints-setting"), CString("true"), nullptr);

    // An empty data-name counts as none, which leaves the object's own name.
    CSharedAttribute* byName = shared(ui, "ui-show-hints", {{"attribute", "show-hints"}, {"data-name", ""}});
    EXPECT_EQ("ui-show-hints", text8(byName->dataName()));
    ASSERT_NE(nullptr, valueOf(byName, "show-hints"));
    EXPECT_EQ(CAttrValue::typeBool, valueOf(byName, "show-hints")->type());
    EXPECT_FALSE(byName->getAttrBool("show-hints"));

    // The object name, the attribute name and the setting name all differ, so only data-name can
    // lead to true.
    CSharedAttribute* byData = shared(ui, "other", {{"attribute", "show-hints"}, {"data-name", "hints-setting"}});
    EXPECT_EQ("hints-setting", text8(byData->dataName()));
    EXPECT_TRUE(byData->getAttrBool("show-hints"));
}

TEST_F(CSharedAttributeTest, IsGlobalChoosesTheGlobalStore)
{
    CSharedAttribute* global =
        shared(ui, "tablet-mode", {{"attribute", "value"}, {"is-global", "true"}, {"def-value", "false"}});
    EXPECT_EQ(&CGlobalData, global->store());

    CLocalData.writeStringValue(CString("tablet-mode"), CString("local"), nullptr);
    // There is no event to wait for when nothing should happen, so a fixed time gives a stray
    // update its chance to arrive.
    pumpFor(20);
    EXPECT_EQ("false", text8(global->getAttr("value")));

    CGlobalData.writeStringValue(CString("tablet-mode"), CString("global"), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return global->getAttr("value").equals("global"); }));
}

// A save reaches every shared attribute of the setting, in every tree, the saving one included,
// only when each tree's event bridge delivers "update".
TEST_F(CSharedAttributeTest, SaveReachesEverySharedAttributeOfTheSettingThroughTheirBridges)
{
    // A second tree with a bridge of its own, which runs through its whole life cycle before a
    // shared attribute is placed below it.
    CObject* otherRoot = makeRoot(2);
    CStdEventBridge* otherUi = static_cast<CStdEventBridge*>(CStdEventBridge::create(&bridgeClass));
    ASSERT_EQ(nullptr, otherRoot->linkChild(otherUi, CString("ui:ui-event-bridge"), CString("ui"), nullptr));
    ASSERT_EQ(nullptr, otherUi->init());
    ASSERT_EQ(nullptr, otherUi->postInit());
    ASSERT_EQ(nullptr, otherUi->initChilds());

    const Attrs attrs = {{"attribute", "show-hints"}, {"def-value", "true"}};
    CSharedAttribute* saving = shared(ui, "ui-show-hints", attrs);
    CSharedAttribute* other = shared(otherUi, "ui-show-hints", attrs);
    // Mirrors a different setting into an attribute of the same name, so it shows that updates are
    // matched by setting.
    CSharedAttribute* unrelated =
        shared(ui, "ui-min-infrastructure", {{"attribute", "show-hints"}, {"def-value", "true"}});
    ASSERT_TRUE(saving->getAttrBool("show-hints"));
    ASSERT_TRUE(other->getAttrBool("show-hints"));

    EXPECT_EQ(nullptr, saving->save(CString("false")));
    // Written at once; the attributes change only when the bridges deliver.
    CString stored;
    CLocalData.readStringValue(stored, CString("ui-show-hints"), CString("none"));
    EXPECT_EQ("false", text8(stored));
    EXPECT_TRUE(saving->getAttrBool("show-hints"));
    EXPECT_TRUE(other->getAttrBool("show-hints"));

    EXPECT_TRUE(pumpUntil([&] { return !saving->getAttrBool("show-hints") && !other->getAttrBool("show-hints"); }));
    // The new text is typed again on reload, so the value is a bool and not the text false.
    EXPECT_EQ(CAttrValue::typeBool, valueOf(other, "show-hints")->type());
    EXPECT_TRUE(unrelated->getAttrBool("show-hints"));

    CObject::destroyTree(otherRoot);
}

TEST_F(CSharedAttributeTest, AfterUninitWritesNoLongerReachIt)
{
    CSharedAttribute* attribute = shared(ui, "ui-scale", {{"attribute", "scale"}, {"def-value", "1.0"}});
    attribute->uninit();
    EXPECT_EQ(nullptr, attribute->bridge().base());
    CLocalData.writeStringValue(CString("ui-scale"), CString("2"), nullptr);
    pumpFor(20);
    EXPECT_EQ("1.0", text8(attribute->getAttr("scale")));
    CObject::destroyTree(attribute);
}

// An update queued for a shared attribute that is destroyed before its bridge delivers is dropped.
TEST_F(CSharedAttributeTest, AnUpdateQueuedForADestroyedAttributeIsDropped)
{
    CSharedAttribute* attribute = shared(ui, "ui-scale", {{"attribute", "scale"}, {"def-value", "1.0"}});
    // Leaves an update in the queue, as nothing is pumped before the object is destroyed.
    EXPECT_EQ(nullptr, attribute->save(CString("1.5")));
    CObject::destroyTree(attribute);
    pumpFor(20);
    // A second write, now with the object gone, checks that the store no longer notifies it. There
    // is nothing to compare; a failure would show as access to the destroyed object.
    CLocalData.writeStringValue(CString("ui-scale"), CString("2"), nullptr);
    pumpFor(20);
}

// A value of another type gives the default; bytes that are no stream string give the empty text
// and the reader's error goes to the debug log. Neither fails.
TEST_F(CSharedAttributeTest, UnusableStoredValuesGiveTheDefaultOrTheEmptyText)
{
    struct Case {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        const char* expected;
        bool logs;
    };
    // The first value is a sound string of length 5 under another tag, so it is passed over
    // without a log line. The second has the text tag but claims 0x40, or 64, bytes and holds one,
    // so the reader fails and the error is logged.
    const Case cases[] = {
        {kTagDataRecord, {5, 0, 0, 0, 'o', 't', 'h', 'e', 'r'}, "Default", false},
        {kTagTextSetting, {0x40, 0, 0, 0, 'x'}, "", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // The objects stay linked between rounds, so each case gets its own object and setting
        // name.
        const std::string name = "unusable-" + std::to_string(index++);
        CByteBuffer bytes;
        bytes.assign(c.bytes.data(), static_cast<int>(c.bytes.size()));
        CLocalData.writeValue(CString(name.c_str()), bytes, nullptr, c.tag);

        // Capturing must start before makeShared, because init is what loads the value.
        CapturedLog log;
        CSharedAttribute* attribute = nullptr;
        ASSERT_EQ(nullptr, makeShared(ui, name.c_str(), {{"attribute", "text"}, {"def-value", "Default"}}, attribute));
        EXPECT_EQ(c.expected, text8(attribute->getAttr("text")));
        EXPECT_EQ(c.logs, !log.lines.empty());
    }
}

TEST_F(CSharedAttributeTest, InitFailsWithoutAnAttributeName)
{
    CSharedAttribute* attribute = nullptr;
    const std::vector<std::string> lines = takeChain(makeShared(ui, "nameless", {{"def-value", "x"}}, attribute));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("No attached attribute name specified.", lines[0]);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the location open.
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CSharedAttribute( ", 0)) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(" // ui.nameless")) << lines[1];
    // A failed init leaves no bridge attached, so no update can reach this object through one.
    EXPECT_EQ(nullptr, attribute->bridge().base());
}

} // namespace
} // namespace qor::test
