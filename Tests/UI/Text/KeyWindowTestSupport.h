// The window stand-in of the text view tests that move the key focus.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "UI/View/CView.h"

namespace qor::test {

// Holds one key-focus view and answers "change-key-focus" and "focus-lost" by blurring the old
// view and focusing the new one.
class CKeyWindow : public CObject {
public:
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommandWithArgs("change-key-focus", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            CKeyWindow* window = static_cast<CKeyWindow*>(object);
            const CString path = args[CString("key-focus-view")].toString();
            return window->moveTo(path.isEmpty() ? nullptr : dynamic_cast<CView*>(window->findObjectByPath(path)),
                                  args[CString("is-tab")].getBool(false));
        });
        record->registerCommand("focus-lost", [](CObject* object) -> CErrorTrace* {
            return static_cast<CKeyWindow*>(object)->moveTo(nullptr, false);
        });
        record->registerCommand("update-window-bounds", [](CObject*) -> CErrorTrace* { return nullptr; });
    }
    CErrorTrace* moveTo(CView* view, bool isTab)
    {
        if (view == focus)
            return nullptr;
        if (focus != nullptr) {
            if (CErrorTrace* chain = focus->runEvent(CString("blur")))
                return chain;
        }
        focus = view;
        if (view == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("is-tab")].setInt(isTab ? 1 : 0);
        return view->runEvent(CString("focus"), args);
    }
    CView* focus = nullptr;
};

} // namespace qor::test
