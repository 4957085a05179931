// The web-address opener: blanks sent as "%20", only http and https addresses handed to the
// shell (through the shell-open runner), the current "url" value opened each time.
#include "Core/CObjectTestFixture.h"
#include "TestText.h"

#include "UI/Presets/CURLOpener.h"

#include "Core/Platform/PlatformDialogs.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Drives one opener object through its "url" attribute and its "open-url" event and checks which
// addresses reach the shell runner. SetUp puts recordAddress in place of that runner, so addresses
// end up in a list and not in a browser. The list is a function-local static that outlives the
// fixture, so it has to be emptied before each test. The open helper returns the error chain as
// text lines, where no lines means success, and the tests compare both results.
std::vector<std::u16string>& opened()
{
    static std::vector<std::u16string> addresses;
    return addresses;
}

bool recordAddress(const CString& address)
{
    opened().push_back(text16(address));
    return true;
}

class URLOpenerTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        opened().clear();
        platform::setWebAddressRunner(recordAddress);
        CURLOpener::registerHandlers(&openerClass);
        opener = CURLOpener::create(&openerClass);
        // Linked into the tree before the init steps run, which then follow in the order init,
        // postInit, initChilds.
        ASSERT_EQ(nullptr, root->linkChild(opener, CString("ui:url-opener"), CString("site"), nullptr));
        ASSERT_EQ(nullptr, opener->init());
        ASSERT_EQ(nullptr, opener->postInit());
        ASSERT_EQ(nullptr, opener->initChilds());
    }

    void TearDown() override
    {
        // The runner is set through a free function and not on the fixture, so the recorder would
        // stay installed for later tests without this.
        platform::setWebAddressRunner(nullptr);
        ObjectTreeTest::TearDown();
    }

    std::vector<std::string> open(const CString& url)
    {
        EXPECT_EQ(nullptr, opener->setAttributeText(CString("url"), url, false));
        return takeChain(opener->runEvent(CString("open-url")));
    }

    CObjectClass openerClass;
    CObject* opener = nullptr;
};

TEST_F(URLOpenerTest, WebAddressesAreOpenedWithEveryBlankEncoded)
{
    struct Case {
        const char* url;
        const char16_t* sent;
    };
    // Two blanks in a row become "%20%20", an existing "%20" is not encoded again, and a blank at
    // the end is encoded, not trimmed.
    const Case cases[] = {
        {"https://example.com/product survey/?p=a  b", u"https://example.com/product%20survey/?p=a%20%20b"},
        {"https://example.com/a%20b", u"https://example.com/a%20b"},
        {"http://example.com/", u"http://example.com/"},
        {"HTTPS://example.com/ ", u"HTTPS://example.com/%20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened().clear();
        EXPECT_EQ(std::vector<std::string>{}, open(CString(c.url)));
        EXPECT_EQ(std::vector<std::u16string>{c.sent}, opened());
    }
    // Wide texts go to the shell as they are, not narrowed.
    CString wide;
    wide.assignUtf16(u"https://example.com/\u00e9t\u00e9 \u4e2d");
    open(wide);
    // Looks at the last entry only, because the list still holds the address from the final table
    // case.
    EXPECT_EQ(u"https://example.com/\u00e9t\u00e9%20\u4e2d", opened().back());
}

TEST_F(URLOpenerTest, OtherAddressesAreRefusedAndNothingIsOpened)
{
    // The last two are near misses: a blank before the scheme is not skipped, and "httpx" does not
    // pass for "http".
    for (const char* url : {"", "file:///C:/Windows/system32/calc.exe", "C:\\Windows\\notepad.exe",
                            "javascript:alert(1)", "ftp://example.com/", " https://example.com/", "httpx://a"}) {
        SCOPED_TRACE(url);
        const std::vector<std::string> lines = open(CString(url));
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the quoted address open.
        EXPECT_EQ(0u, lines[0].rfind("Only http and https web addresses can be opened: '", 0)) << lines[0];
    }
    EXPECT_TRUE(opened().empty());
}

TEST_F(URLOpenerTest, TheCurrentValueIsOpened)
{
    open(CString("https://example.com/one"));
    open(CString("https://example.com/two"));
    EXPECT_EQ((std::vector<std::u16string>{u"https://example.com/one", u"https://example.com/two"}), opened());
}

} // namespace
} // namespace qor::test
