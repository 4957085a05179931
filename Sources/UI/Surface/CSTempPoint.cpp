/*
 * Runs a sweep as a bracket around the surface's state. setUp reads the configuration once and has
 * to come first, since the other methods work through the surface pointer it stores. beginSweep
 * gathers the groups, adds a point for each, notes them in pointsByGroup and swaps the axis
 * titles. endSweep uses those notes to remove the points and put titles and layer back, so it
 * belongs after a beginSweep. A filled pointsByGroup is also what marks a sweep as running.
 */
#include "CSTempPoint.h"

#include "CControlSurfaceBase.h"

#include "Core/CErrorTrace.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"

#include <algorithm>

namespace qor {

namespace {

// Keeps the order of first appearance. A repeated group would make beginSweep add a second point
// whose reference overwrites the first in pointsByGroup, and endSweep would then miss the first.
void appendOnce(std::vector<int32_t>& list, int32_t group)
{
    if (std::find(list.begin(), list.end(), group) == list.end())
        list.push_back(group);
}

} // namespace

CErrorTrace* CSTempPoint::setUp(CControlSurfaceBase* owner)
{
    surface = owner;
    // Without the attribute the surface keeps no temporary filter (as made): every surface would
    // otherwise need an audio-group list.
    const CString& mode = surface->getAttr(CString("temp-point-filter-mode"));
    filterMode = mode.isEmpty() ? -1 : mode.trimmed().toInt(0);
    if (filterMode != -1) {
        audioGroups = nullptr;
        if (CErrorTrace* chain = surface->findObjectByAttr(audioGroups, CString("temp-point-audio-groups"), true))
            return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    }
    // The first layer with this name wins; without a match layer keeps the value it had, 0 in a
    // new object.
    const CString& name = surface->getAttr(CString("temp-point-layer-name"));
    for (size_t i = 0; i < surface->layers.size(); ++i) {
        if (surface->layers[i]->name == name) {
            layer = static_cast<int32_t>(i);
            break;
        }
    }
    return nullptr;
}

// Without an audio-group list the result stays empty: even the current layer's own group is not
// added, and beginSweep then places no points.
void CSTempPoint::collectGroups()
{
    groups.clear();
    if (audioGroups == nullptr)
        return;
    for (int i = 0; i < audioGroups->values.count(); ++i) {
        const CString& entry = audioGroups->values[i];
        // The scan runs to the end, so the last semicolon counts: in "Bass;x;3" it is at index 6,
        // the number is 3 and the group is 2.
        int semicolon = -1;
        for (int k = 0; k < entry.length(); ++k) {
            if (entry.charAt(k) == ';')
                semicolon = k;
        }
        if (semicolon < 0)
            continue;
        bool ok = false;
        const int number = entry.mid(semicolon + 1, entry.length() - semicolon - 1).toInt(0, &ok);
        appendOnce(groups, ok ? number - 1 : -1);
    }
    const CControlSurfaceRecord* current = surface->layerAt(surface->activeLayer);
    if (current != nullptr && current->paramCount != nullptr)
        appendOnce(groups, current->paramCount->group);
}

// The labels are looked up anew at each call, so no view pointer is held between the start and the
// end of a sweep.
CErrorTrace* CSTempPoint::findUnitLabels(CView*& x, CView*& y)
{
    x = nullptr;
    y = nullptr;
    if (CErrorTrace* chain = surface->findObjectByAttr(x, CString("label-units-x"), true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    if (CErrorTrace* chain = surface->findObjectByAttr(y, CString("label-units-y"), true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CSTempPoint::beginSweep(double x, double y)
{
    // The layer changes before the groups are collected, because collectGroups and getLayerGroup
    // below both work on activeLayer. endSweep restores the saved one.
    if (surface->simpleXYParamMode) {
        savedCurrentLayer = surface->activeLayer;
        surface->activeLayer = layer;
    }
    pointsByGroup.clear();
    sweepPoint = CPointRef();
    collectGroups();
    const int32_t own = surface->getLayerGroup(surface->activeLayer);
    if (surface->layerAt(surface->activeLayer) != nullptr) {
        // The other groups first: the own group's point is the one dragged.
        std::vector<int32_t> order;
        for (int32_t group : groups) {
            // With groups 0, 2, 1 and own group 2 the order becomes 0, 1, 2. An own group that is
            // not in the list is not added, and sweepPoint then stays invalid.
            if (group != own)
                order.push_back(group);
        }
        const bool hasOwn = std::find(groups.begin(), groups.end(), own) != groups.end();
        if (hasOwn)
            order.push_back(own);
        for (int32_t group : order) {
            if (CErrorTrace* chain = surface->addPoint(surface->activeLayer, x, y, true, group))
                return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
            // An add can succeed without yielding a point; such a group gets no entry and so
            // nothing to remove later.
            if (!CControlSurfaceBase::isValidPointRef(surface->lastAddedRef))
                continue;
            pointsByGroup[group] = surface->lastAddedRef;
            if (group != own)
                continue;
            sweepPoint = surface->lastAddedRef;
            // Only the own group's point is selected, replacing the former selection.
            surface->clearSelection(true);
            surface->selectPoint(sweepPoint, true);
        }
    }
    CView* labelX = nullptr;
    CView* labelY = nullptr;
    if (CErrorTrace* chain = findUnitLabels(labelX, labelY))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    // The titles have to be read before they are overwritten below. A second start without an
    // endSweep between would save "Hz" and "dB" as the titles to restore.
    savedTitleX = labelX->getAttr(CString("title"));
    savedTitleY = labelY->getAttr(CString("title"));
    if (CErrorTrace* chain = labelX->setAttributeText(CString("title"), CString("Hz"), true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    if (CErrorTrace* chain = labelY->setAttributeText(CString("title"), CString("dB"), true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CSTempPoint::endSweep()
{
    // Iterating over a copy keeps the loop independent of what removePoint sets off in the
    // surface. The member stays filled until the points are gone, so isSweeping remains true
    // during the removals.
    const std::map<int32_t, CPointRef> points = pointsByGroup;
    for (const auto& [group, ref] : points) {
        const CControlSurfaceRecord* record = surface->layerAt(ref.layer);
        if (record == nullptr)
            continue;
        // The bandwidth is read before removePoint, while the point still has its stored values.
        if (ref == sweepPoint && record->paramBW != nullptr) {
            // The next sweep starts with the bandwidth this one ended with.
            surface->tempPointBandwidth = record->paramBW->getStoredValues(ref.point, record->paramBW->group).v[0];
        }
        if (CErrorTrace* chain = surface->removePoint(ref, true, group))
            return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    }
    pointsByGroup.clear();
    sweepPoint = CPointRef();
    CView* labelX = nullptr;
    CView* labelY = nullptr;
    if (CErrorTrace* chain = findUnitLabels(labelX, labelY))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    if (CErrorTrace* chain = labelX->setAttributeText(CString("title"), savedTitleX, true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    if (CErrorTrace* chain = labelY->setAttributeText(CString("title"), savedTitleY, true))
        return appendError(chain, QOR_HERE, surface->fullName, g_emptyString);
    // -1 stands for no saved layer; setting it again after the restore keeps a later call from
    // restoring the same layer twice.
    if (surface->simpleXYParamMode && savedCurrentLayer != -1) {
        surface->activeLayer = savedCurrentLayer;
        savedCurrentLayer = -1;
    }
    return nullptr;
}

} // namespace qor
