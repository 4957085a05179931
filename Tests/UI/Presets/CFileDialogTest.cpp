// The file dialogs: a request posts 0x1403 to a hidden owner window of the file-dialog class; the
// pump runs the dialog through the test runners (in place of the system's dialogs) and the result
// reaches the requester's command queued through its tree's event bridge. Covers the system
// dialog's inputs (filters, preselection, flags, folder), the result arguments, the remembered
// folder, cancel and invalid modes, and the bounded split of a multi-select result buffer.
#include "Core/EventBridgeTestSupport.h"
#include "Core/SettingsTestRoots.h"
#include "TestText.h"

#include "UI/Presets/CFileDialog.h"
#include "UI/Window/CFileDialogClass.h"
#include "UI/Window/CWindowProc.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformUIWindow.h"

#include <map>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// These tests drive the file dialogs without opening one. A test puts an answer in g_script, and
// the scripted runners installed by SetUp note the dialog's inputs in the same g_script before
// they answer from it. The result comes back as an event to the requester, a CResultRecorder,
// which adds its arguments to results(). The fixture's run() joins the steps: it clears the
// results, creates the dialog, pumps messages and returns what was recorded. Both g_script and
// results() outlive a single test, so SetUp resets them.
const char kRecorderSourcePath[] = "Tests/UI/Presets/CResultRecorder";

// Every argument of each result that reached the recorder's command "take-result", as text.
using ResultArgs = std::map<std::string, std::string>;
// The list is a function-local static, so it outlives the requester that fills it and can still be
// checked after that object is destroyed.
std::vector<ResultArgs>& results()
{
    static std::vector<ResultArgs> taken;
    return taken;
}

// Plays the object that asks for a dialog. It only keeps the arguments of each result, so a test
// can check both which were sent and which were not.
class CResultRecorder : public CObject {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CResultRecorder();
        object->classRecord = record;
        // The object only points into the class record, so the record must outlive it; here the
        // record is a member of the fixture.
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommandWithArgs("take-result",
                                        QOR_COMMAND_ARGS_HANDLER(CResultRecorder, onTakeResult, kRecorderSourcePath));
    }
    [[nodiscard]] CErrorTrace* onTakeResult(CAttrMap& args)
    {
        ResultArgs taken;
        // Values are stored as text whatever their type, so an argument set with setInt(3) is
        // compared as "3".
        for (const auto& node : args)
            taken[text8(node.key)] = text8(node.value.toString());
        results().push_back(taken);
        return nullptr;
    }
};

// What the system dialog would have been given, and what the runners answer.
struct DialogScript {
    // False makes a runner return before it writes any result, which is how a cancel is played.
    bool confirm = true;
    std::u16string answer; // copied into the file buffer (embedded zeros kept) or the folder
    int calls = 0;
    bool save = false;
    bool multiSelect = false;
    bool ownerExists = false;
    std::u16string filter; // up to and including the list's final zero
    uint32_t filterIndex = 0;
    std::u16string initialFolder;
    std::u16string defaultName;
    platform::WindowHandle owner = nullptr;
};
// The runners are plain functions that receive no context pointer, so they can reach the script
// only as a global.
DialogScript g_script;

// Existence is read from whether the window can be described; the description itself is dropped.
bool ownerExists(platform::WindowHandle window)
{
    platform::WindowDescription description;
    return platform::describeWindow(window, description);
}

// All inputs are noted before the answer is written, because fileBuffer works both ways: it brings
// the preselected name in and takes the result out.
bool scriptedFileDialog(platform::FileDialogParams& params)
{
    DialogScript& s = g_script;
    ++s.calls;
    s.owner = params.owner;
    // Checked while the runner is active, because the owner window is gone by the time the test
    // looks at the script.
    s.ownerExists = ownerExists(params.owner);
    s.save = params.save;
    s.multiSelect = params.multiSelect;
    s.filterIndex = params.filterIndex;
    s.filter.clear();
    // The filter is a list of zero-terminated strings, so it cannot be read as one string. The
    // copy stops after two zeros in a row and keeps both. The i > 0 test keeps filter[i - 1]
    // inside the buffer, the unit limit ends a list without such a pair, and a null filter leaves
    // the record empty.
    for (int i = 0; params.filter != nullptr && i < platform::kFileDialogFilterUnits; ++i) {
        s.filter.push_back(params.filter[i]);
        if (i > 0 && params.filter[i] == 0 && params.filter[i - 1] == 0)
            break;
    }
    // A null folder is noted as "(none)", which keeps it apart from an empty string.
    s.initialFolder = params.initialFolder != nullptr ? std::u16string(params.initialFolder) : u"(none)";
    s.defaultName = std::u16string(params.fileBuffer);
    if (!s.confirm)
        return false;
    // Non-zero units go in first, so nothing behind the answer can pass for a terminator by
    // chance. The answer must be shorter than kFileDialogNameUnits, because one more zero is
    // written after it.
    std::fill(params.fileBuffer, params.fileBuffer + platform::kFileDialogNameUnits, u'?');
    std::copy(s.answer.begin(), s.answer.end(), params.fileBuffer);
    params.fileBuffer[s.answer.size()] = 0;
    return true;
}

// Filter, default name and flags do not exist for a folder dialog, so those fields of the script
// keep their earlier values.
bool scriptedFolderDialog(platform::WindowHandle owner, const CString& initialFolder, CString& folder)
{
    DialogScript& s = g_script;
    ++s.calls;
    s.owner = owner;
    s.ownerExists = ownerExists(owner);
    s.initialFolder = text16(initialFolder);
    if (!s.confirm)
        return false;
    folder.assignUtf16(s.answer.c_str());
    return true;
}

// Shows zeros as '|', so a list with embedded zeros can be compared as one string. Other units are
// cut to a char, so only ASCII text comes through unchanged.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c == 0 ? '|' : static_cast<char>(c));
    return out;
}

class FileDialogTest : public EditorTreeTest {
protected:
    void SetUp() override
    {
        // The UI windows of this process keep the procedure of the first registration: the editor's,
        // as the window tests that run later in this program need it (the tree fixture alone
        // would register the plain one).
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString(kTestClassPrefix), CWindowProc::uiWindowProc));
        EditorTreeTest::SetUp();
        results().clear();
        g_script = DialogScript{};
        ASSERT_EQ(nullptr, CFileDialogClass::processClass().init(CString(kVstTestPrefix)));
        // The runners must be in place before a test pumps messages; without them the system's own
        // dialogs would open and wait for a user.
        platform::setFileDialogRunner(scriptedFileDialog);
        platform::setFolderDialogRunner(scriptedFolderDialog);
        CResultRecorder::registerHandlers(&recorderClass);
        requester = CResultRecorder::create(&recorderClass);
        ASSERT_EQ(nullptr, ui->linkChild(requester, CString("test:recorder"), CString("banks"), nullptr));
        ASSERT_EQ(nullptr, requester->init());
        ASSERT_EQ(nullptr, requester->postInit());
        ASSERT_EQ(nullptr, requester->initChilds());
        // The requester listens to itself. "on-bank-load" must match the result event that
        // bankRequest() names, or run() would return no results.
        requester->listenObject(requester->fullName, CString("on-bank-load"), CString("take-result"));
    }

    void TearDown() override
    {
        // The runners are not tied to the fixture, so they are removed here; otherwise a dialog of
        // a later test would still be answered from g_script.
        platform::setFileDialogRunner(nullptr);
        platform::setFolderDialogRunner(nullptr);
        EditorTreeTest::TearDown();
    }

    static CFileDialogRequest bankRequest(int32_t mode, const char* defaultExtension = "cbf")
    {
        CFileDialogRequest request;
        request.mode = mode;
        request.defaultExtension = CString(defaultExtension);
        request.filters.findOrInsert(CString("cbf"))->value = CString("Compressed bank files");
        request.resultEvent = CString("on-bank-load");
        return request;
    }

    // Asks, pumps until the dialog has run and its entry is gone, then until its result (if
    // any) has arrived; returns the results taken.
    std::vector<ResultArgs> run(const CFileDialogRequest& request)
    {
        results().clear();
        // A test may call run() several times with the same script, so the check compares with the
        // count before this request and not with zero.
        const int before = g_script.calls;
        EXPECT_EQ(std::vector<std::string>{}, takeChain(dialogs().createDialog(*requester, nullptr, request)));
        EXPECT_EQ(before, g_script.calls) << "the dialog opens only from the message loop";
        EXPECT_TRUE(pumpUntil([] { return CFileDialog::processDialogs().dialogCount() == 0; }));
        // The dialog's entry can be gone before its queued result is handled. The extra pump also
        // gives an unwanted result time to show up in tests that expect none.
        pumpFor(20);
        return results();
    }

    static CFileDialog& dialogs() { return CFileDialog::processDialogs(); }

    static constexpr const char* kVstTestPrefix = "Test LYR-305 vst ";
    CObjectClass recorderClass;
    CObject* requester = nullptr;
};

// Sends each chosen path through a whole request. Backslashes become slashes, the path keeps its
// last slash, and a name without an extension gets the default one: "E:\Banks\Live" gives
// "E:/Banks/", "Live.cbf" and "cbf". An extension that is already there keeps its case, as in
// "Song.CBF".
TEST_F(FileDialogTest, OneFileIsSplitIntoPathNameAndExtension)
{
    struct Case {
        int32_t mode;
        const char16_t* chosen;
        const char* defaultExtension;
        const char* path;
        const char* filename;
        const char* extension;
    };
    // A name ending in a dot counts as having no extension, so "Live." becomes "Live..cbf". A name
    // of digits is treated like any other, and a choice without a folder gives an empty path.
    const Case cases[] = {
        {CFileDialog::kModeSave, u"E:\\Banks\\Live", "cbf", "E:/Banks/", "Live.cbf", "cbf"},
        {CFileDialog::kModeOpen, u"E:\\Banks\\Song.CBF", "cbf", "E:/Banks/", "Song.CBF", "CBF"},
        {CFileDialog::kModeOpen, u"D:\\Presets\\123", "cpf", "D:/Presets/", "123.cpf", "cpf"},
        {CFileDialog::kModeSave, u"E:\\Banks\\Live.", "cbf", "E:/Banks/", "Live..cbf", "cbf"},
        {CFileDialog::kModeOpen, u"E:\\Banks\\2024.cbf", "cbf", "E:/Banks/", "2024.cbf", "cbf"},
        {CFileDialog::kModeOpen, u"plain", "", "", "plain", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.chosen));
        g_script = DialogScript{};
        g_script.answer = c.chosen;
        CFileDialogRequest request = bankRequest(c.mode, c.defaultExtension);
        // With a filter left in the request, its extension would replace the empty default and
        // "plain" would come back as "plain.cbf".
        if (c.defaultExtension[0] == 0)
            request.filters.clear();
        request.defaultFileName = CString("Live");
        request.resultArgs[CString("paragraph")].setInt(3);
        const std::vector<ResultArgs> taken = run(request);
        ASSERT_EQ(1u, taken.size());
        EXPECT_EQ(c.path, taken[0].at("path"));
        EXPECT_EQ(c.filename, taken[0].at("filename"));
        EXPECT_EQ(c.extension, taken[0].at("extension"));
        EXPECT_EQ("3", taken[0].at("paragraph")) << "the request's own arguments come along";
        EXPECT_EQ(0u, taken[0].count("filecount"));
        EXPECT_EQ(c.mode == CFileDialog::kModeSave, g_script.save);
        EXPECT_FALSE(g_script.multiSelect);
        EXPECT_EQ(u"Live", g_script.defaultName);
        EXPECT_EQ(u"(none)", g_script.initialFolder) << "\".\" leaves the folder to the system";
        EXPECT_TRUE(g_script.ownerExists);
        EXPECT_FALSE(ownerExists(g_script.owner)) << "the owner window goes with the dialog";
    }
}

TEST_F(FileDialogTest, FiltersAreListedInExtensionOrderAndTheDefaultIsPreselected)
{
    g_script.answer = u"E:\\Banks\\Live";
    CFileDialogRequest request = bankRequest(CFileDialog::kModeOpen, "cpf");
    request.filters.findOrInsert(CString("cpf"))->value = CString("Compressed preset files");
    run(request);
    // Each filter gives two strings, the label with its pattern and the pattern alone. One more
    // zero closes the list, hence the double bar at the end.
    EXPECT_EQ("Compressed bank files (*.cbf)|*.cbf|Compressed preset files (*.cpf)|*.cpf||", narrow(g_script.filter));
    // The index counts from 1 in list order: "cbf" is 1, so "cpf" is 2.
    EXPECT_EQ(2u, g_script.filterIndex);

    // Without a default extension the first filter's is taken: preselected and added to a bare name.
    g_script = DialogScript{};
    g_script.answer = u"E:\\Banks\\Live";
    const std::vector<ResultArgs> taken = run(bankRequest(CFileDialog::kModeOpen, ""));
    EXPECT_EQ(1u, g_script.filterIndex);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("Live.cbf", taken[0].at("filename"));
}

TEST_F(FileDialogTest, CancelDeliversNothingAndReleasesTheOwnerWindow)
{
    SettingsTestRoots roots("FileDialogCancel");
    g_script.confirm = false;
    CFileDialogRequest request = bankRequest(CFileDialog::kModeOpen);
    // With a key set, a confirmed dialog would store its folder. Without the key, the check for an
    // empty store below would prove nothing.
    request.folderSettingKey = CString("defpath-bank");
    EXPECT_TRUE(run(request).empty());
    EXPECT_EQ(1, g_script.calls);
    EXPECT_FALSE(ownerExists(g_script.owner));
    EXPECT_EQ(0, dialogs().dialogCount());
    CByteBuffer stored;
    CLocalData.readValue(CString("defpath-bank"), stored, makeStreamTag('a', 'd', 'a', 't'), true);
    EXPECT_TRUE(stored.isEmpty()) << "a cancel remembers no folder";
}

// The first request opens in its own folder because nothing is stored yet, and then stores
// "E:/Banks/". The second has the same key and opens there, although its initialFolder still says
// "C:/Elsewhere". The third has no key and ignores the stored folder.
TEST_F(FileDialogTest, TheFolderOfAResultIsRememberedForTheNextRequestOfItsKind)
{
    SettingsTestRoots roots("FileDialogFolder");
    g_script.answer = u"E:\\Banks\\Live.cbf";
    CFileDialogRequest request = bankRequest(CFileDialog::kModeSave);
    request.folderSettingKey = CString("defpath-bank");
    request.initialFolder = CString("C:/Elsewhere");
    ASSERT_EQ(1u, run(request).size());
    EXPECT_EQ(u"C:/Elsewhere", g_script.initialFolder);

    CByteBuffer stored;
    CLocalData.readValue(CString("defpath-bank"), stored, makeStreamTag('a', 'd', 'a', 't'), true);
    CMemoryReader reader(stored.data(), stored.size());
    CString folder;
    ASSERT_EQ(nullptr, reader.readString(folder));
    EXPECT_EQ("E:/Banks/", text8(folder));

    g_script = DialogScript{};
    // A cancel is enough here, since the runner notes the initial folder before it answers.
    g_script.confirm = false;
    roots.forgetCaches(); // read back from the file, as a new process would
    run(request);
    EXPECT_EQ(u"E:/Banks/", g_script.initialFolder);
    run(bankRequest(CFileDialog::kModeSave));
    EXPECT_EQ(u"(none)", g_script.initialFolder) << "a request without the key keeps its own folder";
}

TEST_F(FileDialogTest, SeveralFilesGiveNumberedNamesUnderOneFolder)
{
    CFileDialogRequest request = bankRequest(CFileDialog::kModeOpen, "cpf");
    request.isMultiSelect = true;
    // The length is given because the literal contains zeros: 10 units of folder and a zero, then
    // three names of 5 units with a zero each make 29, and the literal's own final zero makes 30.
    // The last two zeros close the list.
    g_script.answer = std::u16string(u"D:\\Presets\0a.cpf\0B.CPF\0plain\0", 30);
    std::vector<ResultArgs> taken = run(request);
    EXPECT_TRUE(g_script.multiSelect);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("D:/Presets/", taken[0].at("path"));
    EXPECT_EQ("3", taken[0].at("filecount"));
    EXPECT_EQ("a.cpf", taken[0].at("filename1"));
    EXPECT_EQ("cpf", taken[0].at("extension1"));
    EXPECT_EQ("B.CPF", taken[0].at("filename2"));
    EXPECT_EQ("CPF", taken[0].at("extension2"));
    EXPECT_EQ("plain.cpf", taken[0].at("filename3"));
    EXPECT_EQ(0u, taken[0].count("filename"));

    g_script = DialogScript{};
    // One chosen file comes as a single full path, not as a folder followed by names, so the
    // folder is cut from it. The request is still multi-select, so the result keeps the numbered
    // form.
    g_script.answer = u"D:\\Presets\\a.cpf";
    taken = run(request);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("D:/Presets/", taken[0].at("path"));
    EXPECT_EQ("1", taken[0].at("filecount"));
    EXPECT_EQ("a.cpf", taken[0].at("filename1"));
    EXPECT_EQ("cpf", taken[0].at("extension1"));
}

// A drive root shows that no second slash is added: "E:\" becomes "E:/". Name and extension must
// be present but empty, since at() throws for a missing key.
TEST_F(FileDialogTest, FolderModeDeliversTheFolderWithoutName)
{
    CFileDialogRequest request = bankRequest(CFileDialog::kModeFolder);
    request.initialFolder = CString("C:/Start");
    g_script.answer = u"E:\\";
    std::vector<ResultArgs> taken = run(request);
    EXPECT_EQ(u"C:/Start", g_script.initialFolder);
    EXPECT_TRUE(g_script.ownerExists);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("E:/", taken[0].at("path"));
    EXPECT_EQ("", taken[0].at("filename"));
    EXPECT_EQ("", taken[0].at("extension"));
    EXPECT_FALSE(ownerExists(g_script.owner));
}

TEST_F(FileDialogTest, AnInvalidModeIsLoggedAndDeliversNothing)
{
    CapturedLog log;
    // run() also expects createDialog to return no error, so the bad mode shows only in the log.
    const std::vector<ResultArgs> taken = run(bankRequest(7));
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(0, g_script.calls);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ("Invalid file dialog mode.", log.lines[0]);
    EXPECT_EQ(0, dialogs().dialogCount()) << "the dialog that cannot run is released";
}

// run() does not fit here, because the requester has to be destroyed between creating the dialog
// and pumping. The dialog still opens once and is released, but no result is recorded.
TEST_F(FileDialogTest, ARequesterThatWentAwayReceivesNothing)
{
    g_script.answer = u"E:\\Banks\\Live.cbf";
    ASSERT_EQ(nullptr, dialogs().createDialog(*requester, nullptr, bankRequest(CFileDialog::kModeOpen)));
    CObject::destroyTree(requester);
    requester = nullptr;
    EXPECT_TRUE(pumpUntil([] { return CFileDialog::processDialogs().dialogCount() == 0; }));
    pumpFor(20);
    EXPECT_EQ(1, g_script.calls);
    EXPECT_TRUE(results().empty());
}

TEST(FileDialogResultBufferTest, StringsAreTakenUpToTheEmptyOneWithinTheBuffer)
{
    struct Case {
        std::u16string buffer;
        std::vector<std::string> strings;
    };
    // In the second case the empty string after "b" ends the list, so "x" is not taken. A string
    // without a zero inside the given length is dropped, as "tail" and "abc" are.
    const Case cases[] = {
        {std::u16string(u"C:\\a.cbf\0\0", 10), {"C:\\a.cbf"}},
        {std::u16string(u"D:\\P\0a\0b\0\0x\0", 12), {"D:\\P", "a", "b"}},
        {std::u16string(u"\0a\0", 3), {}},
        {std::u16string(u"D:\\P\0tail", 9), {"D:\\P"}}, // no terminator before the end
        {std::u16string(u"abc", 3), {}},
        {std::u16string(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.buffer));
        CStringArray out;
        CFileDialog::splitResultBuffer(c.buffer.data(), static_cast<int>(c.buffer.size()), out);
        std::vector<std::string> strings;
        for (int i = 0; i < out.count(); ++i)
            strings.push_back(text8(out[i]));
        EXPECT_EQ(c.strings, strings);
    }
}

} // namespace
} // namespace qor::test
