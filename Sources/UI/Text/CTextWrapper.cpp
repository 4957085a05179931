#include "CTextWrapper.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "Other/CFont.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qor {

namespace {

// Where a paragraph's row begins: at its first line. The paragraph's y lies above that by the
// spacing that precedes every paragraph but the first, and its height is its lines' alone, so a
// rectangle from y would stop the spacing short of the row's last line (and its descenders).
double rowTop(const CTextParagraph& paragraph)
{
    return paragraph.lines.empty() ? paragraph.y : paragraph.lines.front()->y;
}

// Stores value when it differs from member (doubles within kEpsilon count as equal); true on a
// change.
bool changeTo(double& member, double value)
{
    if (std::fabs(member - value) <= CTextWrapper::kEpsilon)
        return false;
    member = value;
    return true;
}

bool changeTo(int32_t& member, int32_t value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

CTextWrapper::CTextWrapper(CTextWrapperOwner* owner) : view(owner) {}

CTextWrapper::~CTextWrapper() = default;

// --- paragraphs --------------------------------------------------------------------------------

CTextParagraph* CTextWrapper::paragraphAt(int32_t index) const
{
    if (index < 0 || index >= paragraphCount())
        return nullptr;
    return paragraphs[static_cast<size_t>(index)].get();
}

void CTextWrapper::queueDirty(int32_t index)
{
    dirtyParagraphs.push_back(index);
}

int32_t CTextWrapper::addParagraph(const CString& text)
{
    paragraphs.emplace_back(paragraphMoves);
    const int32_t index = paragraphCount() - 1;
    setParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text)
{
    insertParagraphs(index, 1, [&text](int32_t) { return text; });
}

void CTextWrapper::insertParagraphs(int32_t index, int32_t count, const std::function<CString(int32_t)>& textAt)
{
    if (index < 0 || index > paragraphCount() || count <= 0)
        return;
    // Queued indexes follow their paragraphs, so that a text set before the insertion is wrapped.
    for (int32_t& queued : dirtyParagraphs) {
        if (queued >= index) {
            queued += count;
            ++renumberings;
        }
    }
    // The new paragraphs are made at the end and turned into place: the later ones move once. The
    // list grows at most once, to twice its size or more, as a resize would.
    const int32_t end = paragraphCount();
    const size_t size = static_cast<size_t>(end) + static_cast<size_t>(count);
    if (size > paragraphs.capacity())
        paragraphs.reserve(std::max(size, 2 * paragraphs.size()));
    for (int32_t i = 0; i < count; ++i)
        paragraphs.emplace_back(paragraphMoves);
    std::rotate(paragraphs.begin() + index, paragraphs.begin() + end, paragraphs.end());
    for (int32_t i = 0; i < count; ++i)
        setParagraphText(index + i, textAt(i));
    renumberFrom(index + count);
    isLineTreeDirty = 1;
    // The active paragraph is an index: the insertion hands its prefix to another paragraph, and
    // the one that had it, now count further on, is laid out again without it.
    if (index <= activeParagraph) {
        queueDirty(activeParagraph);
        queueDirty(activeParagraph + count);
    }
}

void CTextWrapper::renumberFrom(int32_t index)
{
    for (int32_t p = index; p < paragraphCount(); ++p) {
        for (const auto& line : paragraphs[static_cast<size_t>(p)]->lines) {
            line->paragraph = p;
            ++renumberings;
        }
    }
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text)
{
    CTextParagraph* paragraph = paragraphAt(index);
    if (paragraph == nullptr)
        return;
    paragraph->text = markNotAvailable(text, true);
    paragraph->isNotAvailable = paragraph->text.length() != text.length() ? 1 : 0;
    if (maxParagraphLength > 0 && paragraph->text.length() > maxParagraphLength)
        paragraph->text = paragraph->text.mid(0, maxParagraphLength);
    queueDirty(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text)
{
    const CTextParagraph* paragraph = paragraphAt(index);
    if (paragraph == nullptr || paragraph->text.compare(text) == 0)
        return false;
    setParagraphText(index, text);
    return true;
}

void CTextWrapper::removeParagraph(int32_t index)
{
    removeParagraphs(index, 1);
}

void CTextWrapper::removeParagraphs(int32_t first, int32_t count)
{
    if (paragraphAt(first) == nullptr || count <= 0 || count > paragraphCount() - first)
        return;
    const int32_t end = first + count;
    // One erase closes the gap: the later paragraphs move once, however many go.
    paragraphs.erase(paragraphs.begin() + first, paragraphs.begin() + end);
    // Queued indexes follow their paragraphs; the removed ones' entries go.
    std::erase_if(dirtyParagraphs, [first, end](int32_t queued) { return queued >= first && queued < end; });
    for (int32_t& queued : dirtyParagraphs) {
        if (queued >= end) {
            queued -= count;
            ++renumberings;
        }
    }
    renumberFrom(first);
    isLineTreeDirty = 1;
    // As for an insertion: the paragraph now at the active index takes the prefix, and the one
    // that had it (unless it was removed) loses it.
    if (first <= activeParagraph) {
        if (activeParagraph < paragraphCount())
            queueDirty(activeParagraph);
        if (activeParagraph >= end)
            queueDirty(activeParagraph - count);
    }
}

void CTextWrapper::clear()
{
    paragraphs.clear();
    dirtyParagraphs.clear();
    isLineTreeDirty = 1;
    isWrapDirty = 1;
}

CTextParagraph* CTextWrapper::getParagraph(int32_t index)
{
    layout();
    CTextParagraph* paragraph = paragraphAt(index);
    return paragraph != nullptr ? paragraph : &emptyParagraph;
}

void CTextWrapper::setActiveParagraph(int32_t index)
{
    if (index == activeParagraph)
        return;
    const auto queueOnce = [this](int32_t p) {
        for (int32_t queued : dirtyParagraphs) {
            if (queued == p)
                return;
        }
        queueDirty(p);
    };
    queueOnce(activeParagraph);
    activeParagraph = index;
    queueOnce(index);
    if (view != nullptr)
        view->forceNotifyTextArea();
}

// --- settings ----------------------------------------------------------------------------------

CErrorTrace* CTextWrapper::setFontObject(CFontObject* fontObject)
{
    if (fontObject == nullptr)
        return appendError(nullptr, QOR_HERE, CString(),
                           CString("@qorstr_CTextWrapper_setFontObject_NoFontObject Font object is empty."));
    fontAscent = 0.0;
    fontDescent = 0.0;
    fontCapHeight = 0.0;
    CFont* regular = fontObject->font(CFontObject::styleRegular);
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        CFont* font = fontObject->font(slot);
        if (font == nullptr)
            font = regular;
        if (fonts[slot] != font) {
            fonts[slot] = font;
            isWrapDirty = 1;
        }
    }
    for (const CFont* font : fonts) {
        if (font == nullptr)
            continue;
        const double ascent = roundHalfAway(font->ascent * uiScale);
        const double descent = roundHalfAway(font->descent * uiScale);
        const double gap = roundHalfAway(font->topInset * uiScale);
        fontAscent = std::max(fontAscent, ascent);
        fontDescent = std::max(fontDescent, descent);
        fontCapHeight = std::max(fontCapHeight, ascent - gap);
    }
    return nullptr;
}

void CTextWrapper::setTextWrapped(bool wrapped)
{
    if ((isTextWrapped != 0) == wrapped)
        return;
    isTextWrapped = wrapped ? 1 : 0;
    isWrapDirty = 1;
}

void CTextWrapper::setLineHeightModifier(double value)
{
    if (changeTo(lineHeightModifier, value))
        isLineTreeDirty = 1;
}

void CTextWrapper::setParagraphSpacing(double value)
{
    if (changeTo(paragraphSpacing, value))
        isLineTreeDirty = 1;
}

void CTextWrapper::setTextAlignment(int32_t code)
{
    if (changeTo(textAlignment, code))
        isWrapDirty = 1;
}

void CTextWrapper::setTextAlignmentV(int32_t code)
{
    if (changeTo(textAlignmentV, code))
        isWrapDirty = 1;
}

void CTextWrapper::setViewWidth(double width)
{
    if (changeTo(viewWidth, width))
        isWrapDirty = 1;
}

void CTextWrapper::setViewHeight(double height)
{
    if (changeTo(viewHeight, height))
        isWrapDirty = 1;
}

void CTextWrapper::invalidateWrap()
{
    isWrapDirty = 1;
}

void CTextWrapper::setAcceptChars(const CString& text)
{
    acceptedChars.clear();
    if (text.isEmpty())
        return;
    unsigned highest = 0;
    for (int i = 0; i < text.length(); ++i)
        highest = std::max(highest, text.charAt(i));
    acceptedChars.assign(highest + 1, 0);
    for (int i = 0; i < text.length(); ++i)
        acceptedChars[text.charAt(i)] = 1;
}

bool CTextWrapper::isCharAccepted(unsigned code) const
{
    return acceptedChars.empty() || (code < acceptedChars.size() && acceptedChars[code] != 0);
}

// --- rectangles and invalidation ---------------------------------------------------------------

CRealRect CTextWrapper::caretRect(const CTextPosition& place, const CTextLine& line)
{
    return CRealRect{place.x, line.y, 2.0, line.height};
}

CRealRect CTextWrapper::paragraphRect(int32_t index) const
{
    const CTextParagraph* paragraph = paragraphAt(index);
    if (paragraph == nullptr)
        paragraph = &emptyParagraph;
    return CRealRect{-4.0, rowTop(*paragraph), viewWidth + 8.0, paragraph->height + 1.0};
}

CRealRect CTextWrapper::highlightRect(int32_t index, double areaWidth) const
{
    const CTextParagraph* paragraph = paragraphAt(index);
    if (paragraph == nullptr)
        paragraph = &emptyParagraph;
    return CRealRect{0.0, rowTop(*paragraph), areaWidth, paragraph->height};
}

bool CTextWrapper::isRuleParagraph(int32_t index) const
{
    const CTextParagraph* paragraph = paragraphAt(index);
    return paragraph != nullptr && paragraph->text.equals(kRuleText);
}

void CTextWrapper::invalidateRect(const CRealRect& rect)
{
    if (view == nullptr)
        return;
    view->updateItemRects();
    view->invalidateTextRect(rect);
}

void CTextWrapper::invalidateSelection()
{
    if (view == nullptr)
        return;
    view->updateItemRects();
    for (const CRealRect& rect : selectionRects)
        view->invalidateTextRect(rect);
}

void CTextWrapper::invalidateParagraph(int32_t index)
{
    invalidateRect(paragraphRect(index));
}

} // namespace qor
