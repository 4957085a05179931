// A small window of layout areas for the layout tests: a root area with recording update handlers,
// children made on demand, and the layout pass.
#pragma once

#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include "Core/CErrorTrace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {

// Records what its area reports; an optional hook runs inside each report.
class CRecordingHandler : public CViewAreaUpdateHandler {
public:
    // Stores the report before the hook runs, so a hook that calls reports() already counts the
    // report it runs in. A chain returned by the hook goes back to the area as this handler's own
    // failure.
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override
    {
        totals.push_back(total);
        clips.push_back(clip);
        if (onUpdate)
            return onUpdate();
        return nullptr;
    }
    // Counts the call even when the hook fails, because the increment comes first.
    CErrorTrace* updateCompactSize() override
    {
        ++compactUpdates;
        return onCompact ? onCompact() : nullptr;
    }
    int reports() const { return static_cast<int>(totals.size()); }

    // totals and clips grow together: entry i of both belongs to the same report.
    std::vector<CRealRect> totals;
    std::vector<CRealRect> clips;
    int compactUpdates = 0;
    std::function<CErrorTrace*()> onUpdate;
    std::function<CErrorTrace*()> onCompact;
};

// Owns a tree of areas through two lists. The areas hold raw pointers to handlers, so the handlers
// have to outlive them.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest()
    {
        handlers.push_back(std::make_unique<CRecordingHandler>());
        root = new CViewArea(handlers.back().get(), nullptr, false);
        areas.push_back(root);
    }
    // The body runs before the members are destroyed, so each handler still exists while its area
    // is being deleted.
    ~LayoutTest() override
    {
        // Children before parents: reverse order of making.
        for (auto it = areas.rbegin(); it != areas.rend(); ++it)
            delete *it;
    }
    // A child of parent with a fixed size and a placement kind.
    CViewArea* add(CViewArea* parent, int32_t kind, double width, double height, bool scrollable = false)
    {
        handlers.push_back(std::make_unique<CRecordingHandler>());
        CViewArea* area = new CViewArea(handlers.back().get(), parent, scrollable);
        areas.push_back(area);
        area->setPlacement(kind);
        area->setWidthFixed(width);
        area->setHeightFixed(height);
        return area;
    }
    // The cast is unchecked. It holds for areas made by the constructor or add(), which both
    // install a CRecordingHandler; an area with another handler must not be passed in.
    CRecordingHandler* handlerOf(const CViewArea* area) { return static_cast<CRecordingHandler*>(area->updateHandler); }
    void layout()
    {
        // The returned chain belongs to the caller. On success it is null and the delete does
        // nothing.
        CErrorTrace* chain = root->update();
        EXPECT_EQ(nullptr, chain);
        delete chain;
    }
    CRealRect box(const CViewArea* a) const
    {
        return CRealRect{a->var(CViewArea::VAR_X), a->var(CViewArea::VAR_Y), a->var(CViewArea::VAR_WIDTH),
                         a->var(CViewArea::VAR_HEIGHT)};
    }
    static void borders(CViewArea* a, bool outer, double left, double top, double right, double bottom)
    {
        if (outer) {
            a->setOuterBorderLeft(left);
            a->setOuterBorderTop(top);
            a->setOuterBorderRight(right);
            a->setOuterBorderBottom(bottom);
            return;
        }
        a->setInnerBorderLeft(left);
        a->setInnerBorderTop(top);
        a->setInnerBorderRight(right);
        a->setInnerBorderBottom(bottom);
    }

    std::vector<std::unique_ptr<CRecordingHandler>> handlers;
    std::vector<CViewArea*> areas;
    CViewArea* root = nullptr;
};

inline std::string rectText(const CRealRect& r)
{
    // Each character is narrowed to one char, which is enough for plain ASCII text such as digits
    // and signs.
    std::string text;
    const CString s = r.toString();
    for (int i = 0; i < s.length(); ++i)
        text.push_back(static_cast<char>(s.charAt(i)));
    return text;
}

} // namespace qor::test
