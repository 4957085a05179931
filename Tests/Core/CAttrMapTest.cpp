/*
 * Checks that the attribute map finds, inserts and keeps its values as its users expect, and that
 * an object's typed getters read those values correctly. The two map tests work on a local map,
 * while the last one builds a leaf under the fixture's root and reads its attributes as text,
 * bool, integer and real.
 */
#include "Core/CAttrMap.h"

#include "CObjectTestFixture.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

TEST(CAttrMap, NamesOfEitherWidthAreOneKey)
{
    CAttrMap map;
    map["alignment-h"].setInt(3);
    CString wide;
    wide.assignUtf16(u"alignment-h");
    ASSERT_NE(nullptr, map.findValue(wide));
    EXPECT_EQ(3, map.findValue(wide)->getInt(0));
    map[wide].setInt(4);
    EXPECT_EQ(1, map.count());
    EXPECT_EQ(4, map["alignment-h"].getInt(0));
}

TEST(CAttrMap, IndexingInsertsAnEmptyValueAndFindDoesNot)
{
    CAttrMap map;
    EXPECT_EQ(nullptr, map.findValue("a"));
    EXPECT_EQ(0, map.count());
    // A null name and "" are one key, so the lookup of "" below finds the value inserted here.
    CAttrValue& inserted = map[static_cast<const char*>(nullptr)];
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(0, inserted.flags());
    EXPECT_NE(nullptr, map.findValue(""));
    // Values keep their address while other names come and go.
    CAttrValue* first = &map["m"];
    // Names on both sides of "m", then an erase, would change the address in first if the map
    // moved its elements.
    for (const char* name : {"a", "z", "k", "b", "y"})
        map[name].setFromText(name);
    map.erase(map.find("k"));
    EXPECT_EQ(first, map.findValue("m"));
}

class CObjectAttrReads : public ObjectTreeTest {};

TEST_F(CObjectAttrReads, TypedReadsOfStoredAttributes)
{
    CObject* o = plainLeaf(root, "o", {{"one", "1"}, {"zero", "0"}, {"flag", "true"}, {"frac", "0.8"}, {"hex", "#FF"}});
    struct Case {
        const char* name;
        const char* text;
        bool asBool;
        int32_t asInt;
        double asReal;
    };
    // "#FF" is stored as an integer, so its text reads back as "255", while "0.8" stays text and
    // has no integer form, which leaves 0.
    const Case cases[] = {
        {"one", "1", true, 1, 1.0},     {"zero", "0", false, 0, 0.0},     {"flag", "true", true, 1, 0.0},
        {"frac", "0.8", false, 0, 0.8}, {"hex", "255", true, 255, 255.0}, {"absent", "", false, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, text8(o->getAttr(c.name))) << c.name;
        EXPECT_EQ(c.asBool, o->getAttrBool(c.name)) << c.name;
        EXPECT_EQ(c.asInt, o->getAttrInt(c.name)) << c.name;
        EXPECT_DOUBLE_EQ(c.asReal, o->getAttrDouble(c.name)) << c.name;
    }
    // Absent names read as defaults without being inserted.
    EXPECT_EQ(&g_emptyString, &o->getAttr("absent"));
    EXPECT_EQ(nullptr, o->attributes.findValue("absent"));
}

} // namespace
