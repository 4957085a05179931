// The text view's initChilds and its text sources: the title, a dynamic list, a value list or the
// content children; the list height of "max-item-count" and the first selection.
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"
#include "Other/CImage.h"

namespace qor {

using textview::passUpText;

// Cuts at the last separator only: with "|", "a|b|c" becomes "a|b" and "|x" becomes empty. Text
// without a separator, or an empty separatorChar, is returned whole.
CString CTextView::cutAtSeparator(const CString& text) const
{
    if (separatorChar.isEmpty())
        return text;
    const int at = text.findLast(separatorChar, -1);
    return at < 0 ? text : text.mid(0, at);
}

CErrorTrace* CTextView::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpText(chain, __LINE__, this);
    // Shared slots are left alone, since defining them here would change the colours for whoever
    // else uses them.
    if (colorSlots != nullptr && !sharesColorSlots) {
        colorSlots->defineSlot(slotText, getAttr(CString("text-color")));
        colorSlots->defineSlot(slotText1, getAttr(CString("text-color1")));
        colorSlots->defineSlot(slotText2, getAttr(CString("text-color2")));
    }
    if (wrapper == nullptr)
        return nullptr;
    // A title takes the place of every source, and the wrapper's paragraphs are then left as they
    // are. Otherwise a dynamic list comes first, then a value list, then the content children.
    if (getAttr(CString("title")).isEmpty()) {
        wrapper->clear();
        const CString sourcePath(getAttr(CString("text-source")));
        CObject* source = sourcePath.isEmpty() ? nullptr : findObjectByPath(sourcePath);
        dynList = dynamic_cast<CDynList*>(source);
        if (dynList == nullptr) {
            const bool forced = getAttrBool(CString("is-text-source-forced"));
            if (CErrorTrace* chain = findObjectByAttr(textSourceValueList, CString("text-source"), forced))
                return passUpText(chain, __LINE__, this);
            if (textSourceValueList == nullptr) {
                CStringArray texts;
                CValueList::readContent(this, texts);
                // These texts are neither cut at the separator nor stored in textSourceItems, so
                // deliverChoice reads them back from the paragraphs.
                for (int i = 0; i < texts.count(); ++i)
                    wrapper->addParagraph(texts[i]);
                if (CErrorTrace* chain = updateCompactSize())
                    return passUpText(chain, __LINE__, this);
            } else {
                listenObject(textSourceValueList->fullName, CString("values-changed"), CString("text-source-update"));
                if (CErrorTrace* chain = loadTextSource())
                    return passUpText(chain, __LINE__, this);
            }
        } else {
            // Both must be read before loadTextSource, which finds the list to show from them.
            dynListParentId = getAttrInt(CString("dynamic-list-parent-id"));
            dynListParentItem = getAttrInt(CString("dynamic-list-parent-item"));
            listenObject(source->fullName, CString("dynamic-list-updated"), CString("text-source-update"));
            if (const CImage* arrow = CImageSetObject::findRange(CString("is.button"), CString("DynListArrow"), false))
                listArrowLayer = arrow->layers.isEmpty() ? nullptr : &arrow->layers[0];
            if (CErrorTrace* chain = loadTextSource())
                return passUpText(chain, __LINE__, this);
        }
    }
    const int32_t items = getAttrInt(CString("max-item-count"));
    if (items >= 1 && !readOnly) {
        const double n = items;
        // The document's metrics are pixels at the UI scale; "max-text-height" is in UI-scale units.
        const double height =
            ((n - 1.0) * wrapper->paragraphSpacing + n * (wrapper->fontAscent + wrapper->fontDescent)) / uiScale;
        if (CErrorTrace* chain = setAttrDouble(CString("max-text-height"), height, true))
            return passUpText(chain, __LINE__, this);
    }
    // Comes after the sources are loaded, so that the index refers to paragraphs that exist.
    wrapper->setSelectedParagraph(getAttrInt(CString("selected-paragraph")));
    scrollToSelectionUntil = uiClock + 1.0;
    if (area != nullptr && area->graph != nullptr)
        area->graph->queueCompactUpdate(area);
    return nullptr;
}

// Rebuilds all paragraphs from the current source, so it can run again after each change of that
// source. The wrapper is cleared first; otherwise a reload would append the items a second time.
CErrorTrace* CTextView::loadTextSource()
{
    if (wrapper == nullptr)
        return nullptr;
    wrapper->clear();
    if (dynList != nullptr) {
        dynListId = dynList->getSubListId(dynListParentId, dynListParentItem);
        dynList->getItems(dynListId, textSourceItems, false);
        for (int j = 0; j < textSourceItems.count(); ++j) {
            // Cut first and marked afterwards, so that the cut cannot touch the mark. The wrapper
            // takes the mark off again in setParagraphText and sets isNotAvailable from the change
            // in length.
            CString text(cutAtSeparator(textSourceItems[j]));
            if (dynList->isItemDisabled(dynListId, j))
                text = markNotAvailable(text, false);
            wrapper->addParagraph(text);
        }
        wrapper->setActiveParagraph(dynList->getActiveItem(dynListId));
    } else if (textSourceValueList != nullptr) {
        textSourceItems.assign(textSourceValueList->values);
        // A negative value shows every item; 2 shows only the third. An index past the end adds
        // one empty paragraph, which still counts as an item below, so the view stays enabled.
        const int32_t single = getAttrInt(CString("text-source-single-value"));
        if (single < 0) {
            for (int j = 0; j < textSourceItems.count(); ++j)
                wrapper->addParagraph(cutAtSeparator(textSourceItems[j]));
        } else {
            wrapper->addParagraph(single < textSourceItems.count() ? cutAtSeparator(textSourceItems[single])
                                                                   : CString());
        }
    }
    wrapper->layout();
    // Counted before the "no-items-title" row is added; that row would otherwise pass for an item
    // and leave an empty list enabled.
    if (wrapper->paragraphCount() >= 1) {
        if (CErrorTrace* chain = setAttrInt(CString("is-disabled"), 0, true))
            return passUpText(chain, __LINE__, this);
    } else {
        if (CErrorTrace* chain = setAttrInt(CString("is-disabled"), 1, true))
            return passUpText(chain, __LINE__, this);
        wrapper->addParagraph(getAttr(CString("no-items-title")));
    }
    // Size and item rectangles are worked out only now, when the paragraphs are complete,
    // including the row that stands in for an empty list.
    if (CErrorTrace* chain = updateCompactSize())
        return passUpText(chain, __LINE__, this);
    updateItemRects();
    invalidate();
    return nullptr;
}

} // namespace qor
