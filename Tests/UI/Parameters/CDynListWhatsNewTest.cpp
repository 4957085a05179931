// The what's-new list: the version entries of the shared root as a heading, the marked sentences
// and a rule before every entry that is not the root's first child; the same texts at every request.
#include "ParamsTestSupport.h"

#include "UI/Parameters/CDynListWhatsNew.h"

namespace qor::test {
namespace {

class DynListWhatsNewTest : public ParamsTest {
protected:
    // One version entry under the shared root with its paragraphs of sentences.
    void entry(const char* name, const char* version, const char* date,
               const std::vector<std::vector<const char*>>& paragraphs)
    {
        CObject* e = make<CObject>(shared, "core:object", name, {{"version", version}, {"date", date}});
        ASSERT_NE(nullptr, e);
        for (const auto& sentences : paragraphs) {
            CObject* p = make<CObject>(e, "core:object", "p", {});
            for (const char* sentence : sentences)
                make<CObject>(p, "content", "content", {{"value", sentence}});
        }
    }
};

TEST_F(DynListWhatsNewTest, HeadingsSentencesAndRulesInTheOrderOfTheSharedRoot)
{
    ASSERT_EQ(shared, CObject::sharedObject());
    const bool entryFirst = shared->children.count() == 0;
    entry("whatsnew", "2.3", "06-nov-2011", {{"Window added."}, {"Meter added.", "Bands added."}});
    make<CObject>(shared, "core:object", "news", {{"version", "9"}});
    entry("whatsnew", "2.2", "01-jan-2010", {{"Fix."}});
    entry("whatsnew-old", "2.0", "", {});

    Editor& editor = openRecordingEditor();
    CDynListWhatsNew* list = make<CDynListWhatsNew>(editor.ui, "ui:dynlist-whats-new", "news", {});
    ASSERT_NE(nullptr, list);
    std::vector<std::string> expected;
    if (!entryFirst)
        expected.push_back("[IMG=is.button#HR:Action]");
    const std::string marker = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    for (const std::string& line :
         {std::string("[B]Version 2.3, 06-nov-2011[/B]"), marker + "Window added.", marker + "Meter added.",
          marker + "Bands added.", std::string("[IMG=is.button#HR:Action]"),
          std::string("[B]Version 2.2, 01-jan-2010[/B]"), marker + "Fix.", std::string("[IMG=is.button#HR:Action]"),
          std::string("[B]Version 2.0, [/B]")})
        expected.push_back(line);

    CStringArray out;
    out.add(CString("stale"));
    list->getItems(0, out, true);
    EXPECT_EQ(texts(out), expected);
    // Asked again, or for another list id: the same texts, nothing of the earlier call kept.
    list->collectItems(5, out);
    EXPECT_EQ(texts(out), expected);
}

} // namespace
} // namespace qor::test
