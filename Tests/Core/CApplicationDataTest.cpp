#include "Core/CApplicationData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/CApplicationDataBridge.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "StreamTestFolder.h"
#include "StreamTestSupport.h"
#include "TestText.h"

using qor::CApplicationData;
using qor::CByteBuffer;
using qor::CString;
using streamtest::Bytes;
using streamtest::TestFolder;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDstr = qor::kTagTextSetting;
constexpr uint32_t kAlst = qor::kTagPresetList;

// A compressed block of payload under tag, as the stores keep it in a file.
std::string blockOf(const std::string& payload, uint32_t tag)
{
    CByteBuffer record;
    record.assign(payload.data(), static_cast<int>(payload.size()));
    qor::CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeCompressedData(record, tag), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
}

// The payload of a "dstr" value: one stream string.
std::string textPayload(const std::string& text)
{
    qor::CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeString(CString(text.c_str())), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
}

std::string stringOf(const CByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(buffer.size()));
}

CByteBuffer bufferOf(const std::string& bytes)
{
    CByteBuffer buffer;
    buffer.assign(bytes.data(), static_cast<int>(bytes.size()));
    return buffer;
}

// Collects the debug log while it lives.
class CapturingLog : public qor::CLogListener {
public:
    CapturingLog() { qor::logListener = this; }
    ~CapturingLog() override { qor::logListener = nullptr; }
    void onLogLine(const CString& line) override { lines.push_back(streamtest::text(line)); }
    bool contains(const std::string& part) const
    {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// A bridge of a settings value that records its notifications.
class ValueListener;
class ValueBridge : public qor::CApplicationDataBridge<ValueListener> {
public:
    using CApplicationDataBridge::CApplicationDataBridge;
    ~ValueBridge() override { connect(nullptr, nullptr); }
    void onNotify(const qor::CBridgeNotification* record) override;
};
class ValueListener {
public:
    ValueListener(CApplicationData& store, const char* name) { bridge.attach(store, CString(name)); }
    ValueBridge bridge{this};
    std::vector<std::pair<void*, int64_t>> calls;
    std::function<void()> action;
};
void ValueBridge::onNotify(const qor::CBridgeNotification* record)
{
    owner()->calls.emplace_back(record->sender, record->key);
    if (owner()->action)
        owner()->action();
}

enum class Store {
    Global,
    Local,
};

// The two process-wide stores pointed at a fresh folder tree for one test: "user" and "all" stand
// for the application-data folders, "module" for the module's folder. Embedded defaults are entered
// for the test only.
class ApplicationDataTest : public testing::Test {
protected:
    ApplicationDataTest() : root("appdata")
    {
        roots.perUser = CString(root.file("user").c_str());
        roots.allUsers = CString(root.file("all").c_str());
        roots.module = CString(root.file("module").c_str());
        qor::CGlobalData.setFolderRoots(&roots);
        qor::CLocalData.setFolderRoots(&roots);
    }
    ~ApplicationDataTest() override
    {
        qor::CGlobalData.setFolderRoots(nullptr);
        qor::CLocalData.setFolderRoots(nullptr);
        qor::clearResources();
    }

    static CApplicationData& storeOf(Store which)
    {
        return which == Store::Global ? qor::CGlobalData : qor::CLocalData;
    }
    static std::string storePath(Store which)
    {
        return which == Store::Global ? "Halvorn/Audio Plug-Ins/" : "Halvorn/Audio Plug-Ins/LYR-305/";
    }

    std::string userFile(Store which, const std::string& key) const
    {
        return root.file("user/" + storePath(which) + key);
    }
    std::string allFile(Store which, const std::string& key) const
    {
        return root.file("all/" + storePath(which) + key);
    }
    std::string moduleFile(Store which, const std::string& key) const
    {
        return root.file(which == Store::Global ? "module/" + key : "module/LYR-305/" + key);
    }

    static void put(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void embed(Store which, const std::string& key, const std::string& bytes)
    {
        const std::string name = (which == Store::Global ? "AppDataGlobal_" : "AppDataLocal_") + key;
        const std::string& kept = embedded.emplace_back(bytes);
        qor::registerResource(CString(name.c_str()), kept.data(), static_cast<int32_t>(kept.size()));
    }

    // Every file below the test folder, as paths relative to it.
    std::set<std::string> allFiles() const
    {
        std::set<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(root.folder())) {
            if (entry.is_regular_file())
                out.insert(fs::relative(entry.path(), root.folder()).generic_string());
        }
        return out;
    }

    static std::string readText(Store which, const std::string& key)
    {
        CString text;
        storeOf(which).readStringValue(text, CString(key.c_str()), CString("default"));
        return streamtest::text(text);
    }

    TestFolder root;
    CApplicationData::CFolderRoots roots;
    std::deque<std::string> embedded;
};

class ApplicationDataStoreTest : public ApplicationDataTest, public testing::WithParamInterface<Store> {};

INSTANTIATE_TEST_SUITE_P(BothStores, ApplicationDataStoreTest, testing::Values(Store::Global, Store::Local),
                         [](const testing::TestParamInfo<Store>& info) {
                             return info.param == Store::Global ? std::string("Global") : std::string("Local");
                         });

} // namespace

// The first source that holds the value wins: per-user, all-users, module folder (below "LYR-305/"
// for the local store), embedded default; without any, the caller's default.
TEST_P(ApplicationDataStoreTest, ReadOrderOfTheSources)
{
    const Store which = GetParam();
    struct Case {
        bool user, all, module, embedded;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, true, "user"},        {false, true, true, true, "all"},
        {false, false, true, true, "module"},    {false, false, false, true, "embedded"},
        {true, false, false, true, "user"},      {false, true, false, true, "all"},
        {false, false, false, false, "default"},
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string key = "order-" + std::to_string(row++);
        if (c.user)
            put(userFile(which, key), blockOf(textPayload("user"), kDstr));
        if (c.all)
            put(allFile(which, key), blockOf(textPayload("all"), kDstr));
        if (c.module)
            put(moduleFile(which, key), blockOf(textPayload("module"), kDstr));
        if (c.embedded)
            embed(which, key, blockOf(textPayload("embedded"), kDstr));
        EXPECT_EQ(readText(which, key), c.expected) << key;
    }
}

TEST_F(ApplicationDataTest, LocalStoreReadsTheModuleFolderOnlyBelowItsSubFolder)
{
    put(root.file("module/beside"), blockOf(textPayload("module top"), kDstr));
    EXPECT_EQ(readText(Store::Local, "beside"), "default");
    EXPECT_EQ(readText(Store::Global, "beside"), "module top");
}

// A file that exists but is damaged or holds another tag decides the read: no value, and the later
// sources (which all hold a good value) are not consulted.
TEST_P(ApplicationDataStoreTest, AnUnreadableFileHidesTheLaterSources)
{
    const Store which = GetParam();
    const std::string damaged = blockOf(textPayload("cut short"), kDstr).substr(0, 14);
    const std::string otherTag = blockOf(textPayload("a list"), kAlst);
    struct Case {
        const char* where;
        const std::string* content;
    };
    const Case cases[] = {{"user", &damaged}, {"user", &otherTag},  {"all", &damaged},
                          {"all", &otherTag}, {"module", &damaged}, {"module", &otherTag}};
    int row = 0;
    for (const Case& c : cases) {
        const std::string key = "hidden-" + std::to_string(row++);
        const std::string where = c.where;
        const std::string good = blockOf(textPayload("good"), kDstr);
        put(where == "user"  ? userFile(which, key)
            : where == "all" ? allFile(which, key)
                             : moduleFile(which, key),
            *c.content);
        if (where == "user")
            put(allFile(which, key), good);
        if (where != "module")
            put(moduleFile(which, key), good);
        embed(which, key, good);
        EXPECT_EQ(readText(which, key), "default") << c.where << " " << key;
    }
}

// The embedded default is read and cached; a read with another tag is answered from the cache
// (nothing, even though the disk now holds a value of that tag), and reloads go back to the disk.
TEST_F(ApplicationDataTest, CacheServesReadsUntilAReload)
{
    CApplicationData& store = qor::CLocalData;
    const CString key("corrscale-presets");
    const std::string list = "list bytes of the presets";
    embed(Store::Local, "corrscale-presets", blockOf(list, kAlst));

    CByteBuffer out;
    store.readValue(key, out, kAlst, false);
    EXPECT_EQ(stringOf(out), list);

    put(userFile(Store::Local, "corrscale-presets"), blockOf(textPayload("text"), kDstr));
    store.readValue(key, out, kDstr, false);
    EXPECT_TRUE(out.isEmpty()) << "a cached key read with another tag gives nothing without the disk";
    store.readValue(key, out, kAlst, false);
    EXPECT_EQ(stringOf(out), list);

    // A reload finds the per-user file with the other tag: no value there, so the cached bytes.
    store.readValue(key, out, kAlst, true);
    EXPECT_EQ(stringOf(out), list);
    // Reloading with the file's tag reads and caches the file.
    store.readValue(key, out, kDstr, true);
    EXPECT_EQ(stringOf(out), textPayload("text"));
    // The file deleted: a reload still serves the cached bytes, a plain read the cache.
    fs::remove(userFile(Store::Local, "corrscale-presets"));
    store.readValue(key, out, kDstr, true);
    EXPECT_EQ(stringOf(out), textPayload("text"));
    store.readValue(key, out, kAlst, false);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(ApplicationDataTest, AMissingValueIsNotCachedAndIsLookedUpAgain)
{
    EXPECT_EQ(readText(Store::Local, "ui-scale"), "default");
    put(allFile(Store::Local, "ui-scale"), blockOf(textPayload("1.25"), kDstr));
    EXPECT_EQ(readText(Store::Local, "ui-scale"), "1.25");
}

// Every tag in use survives a write and a read by a fresh store over the same folders (from the
// file, not from the cache); the file sits in the per-user folder and no temporary file is left.
TEST_P(ApplicationDataStoreTest, WriteThenReadRoundTripForEveryTag)
{
    const Store which = GetParam();
    std::string large(100000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    struct Case {
        const char* key;
        uint32_t tag;
        std::string payload;
    };
    const Case cases[] = {
        {"text-value", kDstr, textPayload("Military")},
        {"default-preset", qor::kTagPreset, std::string("preset bytes \0 with a zero", 26)},
        {"shared-banks", kAlst, std::string(40, 'L')},
        {"file-dialog.state", qor::kTagDataRecord, large},
    };
    CApplicationData& store = storeOf(which);
    for (const Case& c : cases)
        store.writeValue(CString(c.key), bufferOf(c.payload), nullptr, c.tag);

    std::set<std::string> expectedFiles;
    for (const Case& c : cases)
        expectedFiles.insert("user/" + storePath(which) + c.key);
    EXPECT_EQ(allFiles(), expectedFiles);

    CApplicationData fresh(CString(storePath(which).c_str()), CString(which == Store::Local ? "LYR-305/" : ""),
                           CString("Fresh_"), &roots);
    for (const Case& c : cases) {
        CByteBuffer out;
        fresh.readValue(CString(c.key), out, c.tag, false);
        EXPECT_EQ(stringOf(out), c.payload) << c.key;
        store.readValue(CString(c.key), out, c.tag, false);
        EXPECT_EQ(stringOf(out), c.payload) << c.key;
    }
    // Rewriting replaces the file.
    store.writeStringValue(CString("text-value"), CString("Desert"), nullptr);
    EXPECT_EQ(readText(which, "text-value"), "Desert");
    CString text;
    fresh.readStringValue(text, CString("text-value"), CString("default"));
    EXPECT_EQ(streamtest::text(text), "Military") << "the fresh store serves its cache";
    CByteBuffer out;
    fresh.readValue(CString("text-value"), out, kDstr, true);
    EXPECT_EQ(stringOf(out), textPayload("Desert"));
}

// A text setting written at any length reads back: from the cache and from its file in a fresh store
// it is the start of the text that a stream string reads back, up to 61440 bytes of UTF-8 cut after a
// whole character (never half a surrogate pair). Letters of one to four bytes, at that bound and one
// letter over it.
TEST_F(ApplicationDataTest, ATextSettingOfAnyLengthReadsBack)
{
    CApplicationData& store = qor::CLocalData;
    for (const auto& kind : qor::test::kLetterKinds) {
        const int within = qor::CInputStream::kMaxStringBytes / kind.bytes;
        const std::vector<unsigned> kept = streamtest::codes(qor::test::repeatedLetter(kind.letter, within));
        for (const int letters : {within, within + 1}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(letters) + " letters");
            store.writeStringValue(CString("long-text"), qor::test::repeatedLetter(kind.letter, letters), nullptr);
            CString cached;
            store.readStringValue(cached, CString("long-text"), CString("default"));
            EXPECT_EQ(streamtest::codes(cached), kept);
            CApplicationData fresh(CString(storePath(Store::Local).c_str()), CString("LYR-305/"), CString("Fresh_"),
                                   &roots);
            CString read;
            fresh.readStringValue(read, CString("long-text"), CString("default"));
            EXPECT_EQ(streamtest::codes(read), kept);
        }
    }
}

// A write caches the value, then notifies every bridge of that key once, with the writer's sender
// and the key's index, after the store lock has been left (another thread can read meanwhile).
TEST_F(ApplicationDataTest, SuccessfulWriteNotifiesTheBridgesOfTheKey)
{
    CApplicationData& store = qor::CLocalData;
    ValueListener first(store, "notified-key");
    ValueListener second(store, "notified-key");
    ValueListener other(store, "other-key");
    ValueListener globalSameName(qor::CGlobalData, "notified-key");
    const int32_t index = store.findValue(CString("notified-key"));
    EXPECT_EQ(first.bridge.key(), index);

    // The reader is detached and waited for with a time limit, so a store lock still held during
    // the notification fails the test instead of hanging it.
    auto readElsewhere = std::make_shared<std::atomic<int>>(0);
    first.action = [readElsewhere] {
        std::thread([readElsewhere] {
            CByteBuffer out;
            qor::CLocalData.readValue(CString("notified-key"), out, kDstr, false);
            *readElsewhere = out.isEmpty() ? 2 : 1;
        }).detach();
        for (int i = 0; i < 500 && *readElsewhere == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    int sender = 0;
    store.writeStringValue(CString("notified-key"), CString("value"), &sender);

    using Calls = std::vector<std::pair<void*, int64_t>>;
    EXPECT_EQ(first.calls, (Calls{{&sender, index}}));
    EXPECT_EQ(second.calls, (Calls{{&sender, index}}));
    EXPECT_TRUE(other.calls.empty());
    EXPECT_TRUE(globalSameName.calls.empty());
    EXPECT_EQ(readElsewhere->load(), 1) << "another thread read the new value from inside the notification";
}

// With the value's file unreplaceable (a folder stands in its place) the write is logged, the cache
// holds the new value, no bridge is called and no temporary file stays behind.
TEST_F(ApplicationDataTest, FailedWriteKeepsTheCacheAndNotifiesNoOne)
{
    CApplicationData& store = qor::CLocalData;
    fs::create_directories(userFile(Store::Local, "blocked"));
    ValueListener listener(store, "blocked");
    CapturingLog log;

    store.writeStringValue(CString("blocked"), CString("new"), nullptr);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(log.contains("Unable to move")) << "the failure is logged";
    EXPECT_EQ(readText(Store::Local, "blocked"), "new");
    EXPECT_TRUE(allFiles().empty()) << "no temporary file is left";
}

// Without a per-user folder (none found, or it cannot be created) writes are refused and logged
// (nothing cached, nothing notified), while reads still fall back to the other sources.
TEST_F(ApplicationDataTest, WithoutAPerUserFolderReadsFallBackAndWritesAreRefused)
{
    put(root.file("not-a-folder"), "a file");
    struct Case {
        const char* name;
        std::string perUser;
    };
    const Case cases[] = {{"not found", ""}, {"cannot be created", root.file("not-a-folder")}};
    for (const Case& c : cases) {
        CApplicationData::CFolderRoots noUser = roots;
        noUser.perUser = CString(c.perUser.c_str());
        qor::CLocalData.setFolderRoots(&noUser);
        put(allFile(Store::Local, "fallback"), blockOf(textPayload("all"), kDstr));
        EXPECT_EQ(readText(Store::Local, "fallback"), "all") << c.name;

        ValueListener listener(qor::CLocalData, "refused");
        CapturingLog log;
        qor::CLocalData.writeStringValue(CString("refused"), CString("lost"), nullptr);
        EXPECT_TRUE(listener.calls.empty()) << c.name;
        EXPECT_TRUE(log.contains("cannot be found or created")) << c.name;
        EXPECT_EQ(readText(Store::Local, "refused"), "default") << c.name;
        embed(Store::Local, "refused", blockOf(textPayload("embedded"), kDstr));
        EXPECT_EQ(readText(Store::Local, "refused"), "embedded") << c.name;
        qor::clearResources();
    }
}

// A key names a file in the settings folder: anything that could leave it, or name the folder
// itself, is refused by reads and writes alike; a single "." inside a name is fine.
TEST_F(ApplicationDataTest, KeysThatAreNoPlainFileNamesAreRefused)
{
    CApplicationData& store = qor::CLocalData;
    for (const char* key : {"", ".", "..", "../escape", "a/b", "a\\b", "c:x", "x..y", "dots.."}) {
        CapturingLog log;
        store.writeStringValue(CString(key), CString("value"), nullptr);
        EXPECT_TRUE(log.contains("cannot be used as a file name")) << key;
        EXPECT_EQ(readText(Store::Local, key), "default") << key;
        EXPECT_FALSE(CApplicationData::isUsableName(CString(key))) << key;
    }
    EXPECT_TRUE(allFiles().empty());

    store.writeStringValue(CString("winpos-1.2"), CString("10 20"), nullptr);
    EXPECT_EQ(readText(Store::Local, "winpos-1.2"), "10 20");
}

TEST_F(ApplicationDataTest, NamesOfBothWidthsAreOneValue)
{
    CApplicationData& store = qor::CLocalData;
    CString wide = streamtest::wideString(u"ui-show-hints");
    ASSERT_TRUE(wide.isWide());
    EXPECT_EQ(store.findValue(wide), store.findValue(CString("ui-show-hints")));
    store.writeStringValue(CString("ui-show-hints"), CString("false"), nullptr);
    CString text;
    store.readStringValue(text, wide, CString("true"));
    EXPECT_EQ(streamtest::text(text), "false");
}

TEST_F(ApplicationDataTest, IndexesAreGivenInOrderOfFirstUseAndKept)
{
    CApplicationData store(CString("Store/"), qor::g_emptyString, CString("Prefix_"), &roots);
    EXPECT_EQ(store.findValue(CString("a")), 1);
    EXPECT_EQ(store.findValue(CString("b")), 2);
    EXPECT_EQ(store.findValue(CString("a")), 1);
    CString name("c");
    EXPECT_EQ(store.keyFor(&name), 3);
    EXPECT_EQ(store.keyFor(nullptr), 0);
    store.setFolderRoots(nullptr);
    EXPECT_EQ(store.findValue(CString("b")), 2);
}

TEST_F(ApplicationDataTest, FoldersAreTheStorePathBelowTheRoots)
{
    CApplicationData::CFolderRoots styled;
    styled.perUser = CString((root.file("user") + "\\").c_str());
    styled.allUsers = CString((root.file("all") + "//").c_str());
    qor::CLocalData.setFolderRoots(&styled);
    EXPECT_TRUE(qor::CLocalData.initFolder());
    EXPECT_EQ(streamtest::text(qor::CLocalData.perUserFolder()), root.file("user/Halvorn/Audio Plug-Ins/LYR-305/"));
    EXPECT_EQ(streamtest::text(qor::CLocalData.allUsersFolder()), root.file("all/Halvorn/Audio Plug-Ins/LYR-305/"));

    styled.perUser = qor::g_emptyString;
    qor::CGlobalData.setFolderRoots(&styled);
    EXPECT_FALSE(qor::CGlobalData.initFolder());
    EXPECT_EQ(streamtest::text(qor::CGlobalData.allUsersFolder()), root.file("all/Halvorn/Audio Plug-Ins/"));
}

// Deleting a store-like base while its settings bridges live leaves them detached.
TEST_F(ApplicationDataTest, BridgesOutliveAStore)
{
    auto store = std::make_unique<CApplicationData>(CString("Store/"), qor::g_emptyString, CString("P_"), &roots);
    ValueListener listener(*store, "key");
    EXPECT_EQ(listener.bridge.base(), store.get());
    store.reset();
    EXPECT_EQ(listener.bridge.base(), nullptr);
}
