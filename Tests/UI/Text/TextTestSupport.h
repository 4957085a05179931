// The fixture of the text document's tests: the test skin (TextTestSkin.h) in a shared tree, a
// document with its fonts and an owner that records what the document asks of its view.
#pragma once

#include "TextTestSkin.h"

#include "Core/CObjectTestFixture.h"
#include "UI/Text/CTextWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::test {

class CRecordingTextOwner : public CTextWrapperOwner {
public:
    void updateItemRects() override { ++itemUpdates; }
    void invalidateTextRect(const CRealRect& rect) override
    {
        if (!rect.isEmpty())
            invalidated.push_back(rect);
    }
    void forceNotifyTextArea() override { ++forcedNotifies; }

    int itemUpdates = 0;
    int forcedNotifies = 0;
    std::vector<CRealRect> invalidated;
};

class TextWrapperTest : public ObjectTreeTest {
public:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        images.addTo(shared);
        fonts = makeTextTestFonts();
        ASSERT_EQ(nullptr, doc.setFontObject(fonts.get()));
        doc.setViewWidth(200.0);
        doc.setViewHeight(100.0);
        doc.setTextAlignment(CTextWrapper::alignLeft);
    }

    // The text of a line's glyphs: each character glyph by its character code in the wrapped text
    // of paragraph p, each image as "#".
    std::string glyphText(const CTextLine& line, const CString& wrapped) const
    {
        std::string out;
        for (const CTextGlyph& glyph : line.glyphs)
            out.push_back(glyph.isCharacter != 0 ? char(wrapped.charAt(glyph.charIndex)) : '#');
        return out;
    }
    std::string lineText(int32_t p, int32_t l)
    {
        CTextParagraph* paragraph = doc.getParagraph(p);
        return glyphText(*paragraph->line(l), paragraph->text);
    }
    std::vector<std::string> lineTexts(int32_t p)
    {
        std::vector<std::string> out;
        CTextParagraph* paragraph = doc.getParagraph(p);
        for (int32_t l = 0; l < paragraph->lineCount(); ++l)
            out.push_back(glyphText(*paragraph->line(l), paragraph->text));
        return out;
    }

    CTextTestImages images;
    std::unique_ptr<CFontObject> fonts;
    CRecordingTextOwner owner;
    CTextWrapper doc{&owner};
};

} // namespace qor::test
