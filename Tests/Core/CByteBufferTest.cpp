/*
 * Exercises a byte buffer that stores up to 32 bytes inline and larger contents in a heap block.
 * The tests size, assign, copy, move and compare buffers, with sizes on both sides of that limit.
 * Expected bytes come from a computed pattern, so a short or shifted copy shows up as a
 * difference.
 */
#include "Core/CByteBuffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace qor;

namespace {
std::vector<uint8_t> pattern(int size)
{
    // The values start 5, 18, 31 and, 13 being odd, repeat only after 256 bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}
} // namespace

TEST(CByteBuffer, SizeDecidesBetweenInlineAndAnExactHeapBlock)
{
    struct Case {
        int size;
        bool hasData;
        bool isInline;
    };
    // A negative size counts as 0 and gives null data; 32 is the last inline size, 33 the first on
    // the heap.
    const Case cases[] = {{-5, false, false}, {0, false, false}, {1, true, true},
                          {32, true, true},   {33, true, false}, {1000, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CByteBuffer buffer;
        buffer.setSize(c.size);
        EXPECT_EQ(buffer.size(), c.size > 0 ? c.size : 0);
        EXPECT_EQ(buffer.data() != nullptr, c.hasData);
        EXPECT_EQ(buffer.isInline(), c.isInline);
        if (c.size > 0) {
            const auto bytes = pattern(c.size);
            buffer.assign(bytes.data(), c.size);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.data()));
        }
        buffer.release();
        EXPECT_EQ(buffer.size(), 0);
        EXPECT_EQ(buffer.data(), nullptr);
    }
}

TEST(CByteBuffer, CopiesAreDeepAndMovesTakeOver)
{
    for (int size : {0, 20, 32, 33, 500}) {
        SCOPED_TRACE(size);
        const auto bytes = pattern(size);
        CByteBuffer original;
        original.assign(bytes.data(), size);

        CByteBuffer copy(original);
        EXPECT_TRUE(copy == original);
        EXPECT_EQ(copy.isInline(), size > 0 && size <= 32);
        if (size > 0) {
            EXPECT_NE(copy.data(), original.data());
        }

        CByteBuffer assigned;
        // With 77 bytes the target already holds a heap block, so the assignment has to replace
        // existing contents.
        assigned.setSize(77);
        assigned = original;
        EXPECT_TRUE(assigned == original);
        // Self-assignment must not drop the bytes before copying them.
        assigned = assigned;
        EXPECT_TRUE(assigned == original);

        // Taken before the move, which empties the source. Inline bytes lie inside the object, so
        // only a heap address can pass to the new owner.
        const uint8_t* heap = original.isInline() ? nullptr : original.data();
        CByteBuffer moved(std::move(original));
        EXPECT_EQ(original.size(), 0);
        EXPECT_EQ(original.data(), nullptr);
        EXPECT_TRUE(moved == copy);
        if (heap != nullptr) {
            EXPECT_EQ(moved.data(), heap);
        }
        if (size > 0 && size <= 32) {
            EXPECT_TRUE(moved.isInline());
        }

        CByteBuffer target;
        target.setSize(1000);
        target = std::move(moved);
        EXPECT_TRUE(target == copy);
    }
}

TEST(CByteBuffer, EqualityNeedsSameSizeAndBytes)
{
    CByteBuffer a;
    CByteBuffer b;
    EXPECT_TRUE(a == b);
    a.assign("abc", 3);
    b.assign("abd", 3);
    EXPECT_FALSE(a == b);
    b.assign("abc", 3);
    EXPECT_TRUE(a == b);
    // The first three bytes still match, so only the size tells them apart.
    b.assign("abcd", 4);
    EXPECT_FALSE(a == b);
}
