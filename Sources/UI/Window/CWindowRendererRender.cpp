// CWindowRenderer: the render pass that brings the dirty tiles up to date, and paint, which copies
// tiles to the window.
#include "CWindowRenderer.h"

#include "CGlobalSettings.h"
#include "CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/View/CView.h"
#include "UiClock.h"

#include "Core/CNotifyServer.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Tile numbers turn into pixels through this size everywhere below, so it has to equal the sector
// map's own.
constexpr int32_t kTile = CSectorMap::kSectorSize;

// The most pieces of a partly hidden view drawn apart; beyond, their bounding box is drawn.
constexpr int kPiecesDrawn = 32;

// What is left of rect once every cover is taken out, as at most kPiecesDrawn disjoint pieces in
// out; returns their count (0: nothing is left). More pieces than that, or a remainder that grows
// past the room for it, give their bounding box instead (a larger clip only draws pixels that are
// hidden later).
int uncoveredPieces(const CIntRect& rect, const CIntRect* covers, size_t coverCount, CIntRect* out)
{
    // One cover can split a piece into four, so a round starts only while four times the count
    // still fits. At 17 pieces, 68 exceeds 64 and the remaining covers are ignored, which draws
    // too much rather than too little.
    constexpr int kRoom = 64;
    CIntRect pieces[kRoom];
    CIntRect next[kRoom];
    int count = 1;
    pieces[0] = rect;
    for (size_t c = 0; c < coverCount && count > 0; ++c) {
        if (4 * count > kRoom)
            break;
        const CIntRect& cover = covers[c];
        int made = 0;
        for (int i = 0; i < count; ++i) {
            const CIntRect& p = pieces[i];
            // Cutting 20, 30, 40, 50 (x, y, width, height) out of 0, 0, 100, 100 leaves 0, 0, 100,
            // 30 above, 0, 80, 100, 20 below, 0, 30, 20, 50 on the left and 60, 30, 40, 50 on the
            // right. They don't overlap, so no pixel is drawn twice.
            const CIntRect cut = p.intersected(cover);
            if (cut.isEmpty()) {
                next[made++] = p;
                continue;
            }
            // Above and below the cut across the piece's width, left and right of it beside the cut.
            if (cut.y > p.y)
                next[made++] = CIntRect{p.x, p.y, p.width, cut.y - p.y};
            if (cut.y + cut.height < p.y + p.height)
                next[made++] = CIntRect{p.x, cut.y + cut.height, p.width, p.y + p.height - cut.y - cut.height};
            if (cut.x > p.x)
                next[made++] = CIntRect{p.x, cut.y, cut.x - p.x, cut.height};
            if (cut.x + cut.width < p.x + p.width)
                next[made++] = CIntRect{cut.x + cut.width, cut.y, p.x + p.width - cut.x - cut.width, cut.height};
        }
        std::copy(next, next + made, pieces);
        count = made;
    }
    // out has room for kPiecesDrawn pieces, while up to kRoom can exist at this point.
    if (count <= kPiecesDrawn) {
        std::copy(pieces, pieces + count, out);
        return count;
    }
    int32_t left = pieces[0].x, top = pieces[0].y;
    int32_t right = left + pieces[0].width, bottom = top + pieces[0].height;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, pieces[i].x);
        top = std::min(top, pieces[i].y);
        right = std::max(right, pieces[i].x + pieces[i].width);
        bottom = std::max(bottom, pieces[i].y + pieces[i].height);
    }
    out[0] = CIntRect{left, top, right - left, bottom - top};
    return 1;
}

// A missing argument counts as 0.
double argument(const CAttrMap& args, const char* name)
{
    const CAttrValue* value = args.findValue(CString(name));
    return value != nullptr ? value->getDouble(0.0) : 0.0;
}

} // namespace

// Gives 0 by 0 without a root view, which openSystemWindow and alignWindow rely on to stop early.
void CWindowRenderer::getContentSize(double& width, double& height) const
{
    width = rootView != nullptr ? rootView->windowRect.width : 0.0;
    height = rootView != nullptr ? rootView->windowRect.height : 0.0;
}

// Decides whether onRenderTimer may put its timer to sleep, so every source of work for render has
// to show up here; one that doesn't must call requestRender itself.
bool CWindowRenderer::isRenderPending() const
{
    if (sectorMap == nullptr || rootView == nullptr)
        return false;
    // A child of the host's window takes no placement from the pass (its flag may stay set).
    if (sectorMap->isRebuilding() || (isPlacementPending && !isChildWindow) || !sectorMap->dirtySectors.isEmpty() ||
        !sectorMap->tilesToInvalidate.isEmpty())
        return true;
    if (const CViewArea* area = rootView->area) {
        const CViewAreaGraph* graph = area->graph;
        for (const CPtrArray* queue : {graph->layoutQueue, graph->compactQueue, graph->redrawList, graph->notifyQueue})
            if (queue != nullptr && !queue->isEmpty())
                return true;
    }
    // render notifies its listeners on each pass, so a single listener, such as a running
    // animation, keeps the timer awake.
    static const CString renderEvent("render");
    return notifyServer != nullptr && notifyServer->hasListeners(fullName, renderEvent);
}

// Draws nothing itself: it wakes a sleeping timer, whose next tick runs the pass. Without a timer
// the request is dropped.
void CWindowRenderer::requestRender()
{
    if (renderTimer != nullptr && renderTimer->isSleeping())
        renderTimer->wake();
}

void CWindowRenderer::onLayoutQueued(void* renderer)
{
    // The pointer is the one bindTimerTicks handed over as this, so the cast must stay in step
    // with that call.
    static_cast<CWindowRenderer*>(renderer)->requestRender();
}

CErrorTrace* CWindowRenderer::onRenderTimer()
{
    // Runs on each tick, before either reason to sleep is looked at.
    if (CErrorTrace* chain = cancelPressIfButtonUp())
        return passUpHere(chain, __LINE__);
    const CGlobalSettings* settings = globalSettings.get();
    // With built-in refresh, the main window of a VST plug-in is not drawn from this timer.
    // requestRender may wake it again, and the next tick puts it back to sleep here.
    if (settings != nullptr && settings->isBuiltinRefresh && isMainWindow && isPluginVst) {
        if (renderTimer != nullptr)
            renderTimer->sleep();
        return nullptr;
    }
    // Asked before the pass as well, because render empties the lists: judged only afterwards, the
    // timer would fall asleep straight after a pass that had work.
    const bool pending = isRenderPending();
    if (CErrorTrace* chain = render())
        return passUpHere(chain, __LINE__);
    // A pass with nothing to do: the timer sleeps until a view, the placement or an animation
    // asks for a pass again.
    if (!pending && renderTimer != nullptr && !isRenderPending())
        renderTimer->sleep();
    return nullptr;
}

// One pass notifies listeners, updates layout, marks tiles dirty, collects and draws their views,
// places the window and reports the changed tiles to the system. An error on the way returns
// before the lists are emptied, so their entries stay for a later pass.
CErrorTrace* CWindowRenderer::render()
{
    ++renderPassCount;
    // Listeners run before the layout step, so changes they make to views can be drawn in this
    // same pass.
    if (CErrorTrace* chain = notify(CString("render"), false))
        return passUpHere(chain, __LINE__);
    advanceUiClock();
    if (CWindowSharedData* shared = sharedData.resolve()) {
        // Copies the pointer position once, giving the whole pass one fixed value.
        shared->hidInfo.framePointerX = shared->hidInfo.pointerX;
        shared->hidInfo.framePointerY = shared->hidInfo.pointerY;
    }
    // Leaves before the placement flag and the tile lists are touched, so that work stays pending.
    if (sectorMap->isRebuilding())
        return nullptr;

    // Tiles still waiting to be reported make the pass skip layout; the layout queues keep their
    // entries, and isRenderPending goes on reporting them.
    if (sectorMap->tilesToInvalidate.isEmpty()) {
        if (CErrorTrace* chain = rootView->updateLayout()) {
            chain = appendError(chain, CString("Sources/UI/View/CView"), __LINE__, rootView->fullName, g_emptyString);
            return passUpHere(chain, __LINE__);
        }
        if (CPtrArray* pending = rootView->takePendingRedraws()) {
            for (int i = 0; i < pending->count(); ++i) {
                CView* view = pending->getAs<CView>(i);
                // A view without recorded rectangles is redrawn over its whole window rectangle.
                if (view->isWhollyDirty || view->dirtyRects.isEmpty()) {
                    sectorMap->invalidateRect(view->windowRect, view);
                } else {
                    for (const CRealRect& rect : view->dirtyRects)
                        sectorMap->invalidateRect(rect, view);
                }
                // Comes after the view's dirty rectangles have been read.
                view->clearPendingRedraw();
            }
            // The list belongs to this method once taken; the views in it do not.
            delete pending;
        }
    }

    const int32_t sectors = sectorMap->sectorCount();
    // All draw lists are filled before the first tile is drawn, so each view has been prepared by
    // then. Indices outside the grid are skipped in both loops.
    for (int32_t index : sectorMap->dirtySectors) {
        if (index < 0 || index >= sectors)
            continue;
        CSectorMap::CSector* sector = sectorMap->sector(index);
        sector->drawList.setCount(0);
        // The z order of this walk becomes the drawing order: later entries paint over earlier
        // ones, and findVisibleClips takes the end of the list as the top.
        for (auto it = sector->viewsByZIndex.begin(); it != sector->viewsByZIndex.end(); ++it) {
            for (void* entry : it->value) {
                CView* view = static_cast<CView*>(entry);
                if (view->isAreaVisible && view->prepareToPaintOnce(renderPassCount))
                    sector->drawList.append(view);
            }
        }
    }
    for (int32_t index : sectorMap->dirtySectors) {
        // drawSector empties the draw list, so a tile listed twice is drawn once.
        if (index >= 0 && index < sectors && !sectorMap->sector(index)->drawList.isEmpty())
            drawSector(index);
    }

    if (!isChildWindow && isPlacementPending) {
        // Cleared before the call, so a placement requested while the window is being placed stays
        // pending.
        isPlacementPending = false;
        double width = 0.0, height = 0.0;
        getContentSize(width, height);
        placeSystemWindow(posX, posY, width, height);
    }

    // The changed tiles reach the window in one call: a run of neighbouring tiles of a row is one
    // rectangle, which grows downwards over the same run of the rows below.
    CSectorMap::CIndexList& tiles = sectorMap->tilesToInvalidate;
    const int32_t columns = sectorMap->columns();
    if (windowHandle != nullptr && columns > 0 && !tiles.isEmpty()) {
        // The merging below needs ascending order: it brings neighbours and duplicates together
        // and handles upper rows before lower ones.
        std::sort(tiles.data(), tiles.data() + tiles.count());
        CInlineArray<platform::PixelRect, 8> spans;
        for (int i = 0; i < tiles.count();) {
            const int32_t first = tiles[i];
            int32_t last = first;
            for (++i; i < tiles.count(); ++i) {
                if (tiles[i] == last)
                    continue; // listed twice
                // A run also ends at a row's edge: with 4 columns, tiles 3 and 4 are consecutive
                // numbers but lie in different rows.
                if (tiles[i] != last + 1 || tiles[i] % columns == 0)
                    break;
                last = tiles[i];
            }
            // Right and bottom lie one past the last pixel, hence the + 1.
            const platform::PixelRect span{kTile * (first % columns), kTile * (first / columns),
                                           kTile * (last % columns + 1), kTile * (first / columns + 1)};
            bool joined = false;
            // With 4 columns, tiles 1, 2, 5, 6 give two runs with equal sides, which join into one
            // rectangle of two by two tiles. All spans are searched, because a row with several
            // runs puts others between a run and the one above it.
            for (int k = 0; k < spans.count() && !joined; ++k) {
                platform::PixelRect& above = spans[k];
                if (above.left == span.left && above.right == span.right && above.bottom == span.top) {
                    above.bottom = span.bottom;
                    joined = true;
                }
            }
            if (!joined)
                spans.append(span);
        }
        platform::invalidateWindowRects(windowHandle, spans.data(), spans.count());
    }
    // Emptied even when there is no window to report to.
    tiles.setCount(0);
    sectorMap->dirtySectors.setCount(0);
    return nullptr;
}

// Works out, for each view drawSector will draw, which parts of the clip are not hidden by opaque
// views above it. View i has its pieces from i * kPiecesDrawn in visibleClips and their number in
// visibleCounts; a count of 0 means it is not drawn.
void CWindowRenderer::findVisibleClips(const CPtrArray& drawList, int32_t column, int32_t row, const CIntRect& clip,
                                       bool partial)
{
    const int32_t count = drawList.count();
    visibleClips.resize(static_cast<size_t>(count) * kPiecesDrawn);
    visibleCounts.assign(static_cast<size_t>(count), 0);
    int32_t firstDynamic = count;
    for (int32_t i = 0; i < count; ++i) {
        if (drawList.getAs<CView>(i)->isDynamic) {
            firstDynamic = i;
            break;
        }
    }
    // Walking down from the top: the opaque rectangles of the views above.
    constexpr size_t kCoverRoom = 128;
    CIntRect covers[kCoverRoom];
    size_t coverCount = 0;
    // In a partial pass drawSector skips the views below the first dynamic one, so they need no
    // clips.
    const int32_t lowest = partial ? firstDynamic : 0;
    for (int32_t i = count - 1; i >= lowest; --i) {
        // The static views below the first dynamic one are saved as the background. Covers from
        // higher up are forgotten here, or that background would have holes that show once a
        // dynamic view moves.
        if (i == firstDynamic - 1)
            coverCount = 0;
        CView* view = drawList.getAs<CView>(i);
        CIntRect* pieces = visibleClips.data() + size_t(i) * kPiecesDrawn;
        if (!hidesCoveredViews) {
            pieces[0] = clip;
            visibleCounts[size_t(i)] = 1;
            continue;
        }
        CIntRect bounds;
        // A view that paints nothing inside the clip keeps its count of 0 and covers nothing.
        if (!view->paintBoundsInTile(column, row, clip, bounds))
            continue;
        // An XOR mark changes the fourth byte, which no cover sets: such a view is always drawn.
        const int made = view->debugArea ? 0 : uncoveredPieces(bounds, covers, coverCount, pieces);
        // A view that nothing hides keeps the whole clip.
        if (view->debugArea || (made == 1 && pieces[0] == bounds)) {
            pieces[0] = clip;
            visibleCounts[size_t(i)] = 1;
        } else {
            visibleCounts[size_t(i)] = static_cast<uint8_t>(made);
            ++coveredViewCount;
        }
        // Added after the view's own pieces are found, so a view can't hide itself. When the room
        // is used up, further covers are left out, and more is drawn than needed.
        coverCount += size_t(std::max<int32_t>(
            0, view->opaqueRectsInTile(column, row, clip, covers + coverCount, int32_t(kCoverRoom - coverCount))));
    }
}

// Brings one tile up to date. The views below the first dynamic one are kept in background, so a
// change in a dynamic view needs only a copy of that background and the views from there up.
void CWindowRenderer::drawSector(int32_t index)
{
    CSectorMap::CSector* sector = sectorMap->sector(index);
    const int32_t columns = sectorMap->columns();
    const CRealRect& dirty = sector->dirty;
    CIntRect clip{0, 0, kTile, kTile};
    // Over a valid background only the dirty rectangle is drawn: from the background up when the
    // background itself is stale there (a static view below the dynamic ones changed), else the
    // dynamic views and what lies above them.
    bool partial = false;
    bool stale = false;
    if (sector->backgroundValid) {
        // Turns window coordinates into tile coordinates: tile 6 of a grid with 4 columns is
        // column 2, row 1, so two tile widths come off x and one tile height off y.
        const int32_t x0 = clampToInt32(std::floor(dirty.x)) - kTile * (index % columns);
        const int32_t y0 = clampToInt32(std::floor(dirty.y)) - kTile * (index / columns);
        const int32_t w = clampToInt32(std::floor(dirty.width)) + 1;
        const int32_t h = clampToInt32(std::floor(dirty.height)) + 1;
        clip = CIntRect{x0, y0, w, h};
        if (w != 0 && h != 0) {
            const int32_t left = std::clamp(x0, 0, kTile);
            const int32_t top = std::clamp(y0, 0, kTile);
            // The sum is taken in 64 bits because x0 and w may each be close to the 32-bit limit.
            const int32_t right = static_cast<int32_t>(std::clamp<int64_t>(int64_t(x0) + w, 0, kTile));
            const int32_t bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(y0) + h, 0, kTile));
            clip = CIntRect{left, top, right - left, bottom - top};
        }
        // Wipes what the dynamic views drew last time inside the clip; pixels outside it stay as
        // they are.
        sector->tile.copyRect(sector->background, clip);
        stale = sector->backgroundStale;
        partial = !stale;
    }
    findVisibleClips(sector->drawList, index % columns, index / columns, clip, partial);
    drawnPixelCount += int64_t(std::max(0, clip.width)) * std::max(0, clip.height);
    // Has to run before the first dynamic view is drawn, or that view would become part of the
    // background. The first time it copies the whole tile, later just the clip of a stale
    // background, and otherwise nothing.
    const auto keepBackground = [&] {
        if (!sector->backgroundValid) {
            sector->background.copyFrom(sector->tile);
            sector->backgroundValid = true;
        } else if (stale) {
            sector->background.copyRect(sector->tile, clip);
        }
        stale = false;
    };
    bool kept = false;
    for (int32_t i = 0; i < sector->drawList.count(); ++i) {
        CView* view = sector->drawList.getAs<CView>(i);
        if (view->isDynamic) {
            // From the first dynamic view on, the static views above it are drawn too, because the
            // saved background doesn't hold them.
            partial = false;
            if (!kept) {
                keepBackground();
                kept = true;
            }
        } else if (partial) {
            continue;
        }
        const CIntRect* pieces = visibleClips.data() + size_t(i) * kPiecesDrawn;
        if (drawnViews != nullptr && visibleCounts[size_t(i)] > 0)
            drawnViews->push_back(view);
        for (int k = 0; k < visibleCounts[size_t(i)]; ++k)
            view->renderTile(sector->tile, index, pieces[k]);
    }
    // Without a dynamic view the finished tile is itself the background.
    if (!kept)
        keepBackground();
    sector->backgroundStale = false;
    sector->dirty = CRealRect{};
    sector->drawList.setCount(0);
    // render reports this tile to the system at the end of the pass.
    sectorMap->tilesToInvalidate.append(index);
    ++drawnSectorCount;
}

CErrorTrace* CWindowRenderer::onPaint(CAttrMap& args)
{
    // While the tiles are being rebuilt nothing is copied.
    if (sectorMap == nullptr || sectorMap->isRebuilding())
        return nullptr;
    const CRealRect rect{argument(args, "x"), argument(args, "y"), argument(args, "width"), argument(args, "height")};
    int32_t c0, c1, r0, r1;
    sectorMap->getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t c = c0; c <= c1; ++c) {
        // Copies whole finished tiles, including those the rectangle only touches, and runs no
        // view code. The tile number is column plus row times columns, the same order drawSector
        // takes apart.
        for (int32_t r = r0; r <= r1; ++r)
            sectorMap->sector(c + r * sectorMap->columns())->tile.blitTo(paintDC, kTile * c, kTile * r);
    }
    return nullptr;
}

} // namespace qor
