// The skin's resource objects in a shared tree: "file" loading and keeping, the font styles, and
// the range lookup of text views. The data sets are small ones made here and entered in the
// resource directory under names of their own.
#include "Core/CObjectTestFixture.h"
#include "Other/SkinTestSupport.h"

#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace qor::test {
namespace {

// An image set with images of one empty layer (their slot is their number) under the given
// numbers, and the given ranges.
Bytes imageSetBytes(const std::vector<std::tuple<std::string, int32_t, int32_t>>& ranges,
                    const std::vector<int32_t>& numbers)
{
    // Each count is written ahead of its entries. An image writes n twice, as its number and as
    // the slot of its single layer, so a lookup result can be recognised by its slot.
    ByteBuilder b;
    b.i32(1).i32(int32_t(ranges.size()));
    for (const auto& [name, first, last] : ranges)
        b.str(name).i32(first).i32(last);
    b.i32(int32_t(numbers.size()));
    for (int32_t n : numbers)
        b.i32(n).i32(1).i32(n).i32(2).i32(0);
    return b.bytes;
}

// The one image is number 65, the code of 'A', so glyph('A') has something to find. The ascent
// follows the images and tells one test font from another; two more integers come after it, so
// bytes cut from the end leave the images whole.
Bytes fontBytes(int32_t ascent)
{
    return ByteBuilder().i32(1).raw(imageSetBytes({}, {65})).i32(ascent).i32(3).i32(3).bytes;
}

class ResourceObjectsTest : public ObjectTreeTest {
public:
    void SetUp() override
    {
        // The base fixture builds the tree that the tests link into, so it runs before the class
        // records and data sets are set up.
        ObjectTreeTest::SetUp();
        CBrushSetObject::registerHandlers(&brushSetClass);
        CPaletteObject::registerHandlers(&paletteClass);
        CImageSetObject::registerHandlers(&imageSetClass);
        CFontObject::registerHandlers(&fontClass);
        // The range with the empty name is the default one and starts at image 1. "Arrow" holds
        // just image 5, and "Neg" spans numbers that have no image. There is no image 0, unlike in
        // b.is, and the lookup test depends on that difference.
        add("fx/a.is", imageSetBytes({{"", 1, 2}, {"Arrow", 5, 5}, {"Neg", -3, -1}}, {1, 2, 5}));
        add("fx/b.is", imageSetBytes({}, {0, 3}));
        add("fx/a.pal", ByteBuilder().i32(1).i32(1).str("Default").f64(1.0).raw(greyTable()).i32(0).bytes);
        add("fx/b.pal", ByteBuilder().i32(1).i32(0).i32(0).bytes);
        add("fx/a.bs", ByteBuilder().i32(1).i32(0).bytes);
        add("fx/b.bs", ByteBuilder().i32(2).bytes);
        add("fx/14.fnt", fontBytes(14));
        add("fx/10.fnt", fontBytes(10));
        Bytes cut = fontBytes(9);
        // Takes two bytes off the last four-byte integer, so reading fails at the very end, after
        // the images and the ascent.
        cut.resize(cut.size() - 2);
        add("fx/cut.fnt", cut);
        // Announces one range and then ends, so the reader runs out of data at the first range
        // name.
        add("fx/broken.is", ByteBuilder().i32(1).i32(1).bytes);
    }

    void TearDown() override
    {
        ObjectTreeTest::TearDown();
        // Empties the directory after the tree's teardown and while the resources map, a member of
        // this fixture, still owns the bytes that were registered.
        clearResources();
    }

    void add(const std::string& name, Bytes bytes)
    {
        resources[name] = std::move(bytes);
        // Registers the bytes stored in the map, not the parameter, which is gone on return. A
        // std::map does not move its entries when others are added, so these pointers hold;
        // assigning new bytes to a registered name could invalidate one.
        registerResource(CString(name.c_str()), resources[name].data(), int32_t(resources[name].size()));
    }

    // Made by its create function and linked under parent with its attributes applied, then init and
    // postInit (the attribute setters run there); initChilds is left to finish().
    template <class T>
    T* begin(CObject* parent, CObjectClass& record, const char* tag, const char* name, const Attrs& attrs,
             CErrorTrace** failure = nullptr)
    {
        // T::create gets the record that registerHandlers filled for the same class, so record and
        // T must belong together for this cast to be right.
        T* object = static_cast<T*>(T::create(&record));
        EXPECT_EQ(nullptr, parent->linkChild(object, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, object->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, object->init());
        CErrorTrace* chain = object->postInit();
        // A caller that passes failure takes over the chain and has to check it; without it, any
        // chain from postInit fails the test.
        if (failure != nullptr)
            *failure = chain;
        else
            EXPECT_EQ(nullptr, chain);
        return object;
    }

    CObjectClass brushSetClass, paletteClass, imageSetClass, fontClass;
    // Owns the data behind the directory entries, keyed by resource name.
    std::map<std::string, Bytes> resources;
};

// What each file-loading class holds, through one accessor.
struct FileClass {
    const char* tag;
    const char* first;
    const char* second;
    std::function<CObject*(ResourceObjectsTest&, CObject*, CErrorTrace**, const char*)> make;
    // Gives the address of the held data set without its type; the test compares addresses only,
    // to see whether the set was kept or replaced.
    std::function<const void*(CObject*)> held;
};

TEST_F(ResourceObjectsTest, FileLoadsKeepsAndRefuses)
{
    // The palette is asked through loadedPalette, since its field stays null until the first use.
    // The other two read their field directly.
    const FileClass classes[] = {
        {"imageset", "fx/a.is", "fx/b.is",
         [](ResourceObjectsTest& t, CObject* parent, CErrorTrace** failure, const char* file) -> CObject* {
             return t.begin<CImageSetObject>(parent, t.imageSetClass, "imageset", "set", {{"file", file}}, failure);
         },
         [](CObject* o) -> const void* { return static_cast<CImageSetObject*>(o)->imageSet; }},
        {"palette", "fx/a.pal", "fx/b.pal",
         [](ResourceObjectsTest& t, CObject* parent, CErrorTrace** failure, const char* file) -> CObject* {
             return t.begin<CPaletteObject>(parent, t.paletteClass, "palette", "pal", {{"file", file}}, failure);
         },
         [](CObject* o) -> const void* { return static_cast<CPaletteObject*>(o)->loadedPalette(); }},
        {"brushset", "fx/a.bs", "fx/b.bs",
         [](ResourceObjectsTest& t, CObject* parent, CErrorTrace** failure, const char* file) -> CObject* {
             return t.begin<CBrushSetObject>(parent, t.brushSetClass, "brushset", "bs", {{"file", file}}, failure);
         },
         [](CObject* o) -> const void* { return static_cast<CBrushSetObject*>(o)->brushSet; }},
    };
    for (const FileClass& c : classes) {
        SCOPED_TRACE(c.tag);
        CObject* object = c.make(*this, shared, nullptr, c.first);
        const void* first = c.held(object);
        ASSERT_NE(nullptr, first);

        // An empty name keeps what is loaded.
        ASSERT_EQ(nullptr, object->setAttributeText(CString("file"), CString(""), true));
        // With true as the last argument the setter runs at once, so the held set can be checked
        // right after the call.
        EXPECT_EQ(first, c.held(object));

        // A name that does not open: the load's chain with this object's location; the set stays.
        const std::vector<std::string> lines =
            takeChain(object->setAttributeText(CString("file"), CString("fx/none"), true));
        ASSERT_GE(lines.size(), 3u);
        // The chain's length and wording depend on the loader, so it is enough that one line names
        // a source under UI/Resources together with this object's full name.
        bool named = false;
        for (const std::string& line : lines)
            named = named || (line.rfind("Sources/UI/Resources/C", 0) == 0 &&
                              line.find(" // " + text8(object->fullName)) != std::string::npos);
        EXPECT_TRUE(named) << lines.back();
        EXPECT_EQ(first, c.held(object));

        // Another name replaces it.
        ASSERT_EQ(nullptr, object->setAttributeText(CString("file"), CString(c.second), true));
        EXPECT_NE(nullptr, c.held(object));
        // The address must differ from the first one, which shows that a new set was read and the
        // old one not merely kept.
        EXPECT_NE(first, c.held(object));

        // A read-only object changes nothing, whatever the name.
        const void* second = c.held(object);
        // Set only after the second file has loaded, so that a setter ignoring the flag would show
        // up as a change away from that set.
        object->readOnly = true;
        CAttrValue value;
        value.setFromText(CString(c.first));
        CErrorTrace* refused = nullptr;
        // attrFile is called on the concrete class, directly and not through setAttributeText, so
        // the check concerns the setter itself. One of the three casts matches for each table row.
        if (auto* set = dynamic_cast<CImageSetObject*>(object))
            refused = set->attrFile(value);
        if (auto* palette = dynamic_cast<CPaletteObject*>(object))
            refused = palette->attrFile(value);
        if (auto* brushes = dynamic_cast<CBrushSetObject*>(object))
            refused = brushes->attrFile(value);
        // Being read-only is no error: the setter returns no chain and simply leaves the set
        // alone.
        EXPECT_EQ(nullptr, refused);
        EXPECT_EQ(second, c.held(object));
        // Lifted again before finish runs the remaining initialisation.
        object->readOnly = false;
        finish(object);
    }

    // A data set that fails to read: the first load reports it and leaves nothing held.
    CErrorTrace* failure = nullptr;
    // Passes failure because postInit is expected to return a chain here, which begin would
    // otherwise count as a test failure.
    CImageSetObject* broken =
        begin<CImageSetObject>(shared, imageSetClass, "imageset", "broken", {{"file", "fx/broken.is"}}, &failure);
    EXPECT_FALSE(takeChain(failure).empty());
    EXPECT_EQ(nullptr, broken->imageSet);
}

// An embedded data set that reads is kept only from its first use on; threads that ask at once all
// get the one data set read then.
TEST_F(ResourceObjectsTest, EmbeddedPalettesAndFontsAreReadOnceAtTheirFirstUse)
{
    CPaletteObject* palette = begin<CPaletteObject>(shared, paletteClass, "palette", "pal", {{"file", "fx/a.pal"}});
    CFontObject* font = begin<CFontObject>(shared, fontClass, "font", "base", {});
    plainLeaf(font, "regular", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    // The style leaves must be linked before this call, as initChilds is what goes through them
    // and fills the font's entries.
    ASSERT_EQ(nullptr, font->initChilds());
    // Reads the field and not loadedPalette, which would itself be the first use. The font entry
    // is looked at through getAs for the same reason.
    EXPECT_EQ(nullptr, palette->palette);
    EXPECT_EQ(nullptr, font->fonts.getAs<CFont>(CFontObject::styleRegular));

    constexpr int kThreads = 4;
    CPalette* palettes[kThreads] = {};
    CFont* fonts[kThreads] = {};
    std::vector<std::thread> threads;
    // Each thread writes only the array elements at its own index, so the arrays need no lock, and
    // they are read only after the joins.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            palettes[i] = palette->loadedPalette();
            fonts[i] = font->font(CFontObject::styleRegular);
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(nullptr, palettes[0]);
    ASSERT_NE(nullptr, fonts[0]);
    // Equal addresses prove that the racing first uses shared one read; two reads would have given
    // two objects.
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(palettes[0], palettes[i]);
        EXPECT_EQ(fonts[0], fonts[i]);
    }
    EXPECT_NE(nullptr, palettes[0]->colors.find(CString("Default")));
    EXPECT_EQ(14, fonts[0]->ascent);
    finish(palette);
}

// A palette, font or image set of the program's own table is read only at its first use, so even a
// broken one is not reported when its name is set; its first use logs the failure and finds nothing.
TEST_F(ResourceObjectsTest, ProgramTableDataSetsAreReadOnlyAtTheirFirstUse)
{
    // The same bytes as the "fx" sets under new names, so any difference in behaviour comes from
    // the final true passed to registerResource, which marks an entry as the program's own table.
    Bytes cut = fontBytes(9);
    cut.resize(cut.size() - 2);
    resources["tab/cut.fnt"] = cut;
    resources["tab/a.pal"] = resources["fx/a.pal"];
    resources["tab/a.is"] = resources["fx/a.is"];
    resources["tab/broken.is"] = resources["fx/broken.is"];
    for (const char* name : {"tab/cut.fnt", "tab/a.pal", "tab/a.is", "tab/broken.is"})
        registerResource(CString(name), resources[name].data(), int32_t(resources[name].size()), true);
    // Makes sure the flag took effect; without it the later checks would be testing embedded sets.
    ASSERT_TRUE(isProgramTableResource(CString("tab/a.pal")));
    ASSERT_FALSE(isProgramTableResource(CString("fx/a.pal")));

    CPaletteObject* palette = begin<CPaletteObject>(shared, paletteClass, "palette", "pal", {{"file", "tab/a.pal"}});
    CFontObject* font = begin<CFontObject>(shared, fontClass, "font", "base", {});
    plainLeaf(font, "regular", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    plainLeaf(font, "bold", {{"is-font-style", "true"}, {"file", "tab/cut.fnt"}});
    CImageSetObject* set = begin<CImageSetObject>(shared, imageSetClass, "imageset", "set", {{"file", "tab/a.is"}});
    CImageSetObject* broken =
        begin<CImageSetObject>(shared, imageSetClass, "imageset", "broken", {{"file", "tab/broken.is"}});
    CLogCatcher log;
    // Succeeds although the bold file is cut short. The embedded fx/cut.fnt makes the same call
    // return a chain, as FontStyleFailuresKeepWhatLoadedBefore shows.
    EXPECT_EQ(nullptr, font->initChilds());
    EXPECT_EQ(nullptr, palette->palette);
    EXPECT_EQ(nullptr, font->fonts.getAs<CFont>(CFontObject::styleBold));
    EXPECT_EQ(nullptr, set->imageSet);
    EXPECT_EQ(nullptr, broken->imageSet);
    EXPECT_TRUE(log.lines.empty());

    ASSERT_NE(nullptr, palette->loadedPalette());
    EXPECT_NE(nullptr, palette->loadedPalette()->colors.find(CString("Default")));
    EXPECT_NE(nullptr, font->font(CFontObject::styleRegular));
    ASSERT_NE(nullptr, set->loadedImageSet());
    // After the first use the field is filled, and the accessor hands out that same set.
    EXPECT_EQ(set->imageSet, set->loadedImageSet());
    EXPECT_NE(nullptr, set->loadedImageSet()->findRange(CString("Arrow")));
    EXPECT_TRUE(log.lines.empty());
    // Nothing is returned for this cut font, while an embedded one keeps the glyphs read before
    // the cut.
    EXPECT_EQ(nullptr, font->font(CFontObject::styleBold));
    EXPECT_FALSE(log.lines.empty());
    // Cleared so that the next check can be met only by a message about the broken image set.
    log.lines.clear();
    EXPECT_EQ(nullptr, broken->loadedImageSet());
    EXPECT_FALSE(log.lines.empty());
    finish(palette);
}

TEST_F(ResourceObjectsTest, FontStylesFillTheirEntries)
{
    CFontObject* font = begin<CFontObject>(shared, fontClass, "font", "base", {});
    plainLeaf(font, "regular", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    plainLeaf(font, "bold", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    plainLeaf(font, "superscript", {{"is-font-style", "true"}, {"file", "fx/10.fnt"}});
    // A style name alone loads nothing. The file here does not exist, so an attempt to read it
    // would make initChilds fail; the same goes for the next leaf, which lacks the attribute.
    plainLeaf(font, "italic", {{"is-font-style", "false"}, {"file", "fx/none"}});
    plainLeaf(font, "bold-italic", {{"file", "fx/none"}});
    // Not marked as a style, so its name is not checked. With the mark, a capitalised name is
    // reported as unknown, as "Italic" is in the next test.
    plainLeaf(font, "Bold", {{"index", "3"}});
    ASSERT_EQ(nullptr, font->initChilds());
    // The entries cover five styles even though three were loaded; the unloaded ones read as null.
    ASSERT_EQ(5, font->fonts.count());
    EXPECT_EQ(14, font->font(CFontObject::styleRegular)->ascent);
    EXPECT_EQ(14, font->font(CFontObject::styleBold)->ascent);
    EXPECT_EQ(10, font->font(CFontObject::styleSuperscript)->ascent);
    EXPECT_EQ(nullptr, font->font(CFontObject::styleItalic));
    EXPECT_EQ(nullptr, font->font(CFontObject::styleBoldItalic));
    // One past the last entry, since five entries have the indices 0 to 4; the answer is null and
    // not an error.
    EXPECT_EQ(nullptr, font->font(5));
    EXPECT_NE(nullptr, font->font(CFontObject::styleRegular)->glyph('A'));
}

TEST_F(ResourceObjectsTest, FontStyleFailuresKeepWhatLoadedBefore)
{
    CFontObject* unknown = begin<CFontObject>(shared, fontClass, "font", "odd", {});
    // Linked ahead of the faulty leaf, so it is loaded by the time the unknown name ends the run.
    plainLeaf(unknown, "regular", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    plainLeaf(unknown, "Italic", {{"is-font-style", "true"}, {"file", "fx/14.fnt"}});
    std::vector<std::string> lines = takeChain(unknown->initChilds());
    // One line for the message and one for the location, which carries the font's name.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unknown font style 'Italic'.", lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("Sources/UI/Resources/CFontObject", 0)) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(" // odd")) << lines[1];
    EXPECT_NE(nullptr, unknown->font(CFontObject::styleRegular));

    CFontObject* cut = begin<CFontObject>(shared, fontClass, "font", "cut", {});
    // The cut falls after the image data, so the failure comes late enough for the glyph to have
    // been read.
    plainLeaf(cut, "bold", {{"is-font-style", "true"}, {"file", "fx/cut.fnt"}});
    lines = takeChain(cut->initChilds());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.back().find(" // cut")) << lines.back();
    // The font keeps what was read before its metrics ran out.
    ASSERT_NE(nullptr, cut->font(CFontObject::styleBold));
    EXPECT_NE(nullptr, cut->font(CFontObject::styleBold)->glyph('A'));
}

TEST_F(ResourceObjectsTest, FindRangeFollowsTheRangeTheDefaultAndTheFallback)
{
    // A plain parent whose name becomes the first part of the paths looked up below, such as
    // "is.a".
    CObject* is = plainLeaf(shared, "is");
    finish(begin<CImageSetObject>(is, imageSetClass, "imageset", "a", {{"file", "fx/a.is"}}));
    finish(begin<CImageSetObject>(is, imageSetClass, "imageset", "b", {{"file", "fx/b.is"}}));
    finish(begin<CImageSetObject>(is, imageSetClass, "imageset", "empty", {}));
    // A missing image becomes -1, which no image in these sets uses as its slot.
    const auto slotOf = [](const CImage* image) { return image == nullptr ? -1 : image->layers[0].slot; };

    // "Arrow" runs from 5 to 5 and gives slot 5; the empty name gives the default range's first
    // image, slot 1. An unknown range is logged and leads to image 0, which exists in b but not in
    // a, hence 0 and -1. "Neg" is a known range without images, so it gives -1 with no message. A
    // set without a file, a parent that is no image set and a path to nothing give -1 silently
    // too.
    const struct {
        const char* path;
        const char* range;
        bool fallback;
        int slot;
        const char* logged;
    } cases[] = {
        {"is.a", "Arrow", false, 5, nullptr},
        {"is.a", "", false, 1, nullptr},
        {"is.a", "Missing", false, -1, "Range not found <Missing>"},
        {"is.a", "Missing", true, -1, "Range not found <Missing>"}, // entry 0 is null
        {"is.a", "Neg", true, -1, nullptr},
        {"is.a", "Neg", false, -1, nullptr},
        {"is.b", "Missing", false, 0, "Range not found <Missing>"},
        {"is.b", "", false, 0, nullptr}, // no default range: image 0, silently
        {"is.empty", "", true, -1, nullptr},
        {"is", "", true, -1, nullptr},
        {"is.nothing", "", true, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        // Made anew for each case, so the lines compared below come from this one lookup.
        CLogCatcher log;
        EXPECT_EQ(c.slot, slotOf(CImageSetObject::findRange(CString(c.path), CString(c.range), c.fallback)));
        // A null logged text stands for an empty log, so the silent cases are checked as strictly
        // as those with a message.
        EXPECT_EQ(c.logged == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.logged}, log.lines);
    }
}

} // namespace
} // namespace qor::test
