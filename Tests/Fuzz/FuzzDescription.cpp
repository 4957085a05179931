// Compiled object descriptions (CObject::loadFromResource) read by the product after start-up,
// with its factory table, so every class a description may name is made and gets the input's
// attributes. A description that loads has every template it holds instantiated (the reader
// checks a template's body only then).
#include "FuzzProduct.h"

#include "Core/CApplication.h"
#include "Core/CMapTypes.h"
#include "Core/CResourceDirectory.h"

#include <vector>

namespace qor::fuzz {
namespace {

constexpr int kMaxInstances = 16;
const char kInputName[] = "FuzzInput.xml";

// Where a template can be instantiated: its parent and its name.
struct TemplateSite {
    CObject* parent;
    CString name;
};

void collectTemplates(CObject* object, std::vector<TemplateSite>& sites)
{
    for (auto it = object->templates.begin(); it.node() != nullptr && sites.size() < kMaxInstances; ++it)
        sites.push_back(TemplateSite{object, it->key});
    for (int i = 0; i < object->children.count() && sites.size() < kMaxInstances; ++i)
        collectTemplates(object->children.getAs<CObject>(i), sites);
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qor::fuzz::startProduct();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    registerResource(CString(fuzz::kInputName), data, static_cast<int32_t>(size));
    CObject* root = nullptr;
    if (fuzz::succeeded(CApplication::initRootObject(root, CString(fuzz::kInputName)))) {
        std::vector<fuzz::TemplateSite> sites;
        fuzz::collectTemplates(root, sites);
        for (const fuzz::TemplateSite& site : sites) {
            CObject* made = nullptr;
            fuzz::succeeded(site.parent->createChild(made, site.name, CString("made"), true, nullptr, nullptr));
        }
        CObject::destroyTree(root);
    }
    registerResource(CString(fuzz::kInputName), nullptr, 0);
    return 0;
}
