// The test scene read back from its window and written as a PNG through the snapshot's writer:
// the picture shows what the tiles hold, and two builds of the scene give the same file.
#include "EditorTestSupport.h"

#include "CWindowSnapshot.h"
#include "Core/StreamTestFolder.h"

#include "Core/Platform/PlatformUIWindow.h"

namespace qor::test {
namespace {

class SceneSnapshotTest : public EditorTest {
protected:
    // Builds the scene, waits until its window has painted, reads it back and writes it.
    std::string snapshot(const std::string& name, CLinearBitmapDC& picture)
    {
        CObject* root = build("Scene.xml");
        CWindowRenderer* renderer = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        EXPECT_NE(nullptr, renderer);
        if (renderer == nullptr)
            return std::string();
        platform::PixelRect update;
        EXPECT_TRUE(pumpUntil([&] { return !platform::getUpdateRect(renderer->windowHandle, update); }));
        const std::vector<std::string> capture =
            takeChain(CWindowSnapshot::capture(renderer->windowHandle, 300, 200, picture));
        EXPECT_TRUE(capture.empty()) << capture.front();
        const std::vector<std::string> written = takeChain(CWindowSnapshot::writePng(picture, folder.path(name)));
        EXPECT_TRUE(written.empty()) << written.front();
        CObject::destroyTree(root);
        roots.pop_back();
        return folder.get(name);
    }

    streamtest::TestFolder folder{"scene"};
};

TEST_F(SceneSnapshotTest, TheSceneReadsBackAndSnapshotsIdenticallyRunToRun)
{
    CLinearBitmapDC first, second;
    const std::string a = snapshot("scene-a.png", first);
    const std::string b = snapshot("scene-b.png", second);
    ASSERT_GT(a.size(), 8u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), a.substr(0, 8));
    EXPECT_EQ(a, b);
    // Panel, meter and label where the scene puts them (the fourth byte is not shown).
    EXPECT_EQ(60, pixelAt(first, 5, 5)[0]);
    EXPECT_EQ(200, pixelAt(first, 110, 30)[1]);
    EXPECT_EQ(200, pixelAt(first, 139, 79)[2]);
    EXPECT_EQ(120, pixelAt(first, 150, 150)[0]);
    EXPECT_EQ(60, pixelAt(first, 299, 199)[0]);
}

TEST_F(SceneSnapshotTest, AFileThatCannotBeWrittenIsReported)
{
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(2, 2));
    const std::vector<std::string> lines =
        takeChain(CWindowSnapshot::writePng(bitmap, folder.path("missing-folder/x.png")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("Unable to write '")) << lines[0];
}

} // namespace
} // namespace qor::test
