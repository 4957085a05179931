// The colour swatch: entries from children marked "is-color", later ones replacing earlier ones.
#include "Core/CObjectTestFixture.h"

#include "UI/View/CColorSwatch.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Builds a colour swatch under the tree's root and checks the names it gives back by index. The
// helper links the swatch, runs its first two set-up steps, adds plain leaves as children and then
// calls initChilds, so the leaves are in place before the swatch's own children step. The class
// record is a fixture member because the swatch is created from it.
class ColorSwatchTest : public ObjectTreeTest {
protected:
    CColorSwatch* makeSwatch(const std::vector<Attrs>& entries)
    {
        CObject::registerHandlers(&swatchClass);
        auto* swatch = static_cast<CColorSwatch*>(CColorSwatch::create(&swatchClass));
        EXPECT_EQ(nullptr, root->linkChild(swatch, CString("ui:color-swatch"), CString("swatch"), nullptr));
        EXPECT_EQ(nullptr, swatch->init());
        EXPECT_EQ(nullptr, swatch->postInit());
        for (const Attrs& attrs : entries)
            plainLeaf(swatch, "color", attrs);
        EXPECT_EQ(nullptr, swatch->initChilds());
        return swatch;
    }

    CObjectClass swatchClass;
};

TEST_F(ColorSwatchTest, EntriesComeFromColourChildren)
{
    const CColorSwatch* swatch = makeSwatch({
        {{"is-color", "true"}, {"index", "1"}, {"color", "Custom2"}},
        {{"is-color", "true"}, {"index", "2"}, {"color", "Custom3"}},
        {{"is-color", "true"}, {"index", "1"}, {"color", "Later"}}, // replaces index 1
        {{"is-color", "false"}, {"index", "3"}, {"color", "Ignored"}},
        {{"index", "4"}, {"color", "Ignored"}},
        {{"is-color", "true"}, {"color", "NoIndex"}}, // index 0
        {{"is-color", "true"}, {"index", "5"}},       // empty name
    });
    const struct {
        int64_t index;
        const char* name;
    } cases[] = {{0, "NoIndex"}, {1, "Later"}, {2, "Custom3"}, {3, ""}, {4, ""}, {5, ""}, {8, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, text8(swatch->colorName(c.index))) << c.index;
    // The marked children use the indexes 1, 2, 1, 0 and 5. The repeated 1 keeps one entry, which
    // leaves four, and index 5 counts although its name is empty.
    EXPECT_EQ(4, swatch->colors.count());
}

} // namespace
} // namespace qor::test
