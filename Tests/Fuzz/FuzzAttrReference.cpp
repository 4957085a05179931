// Attribute references (CObject::setAttributeText): the input is lines "<object> <name>=<text>"
// (or "<name>=<text>" for the leaf), applied in order to a small tree:
//   top (title, color)  .mid (path)  .mid.leaf   and  top.win (message)
// Nesting, repeating and self-completing references must end in bounded time and memory, with
// the text stored or refused.
#include "FuzzTree.h"

#include <string>

namespace qor::fuzz {
namespace {

CString text(const std::string& bytes)
{
    return narrow(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void apply(CObject* root, CObject* leaf, const std::string& line)
{
    CObject* target = leaf;
    std::string statement = line;
    const size_t blank = line.find(' ');
    const size_t equals = line.find('=');
    if (blank != std::string::npos && blank < equals) {
        CObject* named = root->findObjectByPath(text(line.substr(0, blank)));
        if (named != nullptr) {
            target = named;
            statement = line.substr(blank + 1);
        }
    }
    const size_t split = statement.find('=');
    if (split == std::string::npos)
        return;
    const CString name = text(statement.substr(0, split));
    const CString value = text(statement.substr(split + 1));
    if (!succeeded(target->setAttributeText(name, value, true)))
        return;
    const CAttrValue* stored = target->attributes.findValue(name);
    if (stored != nullptr)
        check(stored->toString().length() <= value.length() + CObject::kMaxExpandedLength,
              "references never insert more than the bound");
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CObject* root = fuzz::makeRoot();
    CObject* top = fuzz::addPlain(root, CString("top"));
    CObject* mid = fuzz::addPlain(top, CString("mid"));
    CObject* leaf = fuzz::addPlain(mid, CString("leaf"));
    CObject* win = fuzz::addPlain(top, CString("win"));
    const struct {
        CObject* object;
        const char* name;
        const char* value;
    } attributes[] = {
        {top, "title", "Top"}, {top, "color", "red"}, {mid, "path", "top.win"}, {win, "message", "Hello"}};
    for (const auto& a : attributes)
        fuzz::check(fuzz::succeeded(a.object->setAttributeText(CString(a.name), CString(a.value), true)),
                    "the tree's attributes are set");

    const std::vector<std::string> lines = fuzz::lines(data, size);
    for (size_t i = 0; i < lines.size() && i < 64; ++i)
        fuzz::apply(root, leaf, lines[i]);
    CObject::destroyTree(root);
    return 0;
}
