// A view tree for the text view tests: the drawing tests' tree (palettes, image set, a 300 x 200
// root view) with a test font ("shared::font.test": every printable character a glyph of 6 x 10
// pixels advancing 10, ascent 10, descent 3), the text view classes, manual value lists, a dynamic
// list and a probe that records notifications; the templates of Fixtures/TextViews.xml.
#pragma once

#include "UI/View/ViewDrawTestSupport.h"

#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/EmbeddedResource.h"
#include "Core/UiScale.h"
#include "Other/CFont.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"
#include "TestText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorUiTestResources[];
}

namespace qor::test {

// A glyph: one alpha-only layer of width x height, its top height pixels above the baseline.
inline CImageLayer* alphaLayer(int32_t width, int32_t height, int32_t x, int32_t y, double advance, int32_t slot)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4 + 4, 255);
    CImageLayer* layer = new CImageLayer();
    layer->encode(1.0, slot, pixels.data(), width, height, 32, x, y, 0, 0, advance, 1, false);
    return layer;
}

inline CImage* glyphImage(int32_t width, int32_t height, double advance)
{
    CImage* image = new CImage();
    image->layers.adopt(alphaLayer(width, height, 0, -height, advance, 0));
    return image;
}

inline CFont* testFont()
{
    CFont* font = new CFont();
    for (int32_t code = 0x20; code < 0x7F; ++code)
        font->setImage(code, glyphImage(code == ' ' ? 0 : 6, code == ' ' ? 0 : 10, 10.0));
    font->ascent = 10;
    font->descent = 3;
    font->topInset = 0;
    return font;
}

// The create function of a test class: a new T with the class record's assignments.
template <class T>
CObject* makeObject(CObjectClass* record)
{
    T* object = new T();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

// A dynamic list of fixed items; items named in disabled are not available, item 1 opens list 1.
class CTestDynList : public CDynListObject {
public:
    int32_t getActiveItem(int32_t) override { return active; }
    int32_t getSubListId(int32_t parentListId, int32_t parentItem) override
    {
        if (parentListId == -1)
            return 0;
        return parentListId == 0 && parentItem == 1 ? 1 : -1;
    }
    void collectItems(int32_t listId, CStringArray& out) override
    {
        for (size_t j = 0; j < items.size(); ++j) {
            out.add(CString(items[j].c_str()));
            recordItem(listId, int32_t(j)).isDisabled =
                std::find(disabled.begin(), disabled.end(), j) != disabled.end();
        }
    }
    std::vector<std::string> items;
    std::vector<size_t> disabled;
    int32_t active = -1;
};

// Records, for each notification it is bound to, the selected paragraph of a text view at the time.
class CNoticeProbe : public CObject {
public:
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommand("seen", [](CObject* object) -> CErrorTrace* {
            CNoticeProbe* probe = static_cast<CNoticeProbe*>(object);
            probe->seen.push_back(probe->watched != nullptr && probe->watched->wrapper != nullptr
                                      ? probe->watched->wrapper->selectedParagraph
                                      : -99);
            return nullptr;
        });
    }
    CTextView* watched = nullptr;
    std::vector<int32_t> seen;
};

// A title of n lines of "x" (one paragraph, broken by [BR]).
inline std::string linesOfX(int n)
{
    std::string title;
    for (int i = 0; i < n; ++i)
        title += i == 0 ? "x" : "[BR]x";
    return title;
}

class TextViewTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        CTextView::registerHandlers(&textViewClass);
        CObject::registerHandlers(&contentClass);
        CValueList::registerHandlers(&valueListClass);
        CFontObject::registerHandlers(&fontClass);
        CObject::registerHandlers(&dynListClass);
        CNoticeProbe::registerHandlers(&probeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:textview", CTextView::create, &textViewClass));
        for (const char* tag : {"content", "ui:textview-p", "ui:textview-br"}) {
            CObjectClass* record = new CObjectClass();
            CObject::registerHandlers(record);
            records.push_back(record);
            ASSERT_EQ(nullptr, CObject::registerCreator(CString(tag), CObject::create, record));
        }
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &valueListClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("font", CFontObject::create, &fontClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:dyn-list", makeObject<CTestDynList>, &dynListClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:probe", makeObject<CNoticeProbe>, &probeClass));
        CObject* fonts = child(shared, "core:object", "font", {});
        fontObject = dynamic_cast<CFontObject*>(child(fonts, "font", "test", {}));
        ASSERT_NE(nullptr, fontObject);
        fontObject->fonts.setCount(CFontObject::kStyleCount);
        *fontObject->fonts.at(CFontObject::styleRegular) = testFont();
        *fontObject->fonts.at(CFontObject::styleBold) = testFont();
        setFlatColor(*testPalette, "Text", 250);
        setFlatColor(*testPalette, "Select", 120);
        setFlatColor(*testPalette, "SelectText", 30);
        setFlatColor(*testPalette, "Hover", 70);
        setFlatColor(*testPalette, "HIDIcon", 180);
        setFlatColor(*testPalette, "HIDIcon[2]", 210);
        loadTemplates();
        // The editor tree's root serves as its event bridge owner, so notifications reach the
        // views' commands (on this thread, at once).
        CObject::registerHandlers(&bridgeClass);
        bridge = static_cast<CStdEventBridge*>(CStdEventBridge::create(&bridgeClass));
        top->eventBridge = bridge->eventBridge;
        top->bridgeThread = bridge->bridgeThread;
        top->noEventBridge = false;
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        delete bridge;
        for (CObjectClass* record : records)
            delete record;
        clearResources();
        uiScale = 1.0;
    }

    void loadTemplates()
    {
        for (int i = 0; qorUiTestResources[i].data != nullptr; ++i) {
            if (std::strcmp(qorUiTestResources[i].name, "TextViews.xml") != 0)
                continue;
            int32_t size = 0;
            std::memcpy(&size, qorUiTestResources[i].data, 4);
            registerResource(CString("TextViews.xml"), qorUiTestResources[i].data + 4, size);
        }
        // Held by the editor tree's root, where the views look templates up.
        EXPECT_EQ(std::vector<std::string>{}, chainText(top->loadFromResource(CString("TextViews.xml"), false)));
    }

    // A text view under the root view with the test font, read-only unless the attributes say.
    CTextView* textView(const char* name, AttrInits attrs, CObject* parent = nullptr)
    {
        return view<CTextView>(parent != nullptr ? parent : root, name, attrs, "ui:textview");
    }

    std::vector<std::string> paragraphs(CTextView* v)
    {
        std::vector<std::string> out;
        v->wrapper->layout();
        for (int32_t i = 0; i < v->wrapper->paragraphCount(); ++i) {
            const CTextParagraph* p = v->wrapper->getParagraph(i);
            out.push_back((p->isNotAvailable ? "[N/A]" : "") + text8(p->text));
        }
        return out;
    }

    CStdEventBridge* bridge = nullptr;
    CObjectClass bridgeClass;
    CObjectClass textViewClass, contentClass, valueListClass, fontClass, dynListClass, probeClass;
    std::vector<CObjectClass*> records;
    CFontObject* fontObject = nullptr;
};

} // namespace qor::test
