// Child names and object paths (CObject::addChild, findChild, findObjectByPath, resolvePath): the
// input is lines, each one step on a tree, from the current object (at first the root):
//   +name   add a plain child asked for under name     >name   go to the child that name names
//   <       go to the parent                           -name   destroy the child that name names
//   =text   set the current object's "name" attribute  ?path   look the path up from here
// Every child must be found again by the name it was given among its siblings.
#include "FuzzTree.h"

#include <map>
#include <string>

namespace qor::fuzz {
namespace {

constexpr int kMaxSteps = 256;

CString text(const std::string& bytes, size_t from)
{
    return narrow(reinterpret_cast<const uint8_t*>(bytes.data()) + from, bytes.size() - from);
}

// The name each child was given when it was made; an object whose "name" attribute was set
// afterwards is left out (its slot among its siblings keeps the old name).
using GivenNames = std::map<const CObject*, CString>;

// Each child is found by the name it was given, however its siblings are numbered.
void checkSiblings(const CObject* parent, const GivenNames& given)
{
    for (int i = 0; i < parent->children.count(); ++i) {
        const CObject* child = parent->children.getAs<CObject>(i);
        const auto entry = given.find(child);
        if (entry != given.end())
            check(parent->findChild(entry->second) == child, "a child is found by the name it was given");
    }
}

CObject* step(CObject* root, CObject* current, const std::string& line, GivenNames& given)
{
    if (line.empty())
        return current;
    const CString argument = text(line, 1);
    switch (line[0]) {
    case '+': {
        CObject* child = addPlain(current, argument);
        if (child == nullptr)
            return current;
        given[child] = child->getAttr(CString("name"));
        checkSiblings(current, given);
        return current;
    }
    case '>': {
        CObject* child = current->findChild(argument);
        return child != nullptr ? child : current;
    }
    case '<':
        return current->parent != nullptr ? current->parent : current;
    case '-': {
        CObject* child = current->findChild(argument);
        if (child != nullptr)
            CObject::destroyTree(child);
        return current;
    }
    case '=':
        given.erase(current);
        succeeded(current->setAttributeText(CString("name"), argument, true));
        return current;
    case '?': {
        CObject* found = current->findObjectByPath(argument);
        const CString resolved = current->resolvePath(argument);
        if (found != nullptr)
            check(found->root == root || found->root == CObject::sharedObject(),
                  "a path names an object of this tree or of the shared tree");
        current->isDescendantOf(resolved);
        return current;
    }
    default:
        return current;
    }
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CObject* root = fuzz::makeRoot();
    CObject* current = root;
    fuzz::GivenNames given;
    const std::vector<std::string> lines = fuzz::lines(data, size);
    for (size_t i = 0; i < lines.size() && i < fuzz::kMaxSteps; ++i)
        current = fuzz::step(root, current, lines[i], given);
    CObject::destroyTree(root);
    return 0;
}
