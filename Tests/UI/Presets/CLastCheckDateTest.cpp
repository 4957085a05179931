// The last-check-date view: the title made from its template and the stored date (empty without
// one, stored texts shown as they are), and "check", which queues the opener's "open-url",
// records today's local date in the local settings store and shows it, with or without an opener.
#include "Core/SettingsTestRoots.h"
#include "LogCapture.h"
#include "MessagePump.h"
#include "TestText.h"
#include "UI/Text/TextViewTestSupport.h"

#include "UI/Presets/CLastCheckDate.h"
#include "UI/Presets/CURLOpener.h"
#include "UI/Window/CWindowProc.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformTime.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qor::test {
namespace {

std::vector<std::string>& openedAddresses()
{
    static std::vector<std::string> addresses;
    return addresses;
}

bool recordAddress(const CString& address)
{
    openedAddresses().push_back(text8(address));
    return true;
}

platform::LocalDate& testToday()
{
    static platform::LocalDate today;
    return today;
}

bool giveTestToday(platform::LocalDate& out)
{
    out = testToday();
    return true;
}

bool giveNoDate(platform::LocalDate&)
{
    return false;
}

class LastCheckDateTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        CLastCheckDate::registerHandlers(&dateClass);
        CURLOpener::registerHandlers(&openerClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:last-check-date", CLastCheckDate::create, &dateClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:url-opener", CURLOpener::create, &openerClass));
        // The queued "open-url" runs when the thread pumps: the bridge's hidden window needs the
        // window classes, and the bridge finds the opener by name, so it stands in the tree.
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 "), CWindowProc::uiWindowProc));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:event-bridge", CStdEventBridge::create, &bridgeClass));
        auto* inTree = dynamic_cast<CStdEventBridge*>(child(top, "test:event-bridge", "bridge", {}));
        ASSERT_NE(nullptr, inTree);
        top->eventBridge = inTree->eventBridge;
        top->bridgeThread = inTree->bridgeThread;
        openedAddresses().clear();
        platform::setWebAddressRunner(recordAddress);
        testToday() = platform::LocalDate{2027, 1, 2};
        platform::setLocalDateSource(giveTestToday);
    }

    void TearDown() override
    {
        platform::pumpThreadMessages();
        platform::setLocalDateSource(nullptr);
        platform::setWebAddressRunner(nullptr);
        TextViewTest::TearDown();
    }

    // The view of the fixture's template (with its opener), or a bare one without an opener.
    CLastCheckDate* dateView(const char* name, const char* title, bool withOpener = true)
    {
        // Run-time attributes, so that the title given overrides the template's.
        CAttrMap attrs;
        attrs[CString("title")].setFromText(title);
        CLastCheckDate* made = nullptr;
        EXPECT_EQ(std::vector<std::string>{},
                  chainText(root->createChild(made, CString(withOpener ? "test-last-check-date" : "ui:last-check-date"),
                                              CString(name), false, &attrs, nullptr)));
        return made;
    }

    std::string storedDate()
    {
        settings.forgetCaches();
        CString date;
        CLocalData.readStringValue(date, CString(CLastCheckDate::kSettingName), CString("<none>"));
        return text8(date);
    }

    std::string shown(CLastCheckDate* v)
    {
        const std::vector<std::string> texts = paragraphs(v);
        return texts.empty() ? std::string("<no paragraph>") : texts.front();
    }

    SettingsTestRoots settings{"last-check-date"};
    CObjectClass dateClass, openerClass;
};

TEST_F(LastCheckDateTest, TheTitleShowsTheStoredDateInItsTemplate)
{
    struct Case {
        const char* title;
        const char* stored; // null: no value
        const char* expected;
    };
    const Case cases[] = {
        {"(last checked on %date%)", nullptr, ""},
        {"(last checked on %date%)", "Jan 2, 2027", "(last checked on Jan 2, 2027)"},
        {"%date% and %date%", "Dec 11, 2026", "Dec 11, 2026 and Dec 11, 2026"},
        {"checked before", "Dec 11, 2026", "checked before"},
        {"%dat%date%%", "Dec 11, 2026", "%datDec 11, 2026%"},
        // A stored text is shown as stored: neither its braces nor a mark inside it are read.
        {"(%date%)", "{/shared::project app-name} %date%", "({/shared::project app-name} %date%)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" / ") + (c.stored != nullptr ? c.stored : "none"));
        settings.forgetCaches();
        if (c.stored != nullptr)
            CLocalData.writeStringValue(CString(CLastCheckDate::kSettingName), CString(c.stored), nullptr);
        CLastCheckDate* v = dateView(("date" + std::to_string(n++)).c_str(), c.title);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(c.expected, text8(v->getAttr(CString("title"))));
        EXPECT_EQ(c.expected, shown(v));
        EXPECT_EQ(c.title, text8(v->titleTemplate));
    }
}

TEST_F(LastCheckDateTest, AStoredValueThatDoesNotReadLeavesTheTitleEmpty)
{
    // A stream string whose length runs past the bytes that follow it.
    CByteBuffer bytes;
    const uint8_t damaged[] = {0x00, 0x01, 0x00, 0x00, 'J', 'a', 'n'};
    bytes.assign(damaged, sizeof damaged);
    CLocalData.writeValue(CString(CLastCheckDate::kSettingName), bytes, nullptr, makeStreamTag('d', 's', 't', 'r'));
    CLogCapture log;
    CLastCheckDate* v = dateView("date", "(last checked on %date%)");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("", text8(v->lastCheckDate));
    EXPECT_EQ("", shown(v));
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(LastCheckDateTest, CheckOpensThePageAfterwardsAndRecordsTodaysDate)
{
    CLastCheckDate* v = dateView("date", "(last checked on %date%)");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("", shown(v));

    EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("check"))));
    EXPECT_EQ("Jan 2, 2027", text8(v->lastCheckDate));
    EXPECT_EQ("(last checked on Jan 2, 2027)", shown(v));
    EXPECT_EQ("Jan 2, 2027", storedDate());
    // The page opens when the queued call runs, not inside the command.
    EXPECT_TRUE(openedAddresses().empty());
    EXPECT_TRUE(pumpUntil([] { return !openedAddresses().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"https://example.com/productversioncheck/?product=LYR-305"}, openedAddresses());

    // A later check on another day replaces the date; a view built afterwards reads it.
    testToday() = platform::LocalDate{2027, 12, 31};
    EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("check"))));
    EXPECT_EQ("(last checked on Dec 31, 2027)", shown(v));
    CLastCheckDate* later = dateView("later", "%date%");
    ASSERT_NE(nullptr, later);
    EXPECT_EQ("Dec 31, 2027", shown(later));
}

TEST_F(LastCheckDateTest, CheckWithoutAnOpenerStillRecordsTheDate)
{
    CLastCheckDate* v = dateView("date", "(last checked on %date%)", false);
    ASSERT_NE(nullptr, v);
    CLogCapture log;
    EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("check"))));
    EXPECT_NE(log.lines.end(), std::find(log.lines.begin(), log.lines.end(), "NULL pointer usage detected!"));
    EXPECT_EQ("(last checked on Jan 2, 2027)", shown(v));
    EXPECT_EQ("Jan 2, 2027", storedDate());
    platform::pumpThreadMessages();
    EXPECT_TRUE(openedAddresses().empty());
}

TEST_F(LastCheckDateTest, WithoutADateNothingIsRecorded)
{
    CLocalData.writeStringValue(CString(CLastCheckDate::kSettingName), CString("Dec 11, 2026"), nullptr);
    CLastCheckDate* v = dateView("date", "(%date%)");
    ASSERT_NE(nullptr, v);
    platform::setLocalDateSource(giveNoDate);
    EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("check"))));
    EXPECT_EQ("(Dec 11, 2026)", shown(v));
    EXPECT_EQ("Dec 11, 2026", storedDate());
}

TEST_F(LastCheckDateTest, DatesAreWrittenWithTheMonthsEnglishAbbreviation)
{
    struct Case {
        int year, month, day;
        const char* expected;
    };
    const Case cases[] = {
        {2027, 1, 2, "Jan 2, 2027"},
        {2026, 12, 11, "Dec 11, 2026"},
        {2028, 2, 29, "Feb 29, 2028"},
        {2027, 9, 30, "Sep 30, 2027"},
        {2027, 0, 1, ""},
        {2027, 13, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, text8(CLastCheckDate::formatDate(c.year, c.month, c.day))) << c.expected;

    // The system's clock (no source set) gives a plausible date.
    platform::setLocalDateSource(nullptr);
    platform::LocalDate today;
    ASSERT_TRUE(platform::getLocalDate(today));
    EXPECT_GE(today.year, 2020);
    EXPECT_TRUE(today.month >= 1 && today.month <= 12);
    EXPECT_TRUE(today.day >= 1 && today.day <= 31);
}

} // namespace
} // namespace qor::test
