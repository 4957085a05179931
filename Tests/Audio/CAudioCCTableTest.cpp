/*
 * Checks how a CAudioCCTable starts from a value in the local settings store, and that the bridge
 * it attaches there goes away with it. store() writes a byte form built with ByteWriter, and a
 * table made afterwards loads it while it is being made. The order matters: a value written once
 * the table exists is not taken up.
 */
#include "Audio/CAudioCCTable.h"

#include "ParamDefinitionTestSupport.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/StreamTestFolder.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

const CString kValueName("ccmap");

// The local settings store pointed at a fresh folder for each test.
class CAudioCCTableTest : public ParamDefinitionTest {
protected:
    CAudioCCTableTest() : folder("cctable")
    {
        roots.perUser = CString(folder.file("user").c_str());
        roots.allUsers = CString(folder.file("all").c_str());
        roots.module = CString(folder.file("module").c_str());
        CLocalData.setFolderRoots(&roots);
    }
    // The store was given a pointer to the member roots. This body runs before the members are
    // destroyed, so the pointer is withdrawn while it is still valid.
    ~CAudioCCTableTest() override { CLocalData.setFolderRoots(nullptr); }

    static void store(const Bytes& bytes)
    {
        CByteBuffer value;
        value.assign(bytes.data(), static_cast<int>(bytes.size()));
        CLocalData.writeValue(kValueName, value, nullptr, kTagDataRecord);
    }

    static int attachedBridges() { return CLocalData.bridgeCount(CLocalData.keyFor(&kValueName)); }

    streamtest::TestFolder folder;
    CApplicationData::CFolderRoots roots;
};

TEST_F(CAudioCCTableTest, WithoutAValueEveryControllerIsUnbound)
{
    auto* table = make<CAudioCCTable>(plugin, "audio:cctable", "cctable", {});
    ASSERT_NE(nullptr, table);
    // The loop runs one step past both ends, so out-of-range numbers must give null too.
    for (int32_t n = -1; n <= CAudioCCTable::kControllerCount; ++n)
        EXPECT_EQ(nullptr, table->paramForController(n));
    EXPECT_EQ(1, attachedBridges());
    table->uninit();
    EXPECT_EQ(0, attachedBridges());
}

// Stored values are untrusted: whatever they hold, the table loads what it can and starts. No path
// can name a parameter (parameters are not objects of the tree), so every entry stays unbound.
TEST_F(CAudioCCTableTest, StoredValuesNeverFailTheStart)
{
    defineParam("plugin.gain", {{1.0}});
    ByteWriter cutShort;
    // Announces three entries but holds one whole entry; the second stops after its controller 2
    // and a path length of 40 with no path bytes.
    cutShort.i32(3).i32(1).str("plugin.gain").i32(2).i32(40);
    ByteWriter tooLong;
    tooLong.i32(1).i32(5).i32(61441);
    const struct {
        const char* name;
        Bytes bytes;
        // True where the bytes end before what they announce or a length is refused; a negative
        // count or a controller out of range is passed over without a log line.
        bool logged;
    } cases[] = {
        {"no entries", ByteWriter().i32(0).bytes, false},
        {"negative count", ByteWriter().i32(-7).bytes, false},
        {"entries", ByteWriter().i32(2).i32(7).str("plugin.gain").i32(7).str("plugin.param-collector").bytes, false},
        {"controllers outside 0..127",
         ByteWriter().i32(4).i32(-1).str("a").i32(128).str("b").i32(0x40000000).str("c").i32(127).str("d").bytes,
         false},
        {"huge count, few entries", ByteWriter().i32(0x7fffffff).i32(1).str("plugin.gain").bytes, true},
        {"cut short", cutShort.bytes, true},
        {"path beyond the string limit", tooLong.bytes, true},
        {"count cut short", ByteWriter().raw({1, 0}).bytes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.bytes);
        LogCapture log;
        std::string failure;
        auto* table = make<CAudioCCTable>(plugin, "audio:cctable", "cctable", {}, &failure);
        ASSERT_NE(nullptr, table) << failure;
        EXPECT_EQ(c.logged, !log.lines.empty());
        for (int32_t n = 0; n < CAudioCCTable::kControllerCount; ++n)
            EXPECT_EQ(nullptr, table->paramForController(n));
        // Each case makes its table under the same name, so this one has to go before the next.
        CObject::destroyTree(table);
    }
}

TEST_F(CAudioCCTableTest, LaterWritesAreIgnored)
{
    auto* table = make<CAudioCCTable>(plugin, "audio:cctable", "cctable", {});
    ASSERT_NE(nullptr, table);
    store(ByteWriter().i32(1).i32(3).str("x").bytes);
    EXPECT_EQ(nullptr, table->paramForController(3));
    // No uninit() call here: destroying the table must detach its bridge as well.
    CObject::destroyTree(table);
    EXPECT_EQ(0, attachedBridges());
}

} // namespace
} // namespace qor::test
