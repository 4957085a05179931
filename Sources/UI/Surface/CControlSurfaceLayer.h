// CControlSurfaceLayer ("ui:control-surface-layer"): one layer of a control surface, a direct child
// of a CControlSurface. init registers the layer's record with the surface (addLayer); from then on
// the record is the surface's working copy and the layer forwards its attributes and the notices of
// its UI parameters to it.
//
// UI parameters: "ui:ui-param" children named "ui-param-count", "-xy", "-x", "-y", "-bw", "-dyn",
// "-filter-mode", "-prev-filter-mode", "-sel", "-reset" and "-freeform-drawing" fill the record's
// field of that role; other names are ignored.
//
// Initial points: "point-count" points (a real value rounds half away from zero; held to
// [0, CControlSurfaceBase::kMaxPointCount]), or, with "point-count" 0, one per "ui:cs-point" child
// ("color", "kind", "is-fixed-x", "is-fixed-y", "x", "y"). A balanced layer spreads them evenly
// along its free axis (one point sits in the middle). Rebuilding keeps the coordinates that are
// not fixed for the indices both lists share. "base-point-num", "color", "is-balanced",
// "is-fixed-x", "is-fixed-y" and "kind" rebuild when their value changes.
//
// Threading: the editor's thread only.
#pragma once

#include "CControlSurfaceStructs.h"

#include "Core/CObject.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"

#include <vector>

namespace qor {

class CControlSurface;

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record);
    // CObject's "release-child-bridged", then the nineteen attributes.
    static void registerHandlers(CObjectClass* record);

    // Needs a CControlSurface parent ("Unable to find object ..." / "Incompatible type of object
    // ..."); registers the layer and reads "filter-mode-value-list".
    [[nodiscard]] CErrorTrace* init() override;
    // Rebuilds the points with the children present.
    [[nodiscard]] CErrorTrace* initChilds() override;

    [[nodiscard]] virtual CErrorTrace* attrBasePointNum(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrColor(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrColorSwatch(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrFreeformDrawingDistanceThreshold(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrFreeformDrawingPointCount(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsBalanced(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsDragSegments(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsEditable(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsFixedX(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsFixedY(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsSorted(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsVertical(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsHidden(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrLinkedLayer(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrKind(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMinDistance(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMinMaxX(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMinMaxY(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMinMaxYAlt(CAttrValue& value);

    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // A count change sets "point-count" and rebuilds; every change then goes to the surface.
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // Builds the point list from "point-count" or the "ui:cs-point" children and installs it.
    [[nodiscard]] CErrorTrace* rebuildPoints();

    CControlSurfacePoint pointTemplate;
    CControlSurface* surface = nullptr; // the parent
    bool balanced = false;
    bool vertical = false;
    int32_t layerIndex = -1;
    CUIParam* countParam = nullptr; // child

protected:
    CControlSurfaceLayer() = default;

private:
    // The surface's record of this layer; null before init registered it.
    CControlSurfaceRecord* record() const;
    // Installs the new points in the record, keeping the coordinates that are not fixed.
    void setLayerPoints(const std::vector<CControlSurfacePoint>& made);
    // Stores a rebuilding setting and rebuilds when it changed.
    template <class T>
    [[nodiscard]] CErrorTrace* rebuildOn(T& field, T value);
    [[nodiscard]] CErrorTrace* setRange(CAttrValue& value, const char* name, CMinMax* CControlSurfaceRecord::*field,
                                        bool listen);
};

} // namespace qor
