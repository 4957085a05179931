// The string pool of a compiled description as qordc writes it, decoded by the reader, and pools
// whose counts, sizes or offsets do not fit their bytes.
#include "CObjectTestFixture.h"
#include "DescriptionTestSupport.h"

#include "Core/CDescriptionStrings.h"

#include <memory>

namespace qor::test {
namespace {

TEST(CDescriptionStrings, DecodesTheCompiledFixture)
{
    const std::vector<uint8_t> bytes = fixtureBytes("Objects.xml");
    ASSERT_GE(bytes.size(), 8u) << "the fixture is not embedded";
    CDescriptionStrings* strings = nullptr;
    const uint8_t* rootPrefix = nullptr;
    ASSERT_EQ(nullptr, CDescriptionStrings::decode(bytes.data(), static_cast<int64_t>(bytes.size()), true, nullptr,
                                                   strings, rootPrefix));
    const uint32_t count = readLe32(bytes.data());
    const uint32_t area = readLe32(bytes.data() + 4);
    EXPECT_EQ(static_cast<int32_t>(count), strings->count);
    EXPECT_EQ(bytes.data() + 8, strings->offsets);
    EXPECT_EQ(bytes.data() + 8 + area, rootPrefix);
    EXPECT_EQ(4 * count, readLe32(bytes.data() + 8)) << "text 0, the empty text, stands first";

    // Numbered by first use: the root's attributes come first, then the first child's tag and name.
    const char* const firstTexts[] = {"",      "title",       "objects", "enabled", "false",
                                      "blank", "test:widget", "w",       "alpha",   "1"};
    for (uint32_t i = 0; i < std::size(firstTexts); ++i)
        EXPECT_EQ(firstTexts[i], text8(*strings->text(i))) << "text " << i;
    EXPECT_EQ(nullptr, strings->text(count));

    // UTF-8 is decoded: a text whose characters all fit 8 bits stays 8-bit.
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CString& text = *strings->text(i);
        if (text.length() == 5 && text.charAt(2) == 0xFC) {
            found = true;
            EXPECT_FALSE(text.isWide());
            EXPECT_EQ("Gr\xFC\xDF"
                      "e",
                      text8(text));
        }
    }
    EXPECT_TRUE(found) << "the non-ASCII text";
    strings->release();
}

TEST(CDescriptionStrings, RefusesPoolsThatDoNotFitTheirBytes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> good = describe({"", "ab"}, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> copy = good;
        for (int i = 0; i < 4; ++i)
            copy[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return copy;
    };
    // The pool above: count 2, area 12, offsets 8 and 9, texts "" and "ab".
    std::vector<uint8_t> unterminated = good;
    unterminated[8 + 12 - 1] = 'c'; // the last text loses its zero byte
    const Case cases[] = {
        {"empty", {}, "holds 0 bytes, too few"},
        {"seven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7), "holds 7 bytes"},
        {"negative count", patched(0, 0xFFFFFFFFu), "(-1 texts in 12 bytes)"},
        {"offsets beyond the area", patched(0, 4), "(4 texts in 12 bytes)"},
        {"negative area", patched(4, 0x80000000u), "damaged"},
        {"area beyond the bytes", patched(4, 1000), "claims 1000 bytes, but only 21 follow"},
        {"offset into the offset table", patched(8, 4), "Text 0 of the object description lies outside"},
        {"offset beyond the area", patched(12, 12),
         "Text 1 of the object description lies outside its string pool (offset 12)"},
        {"negative offset", patched(12, 0xFFFFFFF0u), "(offset -16)"},
        {"text without its zero byte", unterminated, "Text 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        CDescriptionStrings* strings = nullptr;
        const uint8_t* rootPrefix = nullptr;
        const std::vector<std::string> lines = takeChain(
            CDescriptionStrings::decode(c.bytes.empty() ? nullptr : exact.get(), static_cast<int64_t>(c.bytes.size()),
                                        true, nullptr, strings, rootPrefix));
        ASSERT_FALSE(lines.empty());
        if (strings != nullptr)
            strings->release();
        EXPECT_NE(std::string::npos, lines[0].find(c.message)) << lines[0];
        EXPECT_EQ(nullptr, strings);
        EXPECT_EQ(nullptr, rootPrefix);
    }
}

} // namespace
} // namespace qor::test
