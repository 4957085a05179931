/*
 * Answers colour lookups from named ranges and entries that are filled at run time. Both setters
 * copy their colours into one store through keep, and the maps hold plain pointers into it. The
 * setters raise no event, so a caller makes its changes and then calls notifyUpdated once.
 */
#include "CDynamicPalette.h"

#include "CPalette.h"

#include "Core/QorAssert.h"
#include "Core/RoundHalfAway.h"

namespace qor {

CColor* CDynamicPalette::pick(const CPtrArray& range, double position)
{
    const int count = range.count();
    // With four colours, 0.5 gives 1.5, so index 2; 1.2 gives 3.6, so index 4, which is outside
    // and falls back to 0.
    const int32_t index = roundHalfAwayToInt32(position * double(count - 1));
    return range.getAs<CColor>(index >= 0 && index < count ? index : 0);
}

CColor* CDynamicPalette::findColor(const CString& name, double position)
{
    if (const auto* node = m_ranges.find(name))
        return pick(node->value, position);
    if (const auto* node = m_entries.find(name))
        return node->value.single != nullptr ? node->value.single : pick(node->value.range, position);
    logColorNotFound(name, fullName);
    return &defaultColor;
}

CColor* CDynamicPalette::keep(const CColor& color)
{
    // Replacing a name leaves its former copies in the store, so pointers handed out earlier stay
    // valid.
    return m_store.adopt(new CColor(color));
}

void CDynamicPalette::setRange(const CString& name, const CColor* const* colors, int count, bool asEntry)
{
    QOR_ASSERT(colors != nullptr && count >= 1, "setRange: a range holds at least one colour");
    CPtrArray range;
    for (int i = 0; i < count; ++i)
        range.append(keep(*colors[i]));
    if (!asEntry) {
        m_ranges.findOrInsert(name)->value = std::move(range);
        return;
    }
    CEntry& entry = m_entries.findOrInsert(name)->value;
    // findColor prefers single, so an old one would hide the new range.
    entry.single = nullptr;
    entry.range = std::move(range);
}

void CDynamicPalette::setColor(const CString& name, const CColor& color)
{
    CEntry& entry = m_entries.findOrInsert(name)->value;
    entry.single = keep(color);
    entry.range.setCount(0);
}

CErrorTrace* CDynamicPalette::notifyUpdated()
{
    if (CErrorTrace* chain = notify(CString(kUpdatedEvent), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
