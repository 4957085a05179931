// Placement attributes of views (CView setters, the border syntax of CView::parseBorder) and the
// layout pass over what they set. The input is lines "<view> <name>=<text>" applied in order to a
// small window: a root view "main" of 200 x 100 with the views "a" (scrollable) and "a.b", "c".
// Every text must be applied or refused with an error chain; the border parser's sides must stay
// finite; the layout pass must end.
#include "FuzzTree.h"

#include "UI/View/CView.h"
#include "UI/Layout/CViewArea.h"

#include <cmath>
#include <string>

namespace qor::fuzz {
namespace {

CString text(const std::string& bytes)
{
    return narrow(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

CObjectClass& viewClass()
{
    static CObjectClass* record = [] {
        auto* made = new CObjectClass();
        CView::registerHandlers(made);
        check(succeeded(CObject::registerCreator(CString("ui:view"), CView::create, made)), "views register");
        return made;
    }();
    return *record;
}

CView* addView(CObject* parent, const char* name, const char* attributes[][2], int count)
{
    CAttrMap args;
    for (int i = 0; i < count; ++i)
        args.findOrInsert(CString(attributes[i][0]))->value.setFromText(attributes[i][1]);
    CView* made = nullptr;
    check(succeeded(parent->createChild(made, CString("ui:view"), CString(name), false, nullptr, &args)),
          "the window's views start");
    return made;
}

void apply(CView* main, const std::string& line)
{
    const size_t blank = line.find(' ');
    const size_t equals = line.find('=');
    if (blank == std::string::npos || equals == std::string::npos || equals < blank)
        return;
    CView* target = dynamic_cast<CView*>(main->findObjectByPath(text("." + line.substr(0, blank))));
    if (target == nullptr)
        target = main;
    const CString value = text(line.substr(equals + 1));
    succeeded(target->setAttributeText(text(line.substr(blank + 1, equals - blank - 1)), value, true));
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    target->parseBorder(value, left, top, right, bottom, true, true);
    check(std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom),
          "border sides are finite");
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CObject* root = fuzz::makeRoot();
    fuzz::viewClass();
    const char* mainAttrs[][2] = {{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}};
    CView* main = fuzz::addView(root, "main", mainAttrs, 3);
    const char* scrolling[][2] = {{"is-scrollable", "true"}, {"placement", "top"}, {"height", "40"}};
    const char* plain[][2] = {{"placement", "inline"}, {"width", "20"}, {"height", "10"}};
    CView* a = fuzz::addView(main, "a", scrolling, 3);
    fuzz::addView(a, "b", plain, 3);
    fuzz::addView(main, "c", plain, 3);
    const std::vector<std::string> lines = fuzz::lines(data, size);
    for (size_t i = 0; i < lines.size() && i < 64; ++i) {
        fuzz::apply(main, lines[i]);
        fuzz::succeeded(main->updateArea());
    }
    CObject::destroyTree(root);
    return 0;
}
