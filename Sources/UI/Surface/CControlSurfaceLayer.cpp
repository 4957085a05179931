/*
 * Ties one layer object to its record on the control surface: init finds the surface and adds the
 * record, and the attribute setters, point descriptions and parameter bindings then write to it
 * through record(). Attributes that shape the points go through rebuildOn, which has rebuildPoints
 * make a new list and setLayerPoints merge it with the positions already there. Because init comes
 * before initChilds, the first full build finds both the record and the child objects. Parameter
 * events are handed on to the surface with the layer's index, a change of the count parameter
 * after the points have been rebuilt.
 */
#include "CControlSurfaceLayer.h"

#include "CControlSurface.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"
#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CColorSwatch.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceLayer";

// An attribute's text is "present" when it is not empty.
bool hasValue(const CObject* object, const char* name)
{
    return !object->getAttr(CString(name)).isEmpty();
}

// Empty or unknown text keeps the previous kind, so a point description without a kind inherits
// the template's and a misspelt attribute changes nothing.
int32_t kindOf(const CString& text, int32_t previous)
{
    if (text == "anchor")
        return 3;
    if (text == "point")
        return 0;
    return previous;
}

} // namespace

CObject* CControlSurfaceLayer::create(CObjectClass* record)
{
    // commandMap points into the class record instead of holding a copy, so the record has to
    // outlive the object.
    auto* object = new CControlSurfaceLayer();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CControlSurfaceLayer::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
#define QOR_LAYER_ATTR(name, operation)                                                                                \
    record->registerAttribute(name, QOR_ATTR_SETTER(CControlSurfaceLayer, operation, kSourcePath))
    QOR_LAYER_ATTR("base-point-num", attrBasePointNum);
    QOR_LAYER_ATTR("color", attrColor);
    QOR_LAYER_ATTR("color-swatch", attrColorSwatch);
    QOR_LAYER_ATTR("freeform-drawing-distance-threshold", attrFreeformDrawingDistanceThreshold);
    QOR_LAYER_ATTR("freeform-drawing-point-count", attrFreeformDrawingPointCount);
    QOR_LAYER_ATTR("is-balanced", attrIsBalanced);
    QOR_LAYER_ATTR("is-drag-segments", attrIsDragSegments);
    QOR_LAYER_ATTR("is-editable", attrIsEditable);
    QOR_LAYER_ATTR("is-fixed-x", attrIsFixedX);
    QOR_LAYER_ATTR("is-fixed-y", attrIsFixedY);
    QOR_LAYER_ATTR("is-sorted", attrIsSorted);
    QOR_LAYER_ATTR("is-vertical", attrIsVertical);
    QOR_LAYER_ATTR("is-hidden", attrIsHidden);
    QOR_LAYER_ATTR("linked-layer", attrLinkedLayer);
    QOR_LAYER_ATTR("kind", attrKind);
    QOR_LAYER_ATTR("min-distance", attrMinDistance);
    QOR_LAYER_ATTR("min-max-x", attrMinMaxX);
    QOR_LAYER_ATTR("min-max-y", attrMinMaxY);
    QOR_LAYER_ATTR("min-max-y-alt", attrMinMaxYAlt);
#undef QOR_LAYER_ATTR
}

// The record is looked up by index on each call and no pointer to it is kept here. It is null
// while there is no surface, which the attribute setters test for.
CControlSurfaceRecord* CControlSurfaceLayer::record() const
{
    return surface != nullptr ? surface->layerAt(layerIndex) : nullptr;
}

CErrorTrace* CControlSurfaceLayer::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    CControlSurface* found = nullptr;
    if (CErrorTrace* chain = findObjectChecked(found, CString("^")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // The surface must be set first and the index second, because record() below needs both.
    surface = found;
    layerIndex = surface->addLayer(getAttr(CString("name")));
    const CString& list = getAttr(CString("filter-mode-value-list"));
    // The layer resolves the path itself, since the surface does the later lookup in
    // filterTypeList. An empty path stays empty, which the surface reads as "no filter-type
    // popup".
    record()->filterModeValueList = list.isEmpty() ? CString() : resolvePath(list);
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::initChilds()
{
    // The base goes first, as rebuildPoints then reads the child objects for their point
    // descriptions.
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = rebuildPoints())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// --- points ------------------------------------------------------------------------------------------

CErrorTrace* CControlSurfaceLayer::rebuildPoints()
{
    // Without a surface there is no record to fill. A template attribute set that early just stays
    // in its field, and the build from initChilds picks it up.
    if (surface == nullptr || layerIndex < 0)
        return nullptr;
    // A usable "point-count" takes precedence over described points. It is rounded and limited to
    // 0 to kMaxPointCount: 7.5 asks for 8 points, while -3 or a value that is not finite gives 0
    // and so falls back to the children.
    const double asked = getAttrDouble(CString("point-count"));
    int32_t n = std::isfinite(asked)
                    ? static_cast<int32_t>(std::clamp(roundHalfAway(asked), 0.0,
                                                      static_cast<double>(CControlSurfaceBase::kMaxPointCount)))
                    : 0;
    const bool fromCount = n != 0;
    std::vector<CObject*> described;
    if (!fromCount) {
        // Children with other tags are passed over, and descriptions beyond kMaxPointCount are
        // ignored.
        for (int i = 0; i < children.count(); ++i) {
            auto* child = children.getAs<CObject>(i);
            if (child->tag == "ui:cs-point" &&
                static_cast<int32_t>(described.size()) < CControlSurfaceBase::kMaxPointCount)
                described.push_back(child);
        }
        n = static_cast<int32_t>(described.size());
    }
    // Even spacing over 0 to 1 with both ends used: five points get 0, 0.25, 0.5, 0.75 and 1. A
    // single point sits at 0.5, and the test for n < 2 also keeps n - 1 from being a zero divisor.
    const double start = n < 2 ? 0.5 : 0.0;
    const double step = n < 2 ? 0.0 : 1.0 / static_cast<double>(n - 1);
    std::vector<CControlSurfacePoint> made;
    double spread = start;
    for (int32_t i = 0; i < n; ++i, spread += step) {
        CControlSurfacePoint p;
        p.bandwidth = 0.0;
        p.isEnabled = true;
        // A balanced layer spreads its points along x when vertical and along y otherwise; the
        // other coordinate, and both in an unbalanced layer, start at 0.
        const double spreadX = vertical && balanced ? spread : 0.0;
        const double spreadY = balanced && !vertical ? spread : 0.0;
        if (fromCount) {
            p.labelBase = pointTemplate.labelBase;
            p.colorIndex = pointTemplate.colorIndex;
            p.kind = pointTemplate.kind;
            p.fixedX = pointTemplate.fixedX;
            p.fixedY = pointTemplate.fixedY;
            p.x = spreadX;
            p.y = spreadY;
        } else {
            const CObject* child = described[static_cast<size_t>(i)];
            // labelBase is a character code, as attrBasePointNum stores it, and 49 is the code of
            // "1". Described points use this value instead of the template's.
            p.labelBase = 49;
            p.colorIndex = child->getAttrInt(CString("color"));
            // -1 means that the point has no colour of its own.
            if (p.colorIndex == -1)
                p.colorIndex = pointTemplate.colorIndex;
            // The presence test separates a missing attribute from an explicit false, so a
            // description can free an axis that the template fixes.
            p.fixedX = hasValue(child, "is-fixed-x") ? child->getAttrBool(CString("is-fixed-x")) : pointTemplate.fixedX;
            p.fixedY = hasValue(child, "is-fixed-y") ? child->getAttrBool(CString("is-fixed-y")) : pointTemplate.fixedY;
            p.kind = kindOf(child->getAttr(CString("kind")), pointTemplate.kind);
            p.x = hasValue(child, "x") ? child->getAttrDouble(CString("x")) : spreadX;
            p.y = hasValue(child, "y") ? child->getAttrDouble(CString("y")) : spreadY;
        }
        made.push_back(p);
    }
    CControlSurfaceRecord* r = record();
    r->pointTemplate = pointTemplate;
    // The surface's count is set before the points are replaced, so setLayerPoints merges with the
    // list as this call leaves it.
    if (CErrorTrace* chain = surface->setPointCount(layerIndex, n))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    setLayerPoints(made);
    return nullptr;
}

void CControlSurfaceLayer::setLayerPoints(const std::vector<CControlSurfacePoint>& made)
{
    CControlSurfaceRecord* r = record();
    // This has to be a copy, because the next line overwrites the list whose positions are still
    // needed.
    const std::vector<CControlSurfacePoint> old = r->points;
    r->points = made;
    const size_t common = std::min(old.size(), made.size());
    // On a free axis an existing point stays where it was; a fixed axis takes the newly built
    // position. Going from 3 points to 5, the first three keep their free coordinates and the last
    // two start where rebuildPoints put them.
    for (size_t i = 0; i < common; ++i) {
        if (!r->points[i].fixedX)
            r->points[i].x = old[i].x;
        if (!r->points[i].fixedY)
            r->points[i].y = old[i].y;
    }
    // Drag and hover references may name points that are no longer there, so both are dropped. The
    // current point is selected again further down if it still exists.
    surface->draggedRefs.clear();
    surface->hoverRef = CPointRef();
    surface->graphPointRefreshPending = true;
    surface->invalidate();
    if (surface->getPoint(surface->currentRef) != nullptr)
        surface->addToSelection(surface->currentRef);
    surface->reloadLayer(layerIndex);
}

// An unchanged value returns early and spares a full rebuild. The field is written before
// rebuildPoints runs because that reads it, and it keeps the new value even if the rebuild fails.
template <class T>
CErrorTrace* CControlSurfaceLayer::rebuildOn(T& field, T value)
{
    if (field == value)
        return nullptr;
    field = value;
    if (CErrorTrace* chain = rebuildPoints())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// --- attributes --------------------------------------------------------------------------------------

CErrorTrace* CControlSurfaceLayer::attrBasePointNum(CAttrValue& value)
{
    // The first character counts, as its code: "A1" stores 65. Empty text leaves the present label
    // base alone.
    const CString& text = value.toString();
    if (text.isEmpty())
        return nullptr;
    return rebuildOn(pointTemplate.labelBase, static_cast<int32_t>(text.charAt(0)));
}

CErrorTrace* CControlSurfaceLayer::attrColor(CAttrValue& value)
{
    return rebuildOn(pointTemplate.colorIndex, value.getInt(0));
}

CErrorTrace* CControlSurfaceLayer::attrColorSwatch(CAttrValue&)
{
    // The object is looked up through the attribute's name, so the value passed in is not used.
    CColorSwatch* swatch = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(swatch, CString("color-swatch"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    CControlSurfaceRecord* r = record();
    if (r == nullptr || r->colorSwatch == swatch)
        return nullptr;
    r->colorSwatch = swatch;
    surface->invalidate();
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttrValue& value)
{
    // Read when setFreeformDrawing next switches the layer back to control points; points already
    // there are not thinned by a change here. With 0 no point is removed, since the distance must
    // be below the threshold.
    if (CControlSurfaceRecord* r = record())
        r->freeformDistanceThreshold = value.getDouble(0.0);
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttrValue& value)
{
    // A count below 2, including the default 0, makes setFreeformDrawing refuse to switch on.
    if (CControlSurfaceRecord* r = record())
        r->freeformPointCount = value.getInt(0);
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrIsBalanced(CAttrValue& value)
{
    // Existing points keep their free coordinates in the rebuild, so a change shows on fixed axes
    // and on added points.
    return rebuildOn(balanced, value.getBool(false));
}

CErrorTrace* CControlSurfaceLayer::attrIsDragSegments(CAttrValue& value)
{
    CControlSurfaceRecord* r = record();
    const bool on = value.getBool(false);
    if (r != nullptr && r->dragSegments != on) {
        r->dragSegments = on;
        surface->invalidate();
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrIsEditable(CAttrValue& value)
{
    CControlSurfaceRecord* r = record();
    const bool on = value.getBool(false);
    if (r != nullptr && r->editable != on) {
        r->editable = on;
        surface->invalidate();
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrIsFixedX(CAttrValue& value)
{
    return rebuildOn(pointTemplate.fixedX, value.getBool(false));
}

CErrorTrace* CControlSurfaceLayer::attrIsFixedY(CAttrValue& value)
{
    return rebuildOn(pointTemplate.fixedY, value.getBool(false));
}

CErrorTrace* CControlSurfaceLayer::attrIsSorted(CAttrValue& value)
{
    CControlSurfaceRecord* r = record();
    const bool on = value.getBool(false);
    if (r == nullptr || r->sorted == on)
        return nullptr;
    // The flag is set before the call so that sortLayer sees the new state; the call is made for
    // either direction of the change.
    r->sorted = on;
    surface->sortLayer(layerIndex);
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrIsVertical(CAttrValue& value)
{
    // The layer's own field is set even without a record, since rebuildPoints takes the spread
    // axis from it. No rebuild follows: the points keep their coordinates, and a sorted layer is
    // put in order again for its new axis.
    vertical = value.getBool(false);
    CControlSurfaceRecord* r = record();
    if (r == nullptr || r->vertical == vertical)
        return nullptr;
    r->vertical = vertical;
    if (r->sorted)
        surface->sortLayer(layerIndex);
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrIsHidden(CAttrValue& value)
{
    CControlSurfaceRecord* r = record();
    // The attribute says hidden while the record stores visible, hence the inversion.
    const bool visible = !value.getBool(false);
    if (r != nullptr && r->visible != visible) {
        r->visible = visible;
        surface->invalidate();
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrLinkedLayer(CAttrValue& value)
{
    if (CControlSurfaceRecord* r = record())
        r->linkedLayer = value.toString();
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrKind(CAttrValue& value)
{
    return rebuildOn(pointTemplate.kind, kindOf(value.toString(), pointTemplate.kind));
}

CErrorTrace* CControlSurfaceLayer::attrMinDistance(CAttrValue& value)
{
    if (CControlSurfaceRecord* r = record())
        r->minDistance = value.getDouble(-1.0);
    return nullptr;
}

// The member pointer picks which range of the record is replaced, and the object comes from the
// attribute called name. A failed lookup returns before anything changes, so the old range stays
// in place and listened to.
CErrorTrace* CControlSurfaceLayer::setRange(CAttrValue&, const char* name, CMinMax* CControlSurfaceRecord::*field,
                                            bool listen)
{
    CMinMax* range = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(range, CString(name), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    CControlSurfaceRecord* r = record();
    if (r == nullptr)
        return nullptr;
    CMinMax* old = r->*field;
    // The old range is unlistened first; otherwise its updates would still run the surface's
    // "min-max-update" command after the record has let go of it. A null range just clears the
    // field.
    if (listen && old != nullptr)
        surface->unlistenObject(old->fullName, CString("min-max-update"));
    r->*field = range;
    if (listen && range != nullptr)
        surface->listenObject(range->fullName, CString("min-max-update"), CString("min-max-update"));
    return nullptr;
}

CErrorTrace* CControlSurfaceLayer::attrMinMaxX(CAttrValue& value)
{
    return setRange(value, "min-max-x", &CControlSurfaceRecord::minMaxX, true);
}

CErrorTrace* CControlSurfaceLayer::attrMinMaxY(CAttrValue& value)
{
    return setRange(value, "min-max-y", &CControlSurfaceRecord::minMaxY, true);
}

CErrorTrace* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue& value)
{
    // This range is not listened to, so its updates do not run the surface's command.
    return setRange(value, "min-max-y-alt", &CControlSurfaceRecord::minMaxYAlt, false);
}

// --- UI parameters -----------------------------------------------------------------------------------

void CControlSurfaceLayer::onRegisterUIParam(CUIParam* param)
{
    CControlSurfaceRecord* r = record();
    if (r == nullptr)
        return;
    const CString& name = param->getAttr(CString("name"));
    // Maps a parameter's "name" to the record field that holds it. A name outside the table is
    // ignored, and a second parameter with the same name replaces the first.
    const struct {
        const char* name;
        CUIParam* CControlSurfaceRecord::*field;
    } roles[] = {{"ui-param-count", &CControlSurfaceRecord::paramCount},
                 {"ui-param-xy", &CControlSurfaceRecord::paramXY},
                 {"ui-param-x", &CControlSurfaceRecord::paramX},
                 {"ui-param-y", &CControlSurfaceRecord::paramY},
                 {"ui-param-bw", &CControlSurfaceRecord::paramBW},
                 {"ui-param-dyn", &CControlSurfaceRecord::paramDyn},
                 {"ui-param-filter-mode", &CControlSurfaceRecord::paramFilterMode},
                 {"ui-param-prev-filter-mode", &CControlSurfaceRecord::paramPrevFilterMode},
                 {"ui-param-sel", &CControlSurfaceRecord::paramSel},
                 {"ui-param-reset", &CControlSurfaceRecord::paramReset},
                 {"ui-param-freeform-drawing", &CControlSurfaceRecord::paramFreeformDrawing}};
    for (const auto& role : roles) {
        if (name != role.name)
            continue;
        r->*role.field = param;
        // The layer keeps the count parameter as well, so that onUIParamChange can recognise it.
        if (role.field == &CControlSurfaceRecord::paramCount)
            countParam = param;
        return;
    }
}

void CControlSurfaceLayer::onUIParamActivated(CUIParam*)
{
    // The surface is given the layer, not the parameter, and checks the layer as a whole.
    if (surface != nullptr)
        surface->checkLayerParams(layerIndex);
}

void CControlSurfaceLayer::onUIParamDeactivated(CUIParam*)
{
    if (surface != nullptr)
        surface->markLayerInactive(layerIndex);
}

CErrorTrace* CControlSurfaceLayer::onUIParamChange(CUIParam* param, int32_t first, int32_t count)
{
    if (surface == nullptr || record() == nullptr)
        return nullptr;
    // A new count has to reach "point-count" before rebuildPoints, which reads its number from
    // there. A stored 5 gives five points; 0 or a value that is not finite falls back to the
    // described children. A read-only layer leaves the attribute alone and rebuilds from what it
    // holds.
    if (param == countParam && countParam != nullptr) {
        const double stored = param->getStoredValues(0, -1).v[0];
        if (!readOnly) {
            if (CErrorTrace* chain = setAttrDouble(CString("point-count"), std::isfinite(stored) ? stored : 0.0, true))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        if (CErrorTrace* chain = rebuildPoints())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    // Forwarded last, also for the count parameter, so the surface handles the change with the
    // rebuilt points in place.
    if (CErrorTrace* chain = surface->onLayerParamChange(layerIndex, param, first, count))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
