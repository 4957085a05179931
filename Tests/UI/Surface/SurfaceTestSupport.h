// Test support for the control surface: an editor of the link fixture whose "ui" holds a root view
// of 300 x 200, a colour swatch and a surface made the way the description loader makes it, with
// layers whose UI parameters are bound to bridged parameters of the instance (one value per
// element, "cvt-real" from -100 to 100, so normalised 0.5 is the plain value 0).
#pragma once

#include "UI/Parameters/ParamsTestSupport.h"

#include "Core/CTimer.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceLayer.h"
#include "UI/View/CColorSwatch.h"
#include "UI/View/CView.h"

#include <string>
#include <vector>

namespace qor::test {

class SurfaceTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        CTimer::registerHandlers(&timerClass);
        CCreateFunction create = nullptr;
        CObjectClass* found = nullptr;
        if (!CObject::findCreator(CString("core:timer"), create, found))
            delete CObject::registerCreator(CString("core:timer"), &CTimer::create, &timerClass);
    }
    void TearDown() override
    {
        closeEditors();
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // An editor with bridges "b<param>" of the named parameters, a root view and the swatch
    // "ui.swatch" (colour 0 "CSSliderBar"). The bridges come first, as in the product's
    // description: they outlive the views bound to them.
    Editor& openSurfaceEditor(const std::vector<const char*>& params = {})
    {
        Editor& editor = openRecordingEditor();
        for (const char* name : params)
            bridge(editor, (std::string("b") + name).c_str(), name);
        rootView =
            make<CView>(editor.ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
        swatch = make<CColorSwatch>(editor.ui, "ui:color-swatch", "swatch", {});
        swatch->colors.findOrInsert(uint64_t(0))->value = CString("CSSliderBar");
        swatch->colors.findOrInsert(uint64_t(1))->value = CString("Custom2");
        return editor;
    }
    // A surface over the whole root view (more attributes may follow).
    CControlSurface* surface(const Attrs& attrs = {}, std::string* failure = nullptr)
    {
        Attrs all = {{"placement", "overlay"},
                     {"width", "full"},
                     {"height", "full"},
                     {"timer-tag", "core:timer"},
                     {"color-swatch", "ui.swatch"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return make<CControlSurface>(rootView, "ui:control-surface", "surface", all, failure);
    }
    CControlSurfaceLayer* layer(CControlSurface* s, const char* name, const Attrs& attrs = {})
    {
        Attrs all = {{"is-editable", "true"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return make<CControlSurfaceLayer>(s, "ui:control-surface-layer", name, all);
    }
    // A UI parameter of the layer bound to the bridge of that name.
    CUIParam* bound(CObject* owner, const char* role, const char* bridgeName)
    {
        std::string path = std::string("ui.") + bridgeName;
        return uiParam(owner, role, {{"bridge", path.c_str()}});
    }
    // The record of a layer of the surface.
    static CControlSurfaceRecord& rec(CControlSurface* s, int32_t layer) { return *s->layerAt(layer); }
    // The converted value 0 of elements 0 .. n - 1 of a UI parameter.
    static std::vector<double> values(CUIParam* p, int n)
    {
        std::vector<double> out;
        for (int i = 0; i < n; ++i)
            out.push_back(p->getConvertedValues(i).v[0]);
        return out;
    }
    // The plain value a normalised one stands for ("cvt-real", -100 to 100).
    static double norm(double plain) { return (plain + 100.0) / 200.0; }
    void layoutNow() { EXPECT_EQ(nullptr, rootView->updateArea()); }

    CView* rootView = nullptr;
    CColorSwatch* swatch = nullptr;
    CObjectClass timerClass;
};

} // namespace qor::test
