/*
 * Checks how error chains are built, formatted and handed on. appendError starts a chain from null
 * or extends the one passed in, putting an expanded message, if there is one, before a location
 * line; the tests read the result back through count() and line(). Finished chains go to
 * errorsToString, logErrors or showFatalErrorWindow, and the tests delete the chains they still
 * hold. The log listener, the log file path and the fatal window hook are process-wide, so whoever
 * sets them must reset them before the next test runs.
 */
#include "Core/CErrorTrace.h"

#include "Core/CLogListener.h"
#include "Core/Platform/PlatformSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using qor::appendError;
using qor::CErrorTrace;
using qor::CString;
using qor::g_emptyString;

namespace {

// Keeps only the low 8 bits of each character, so compare wide text as CString instead.
std::string ascii(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.charAt(i));
    return out;
}

std::vector<std::string> lines(const CErrorTrace* chain)
{
    std::vector<std::string> out;
    for (int i = 0; i < chain->count(); ++i)
        out.push_back(ascii(chain->line(i)));
    return out;
}

const CString kPath("Sources/Core/CSystem.cpp");
// The leading key up to the first blank is dropped before %1 is filled in, so with "5" this
// becomes "Post message error 5."
const char* kPostMessage = "@qorstr_CSystem_sendEvent_PostMessage Post message error %1.";

// Collects the debug log for one test and unregisters itself afterwards.
class CapturingListener : public qor::CLogListener {
public:
    // There is one global listener slot, and the destructor writes null rather than an earlier
    // listener, so two of these must not overlap.
    CapturingListener() { qor::logListener = this; }
    ~CapturingListener() override { qor::logListener = nullptr; }
    void onLogLine(const CString& line) override { received.push_back(ascii(line)); }
    std::vector<std::string> received;
};

} // namespace

TEST(ErrorChain, MessageAndLocationLines)
{
    CErrorTrace* chain = appendError(nullptr, kPath, 1170, g_emptyString, kPostMessage, CString("5"));
    EXPECT_EQ(lines(chain), (std::vector<std::string>{"Post message error 5.", "Sources/Core/CSystem.cpp( 1170 )"}));
    delete chain;

    chain = appendError(nullptr, kPath, 1170, CString("ui.main-window"), kPostMessage, CString("5"));
    EXPECT_EQ(lines(chain), (std::vector<std::string>{"Post message error 5.",
                                                      "Sources/Core/CSystem.cpp( 1170 ) // ui.main-window"}));

    // Passing the chain up adds exactly one location line and keeps the first two.
    CErrorTrace* same = appendError(chain, CString("Caller.cpp"), 7, g_emptyString, g_emptyString);
    EXPECT_EQ(same, chain);
    EXPECT_EQ(lines(chain),
              (std::vector<std::string>{"Post message error 5.", "Sources/Core/CSystem.cpp( 1170 ) // ui.main-window",
                                        "Caller.cpp( 7 )"}));
    delete chain;
}

TEST(ErrorChain, KeyStrippingAndPlaceholders)
{
    // Each message is expanded with the arguments "one" to "five". In "@k [%6%7%8%9]" the key and
    // its blank go, then the four placeholders that have no argument vanish, leaving "[]". A
    // percent sign before the letter z takes that letter with it, so "a%zb" gives "ab", and one at
    // the very end is dropped.
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"@qorstr_A_b_Key ", ""},                       // key and one trailing blank: empty line
        {"@qorstr_A_b_Key", "@qorstr_A_b_Key"},         // no blank: the whole message
        {"@qorstr_A_b_Key two  blanks", "two  blanks"}, // only the first blank goes
        {"plain @text %1", "plain @text one"},          // never shortened without a leading "@"
        {"@k 100%% of %1", "100% of one"},
        {"@k [%6%7%8%9]", "[]"},
        {"@k a%zb", "ab"},
        {"@k end%", "end"},
        {"@k %1%2%3%4%5", "onetwothreefourfive"},
    };
    for (const Case& c : cases) {
        CErrorTrace* chain =
            appendError(nullptr, CString("f.cpp"), 1, g_emptyString, CString(c.message), CString("one"), CString("two"),
                        CString("three"), CString("four"), CString("five"));
        // A message that strips down to nothing still takes a line here, unlike an empty message,
        // which adds none; without two lines, line(0) would be the location.
        ASSERT_EQ(chain->count(), 2) << c.message;
        EXPECT_EQ(ascii(chain->line(0)), c.expected) << c.message;
        delete chain;
    }
}

TEST(ErrorChain, EmptyMessageAddsOnlyLocation)
{
    CErrorTrace* chain = appendError(nullptr, CString("f.cpp"), 12, CString("obj"), g_emptyString);
    EXPECT_EQ(lines(chain), (std::vector<std::string>{"f.cpp( 12 ) // obj"}));
    delete chain;
}

TEST(ErrorChain, WideNameMakesWideLocation)
{
    CString name;
    name.assignUtf16(u"knob\u20AC");
    CErrorTrace* chain = appendError(nullptr, CString("f.cpp"), 3, name, g_emptyString);
    EXPECT_TRUE(chain->line(0).isWide());
    CString expected("f.cpp( 3 ) // ");
    expected.append(name);
    EXPECT_EQ(chain->line(0), expected);
    delete chain;
}

TEST(ErrorChain, ManyLinesGrowTheArray)
{
    CErrorTrace* chain = nullptr;
    for (int i = 0; i < 20; ++i)
        chain = appendError(chain, CString("f.cpp"), i, g_emptyString, CString("m"));
    ASSERT_EQ(chain->count(), 40);
    EXPECT_EQ(ascii(chain->line(39)), "f.cpp( 19 )");
    delete chain;
}

TEST(ErrorChain, ErrorsToString)
{
    // Builds a new chain for each call, because the test keeps no pointer to one after
    // errorsToString has had it.
    auto threeLines = [] {
        CErrorTrace* chain = appendError(nullptr, CString("a.cpp"), 1, g_emptyString, CString("first"));
        return appendError(chain, CString("b.cpp"), 2, g_emptyString, g_emptyString);
    };
    CString text("stale");
    EXPECT_TRUE(qor::errorsToString(threeLines(), text, false));
    EXPECT_EQ(ascii(text), "first\r\n");
    EXPECT_TRUE(qor::errorsToString(threeLines(), text, true));
    EXPECT_EQ(ascii(text), "first\r\na.cpp( 1 )\r\nb.cpp( 2 )\r\n");
    EXPECT_FALSE(qor::errorsToString(nullptr, text, true));
    EXPECT_TRUE(text.isEmpty());
}

TEST(DebugLog, LogErrorsReachesTheListenerInOrder)
{
    CapturingListener listener;
    CErrorTrace* chain =
        appendError(nullptr, CString("x.cpp"), 5, g_emptyString, CString("@k broken %1"), CString("thing"));
    CString wideName;
    wideName.assignUtf16(u"n\u0100");
    chain = appendError(chain, CString("y.cpp"), 6, wideName, g_emptyString);
    // Logging leaves the chain with the caller, which still has to delete it.
    qor::logErrors(chain);
    delete chain;
    // A 16-bit line reaches the log narrowed to its low 8 bits and, as a C text, ends at a zero.
    EXPECT_EQ(listener.received, (std::vector<std::string>{"broken thing", "x.cpp( 5 )", "y.cpp( 6 ) // n"}));

    const std::string longLine(3000, 'L'); // longer than any fixed line buffer
    chain = appendError(nullptr, CString("z.cpp"), 1, g_emptyString, CString(longLine.c_str()));
    qor::logErrors(chain);
    delete chain;
    ASSERT_EQ(listener.received.size(), 5u);
    EXPECT_EQ(listener.received[3], longLine);
}

TEST(DebugLog, LogFileStartsFreshAndEndsLinesWithCrLf)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor-debug-log.txt";
    {
        std::ofstream stale(file, std::ios::binary);
        stale << "from an earlier run\r\n";
    }
    qor::logFilePath.assignC(file.string().c_str());
    qor::logLine(CString("one"));
    qor::logLine(CString("two"));
    // An empty path turns file logging off again, also for the tests that follow.
    qor::logFilePath.assign(g_emptyString);
    qor::logLine(CString("not written"));
    // Binary mode keeps the CR LF pairs as stored; text mode on Windows would turn them into LF.
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "one\r\ntwo\r\n");
    // Windows refuses to delete a file that is still open through this stream.
    in.close();
    std::filesystem::remove(file);
}

// --- fatal error window ----------------------------------------------------------------------------

namespace {

// The hook is a plain function without a context argument, so it has to record into a global that
// SetUp clears.
std::vector<qor::platform::FatalWindowInfo> g_shown;

void recordWindow(const qor::platform::FatalWindowInfo& info)
{
    g_shown.push_back(info);
}

class FatalWindow : public testing::Test {
protected:
    void SetUp() override
    {
        g_shown.clear();
        qor::platform::setFatalWindowHook(recordWindow);
    }
    void TearDown() override { qor::platform::setFatalWindowHook(nullptr); }
};

} // namespace

TEST_F(FatalWindow, WithoutChainShowsNoDetails)
{
    CErrorTrace* chain = nullptr;
    qor::showFatalErrorWindow(chain);
    ASSERT_EQ(g_shown.size(), 1u);
    const auto& info = g_shown[0];
    EXPECT_EQ(ascii(info.details), "<no details>");
    EXPECT_EQ(ascii(info.title), "Halvorn Application Message");
    EXPECT_EQ(ascii(info.notice).rfind("An issue has happened when executing Halvorn application.\n\n", 0), 0u);
    // Where no window was created there is no geometry to check. Otherwise it is centred: with a
    // work area ending at 1920, x is (1920 - 600) / 2 = 660.
    if (info.created) {
        EXPECT_EQ(ascii(info.className), "ErrorWindowClass");
        EXPECT_EQ(info.width, 600);
        EXPECT_EQ(info.height, 600);
        EXPECT_EQ(info.x, (info.workAreaRight - 600) / 2);
        EXPECT_EQ(info.y, (info.workAreaBottom - 600) / 2);
        EXPECT_TRUE(info.editReadOnly);
        EXPECT_TRUE(info.topmost);
    }
}

TEST_F(FatalWindow, ShowsAndLogsEveryLineAndCanShowAgain)
{
    CapturingListener listener;
    CErrorTrace* chain = appendError(nullptr, CString("a.cpp"), 9, g_emptyString, CString("@k Start-up failed."));
    qor::showFatalErrorWindow(chain);
    // The window call takes over the chain and nulls the caller's pointer, so there is nothing
    // left to delete here.
    EXPECT_EQ(chain, nullptr);
    // The class is unregistered after each showing, so a second one registers it again.
    CErrorTrace* second = appendError(nullptr, CString("b.cpp"), 1, g_emptyString, g_emptyString);
    qor::showFatalErrorWindow(second);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(ascii(g_shown[0].details), "Start-up failed.\r\na.cpp( 9 )\r\n");
    EXPECT_EQ(ascii(g_shown[1].details), "b.cpp( 1 )\r\n");
    EXPECT_EQ(listener.received, (std::vector<std::string>{"Start-up failed.", "a.cpp( 9 )", "b.cpp( 1 )"}));
#ifdef _WIN32
    EXPECT_TRUE(g_shown[0].created);
    EXPECT_TRUE(g_shown[1].created);
#endif
}
