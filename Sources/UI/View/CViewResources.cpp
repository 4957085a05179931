// CView's resource attributes: brush set, image set and range, base colour name, palette, the
// animated gradient and the dynamic palette's update.
#include "CView.h"

#include "CViewColorSlots.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"
#include "Other/CBrushSet.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <cmath>
#include <numbers>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CView";
// Distances from here up select no brush.
constexpr double kNoBrushDistance = 99999.0;
constexpr double kPhaseEpsilon = 2.220446049250313e-16;

CErrorTrace* passUpResource(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

} // namespace

void CView::selectBrush()
{
    // Cleared first so that no brush of a previous set stays selected when the new set is null or
    // has no brush near enough. Run this again whenever brushSet or lineWidth changes.
    selectedBrush = nullptr;
    if (brushSet == nullptr)
        return;
    const CBrush* nearest = brushSet->nearestBrush(lineWidth);
    if (nearest != nullptr && std::fabs(nearest->diameter - lineWidth) < kNoBrushDistance)
        selectedBrush = nearest;
}

// The object is looked up through the attribute's name, so the passed value is not needed.
CErrorTrace* CView::attrBrushSet(CAttrValue&)
{
    CBrushSetObject* object = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(object, CString("brush-set"), false))
        return passUpResource(chain, __LINE__, this);
    // No object found without an error means no brush set. The assignment must come before
    // selectBrush, which searches the new set.
    brushSet = object != nullptr ? object->brushSet : nullptr;
    selectBrush();
    invalidate();
    return nullptr;
}

CErrorTrace* CView::attrImageSet(CAttrValue&)
{
    CImageSetObject* object = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(object, CString("image-set"), false))
        return passUpResource(chain, __LINE__, this);
    imageSet = object != nullptr ? object->loadedImageSet() : nullptr;
    invalidate();
    return nullptr;
}

CErrorTrace* CView::attrImageSetRange(CAttrValue& value)
{
    // Stored before updateCompactSize so that the size is worked out with the new range; an error
    // there returns without a repaint.
    imageRangeName = value.toString();
    if (CErrorTrace* chain = updateCompactSize())
        return passUpResource(chain, __LINE__, this);
    invalidate();
    return nullptr;
}

CErrorTrace* CView::attrColor(CAttrValue& value)
{
    // Shared slots also colour other views, so a view that shares them leaves their base name
    // alone and reports success.
    if (sharesColorSlots || colorSlots == nullptr)
        return nullptr;
    colorSlots->setBaseName(value.toString());
    invalidate();
    return nullptr;
}

CErrorTrace* CView::attrPalette(CAttrValue&)
{
    if (CErrorTrace* chain = updatePalette())
        return passUpResource(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::updatePalette()
{
    // Only a root view without a parent sets the palette; for others the call succeeds and does
    // nothing.
    if (parentView != nullptr || !m_isRootView || colorSlots == nullptr)
        return nullptr;
    const CString& name = getAttr("palette");
    if (name.isEmpty())
        return nullptr;
    // The name "dark" becomes the path "pal.dark", searched from the shared object and not from
    // this view.
    CString path("pal.");
    path.append(name);
    CObject* shared = CObject::sharedObject();
    CPaletteObject* object =
        shared != nullptr ? dynamic_cast<CPaletteObject*>(shared->findObjectByPath(path)) : nullptr;
    if (object == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CView_updatePalette_NoObject Unable to find palette object '%1'."), name);
    CPalette* palette = object->loadedPalette();
    if (palette == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CView_updatePalette_NoPalette Unable to find palette in palette object "
                                   "'%1'."),
                           name);
    // The changed flag is raised only for a different palette; setting the same one again just
    // repaints.
    if (colorSlots->palette != palette) {
        colorSlots->palette = palette;
        colorSlots->changed = true;
    }
    invalidate();
    return nullptr;
}

CErrorTrace* CView::attrIsGradientAnimated(CAttrValue& value)
{
    const bool on = value.getBool(false);
    // A repeated value must not restart the clock or run through the children again.
    if (on == gradientAnimated)
        return nullptr;
    gradientAnimated = on;
    // Switching off does not stop listening here. The next onGradientTimer call puts the phase
    // back to 0 and ends it.
    if (on) {
        gradientStartTime = uiClock;
        if (CObject* window = rootView != nullptr ? findObjectByPath(rootView->getAttr("window")) : nullptr) {
            listenObject(window->fullName, CString("render"), CString("gradient-timer"));
            // The animation steps with the passes: a sleeping render timer must run again.
            if (auto* renderer = dynamic_cast<CWindowRenderer*>(window))
                renderer->requestRender();
        }
    }
    // Each child view goes through this same setter, which carries the flag down the whole tree;
    // children that are not views are skipped.
    for (int i = 0; i < children.count(); ++i) {
        if (dynamic_cast<CView*>(children.getAs<CObject>(i)) == nullptr)
            continue;
        if (CErrorTrace* chain =
                children.getAs<CObject>(i)->setAttrInt(CString("is-gradient-animated"), on ? 1 : 0, true))
            return passUpResource(chain, __LINE__, this);
    }
    return nullptr;
}

double CView::gradientPhaseAt(double elapsed)
{
    const double pi = std::numbers::pi;
    // Runs from 0 to 1 and back. It is 0 at elapsed 0, so the start does not jump, reaches 1 at pi
    // squared over 20 (about 0.49) and repeats after about 0.99.
    return 0.5 + 0.5 * std::sin(20.0 * elapsed / pi - pi / 2.0);
}

CErrorTrace* CView::onGradientTimer()
{
    if (colorSlots == nullptr)
        return nullptr;
    if (gradientAnimated) {
        const double phase = gradientPhaseAt(uiClock - gradientStartTime);
        if (std::fabs(colorSlots->gradientPhase - phase) > kPhaseEpsilon) {
            colorSlots->gradientPhase = phase;
            colorSlots->changed = true;
        }
    } else {
        // Last pass after switching off: the phase returns to its resting value, then the window's
        // render event is given up.
        if (std::fabs(colorSlots->gradientPhase) > kPhaseEpsilon) {
            colorSlots->gradientPhase = 0.0;
            colorSlots->changed = true;
        }
        if (CObject* window = rootView != nullptr ? findObjectByPath(rootView->getAttr("window")) : nullptr)
            unlistenObject(window->fullName, CString("render"));
    }
    invalidate();
    return nullptr;
}

CErrorTrace* CView::onDynamicPaletteUpdated()
{
    // Set without comparing, unlike updatePalette, since the palette pointer can stay the same
    // while its colours change.
    if (colorSlots != nullptr)
        colorSlots->changed = true;
    invalidate();
    return nullptr;
}

} // namespace qor
