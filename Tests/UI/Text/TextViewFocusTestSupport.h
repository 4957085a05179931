// For the text view tests that move the key focus: a window stand-in, text views made at run time
// from a list of attributes, and key presses.
#pragma once

#include "TextViewTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace qor::test {

using AttrList = std::vector<std::pair<const char*, const char*>>;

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

// A text view made under parent at run time with the attributes given (the later of two equal
// names wins), as a description would make it; errors receives the creation's chain.
inline CTextView* makeTextView(CObject* parent, const char* name, const AttrList& attrs,
                               std::vector<std::string>& errors)
{
    CAttrMap args;
    for (const auto& [key, value] : attrs)
        args.findOrInsert(CString(key))->value.setFromText(value);
    CObject* made = nullptr;
    errors = chainText(parent->createChild(made, CString("ui:textview"), CString(name), false, nullptr, &args));
    return dynamic_cast<CTextView*>(made);
}

// One "key-press" with a key code (a character or an editing code) to a view.
inline std::vector<std::string> pressKey(CTextView* view, int32_t code, bool shift = false)
{
    CAttrMap args;
    args[CString("keycode")].setInt(code);
    args[CString("is-shift")].setInt(shift ? 1 : 0);
    return chainText(view->runEvent(CString("key-press"), args));
}

} // namespace qor::test
