/*
 * Turns names and paths into objects and full names. walkPath reads a path character by character
 * from the start that startOfWalk picks, and leaves the last name for its caller. findObjectByPath
 * then looks that name up and returns the child or null, while resolvePath returns a full name
 * even when the object is missing, which reportLookupFailure puts into its messages. Steps down
 * the tree go through findChild, which has CChildSelector read the part of a name after '#'.
 * Nothing here changes the tree.
 */
#include "CObjectPath.h"

#include "CObject.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";
const char kSharedPrefix[] = "shared::";
constexpr int kSharedPrefixLength = 8;

int32_t integerOrZero(const CString& text)
{
    return text.toInt(0, nullptr);
}

bool hasSharedPrefix(const CString& path)
{
    if (path.length() < kSharedPrefixLength)
        return false;
    for (int i = 0; i < kSharedPrefixLength; ++i) {
        if (path.charAt(i) != static_cast<unsigned char>(kSharedPrefix[i]))
            return false;
    }
    return true;
}

// Where a path walk starts: the object and the first position to read; null object when the path
// names nothing at all.
struct WalkStart {
    const CObject* object = nullptr;
    int position = 0;
};

// A path that opens with '.' or '^' starts at the asker, with position left at 0 so that walkPath
// reads the sign itself; "shared::" starts at the shared object, behind the prefix; other paths
// start at the root. An empty path, or a missing shared object, gives a null object.
WalkStart startOfWalk(const CObject* asker, const CString& path)
{
    WalkStart start;
    if (path.isEmpty())
        return start;
    const unsigned first = path.charAt(0);
    if (first == '.' || first == '^') {
        start.object = asker;
        return start;
    }
    if (hasSharedPrefix(path)) {
        start.object = CObject::sharedObject();
        start.position = kSharedPrefixLength;
        return start;
    }
    start.object = asker->root != nullptr ? asker->root : asker;
    return start;
}

const CObject* treeRoot(const CObject* asker)
{
    return asker->root != nullptr ? asker->root : asker;
}

CString joinName(const CString& fullName, const CString& rest)
{
    CString out(fullName);
    out.appendChar('.');
    out.append(rest);
    return out;
}

} // namespace

// Valid are names without '#' and names with nothing but decimal digits after the first '#',
// within int32_t: "x#12" passes, "x#", "x#+1" and "x#1#2" do not. addChild relies on this, since
// CChildSelector reads '+' and '-' there as a position, not a number.
bool CChildName::isValid(const CString& name)
{
    const int hash = name.find('#', 0);
    if (hash < 0)
        return true;
    if (hash + 1 == name.length())
        return false;
    int64_t number = 0;
    for (int i = hash + 1; i < name.length(); ++i) {
        const unsigned c = name.charAt(i);
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
        if (number > INT32_MAX)
            return false;
    }
    return true;
}

CChildName CChildName::split(const CString& name)
{
    CChildName result;
    const int hash = name.find('#', 0);
    if (hash < 0) {
        result.base = name;
        return result;
    }
    result.base = name.mid(0, hash);
    result.number = integerOrZero(name.mid(hash + 1, -1));
    return result;
}

CString CChildName::compose() const
{
    if (number == 0)
        return base;
    CString out(base);
    out.appendChar('#');
    out.append(CString::fromInt(number, 0, 10));
    return out;
}

CChildSelector CChildSelector::parse(const CString& name)
{
    CChildSelector result;
    const int hash = name.find('#', 0);
    if (hash < 0) {
        result.key = name;
        return result;
    }
    result.key = name.mid(0, hash);
    // "x#" asks for number 0, as linking a child asked for as "x#" gives it number 0.
    if (hash + 1 == name.length()) {
        result.mode = byNumber;
        return result;
    }
    const unsigned after = name.charAt(hash + 1);
    if (after == '+' || after == '-') {
        result.mode = after == '+' ? fromFirst : fromLast;
        result.count = integerOrZero(name.mid(hash + 2, -1));
        return result;
    }
    result.mode = byNumber;
    result.count = integerOrZero(name.mid(hash + 1, -1));
    return result;
}

// childIndex leads from the base name to the children of that name by number, and the selector
// picks one. With numbers 0, 2 and 5 under "x", "x#2" and "x#+1" both find number 2, "x#-0" finds
// 5, and "x#1" finds nothing.
CObject* CObject::findChild(const CString& name) const
{
    const CChildSelector selector = CChildSelector::parse(name);
    const CChildIndex::CNode* entry = childIndex.find(selector.key);
    if (entry == nullptr || entry->value.isEmpty())
        return nullptr;
    const CChildNumberMap& numbers = entry->value;
    if (selector.mode == CChildSelector::byNumber) {
        const CChildNumberMap::CNode* node = numbers.find(selector.count);
        return node != nullptr ? node->value : nullptr;
    }
    if (selector.mode == CChildSelector::fromFirst) {
        CChildNumberMap::CConstIterator it = numbers.begin();
        for (int32_t step = 0; step < selector.count && it.node() != nullptr; ++step)
            ++it;
        return it.node() != nullptr ? it->value : nullptr;
    }
    // From the highest number downwards: the (count + 1)-th from the end.
    const int32_t total = numbers.count();
    const int32_t steps = selector.count > 0 ? selector.count : 0;
    // Keeps the iterator on a real entry below. With three children, "x#-1" walks 3 - 1 - 1 = 1
    // step to the middle one, while "x#-3" is refused here.
    if (steps >= total)
        return nullptr;
    CChildNumberMap::CConstIterator it = numbers.begin();
    for (int32_t i = 0; i < total - 1 - steps; ++i)
        ++it;
    return it->value;
}

namespace {

// Where a walk along a path ended: nothing (the path names nothing), an object named by a trailing
// "." or "^", a child that is missing on the way, or the last name still to be looked up.
struct PathWalk {
    enum Outcome { kNothing, kObject, kMissingChild, kFinalName };
    Outcome outcome = kNothing;
    const CObject* object = nullptr; // the object reached, or the one the missing or last name is under
    int nameStart = 0;               // kMissingChild, kFinalName: where that name begins in the path
};

// Looks up each name that a '.' closes, but leaves the last one to the caller. For "a.b.c" it goes
// through a and b and returns kFinalName with b as the object and the position of "c".
PathWalk walkPath(const CObject* asker, const CString& path)
{
    PathWalk walk;
    const WalkStart start = startOfWalk(asker, path);
    if (start.object == nullptr)
        return walk;
    const int n = path.length();
    const CObject* current = start.object;
    int nameStart = start.position;
    for (int i = start.position; i < n; ++i) {
        const unsigned c = path.charAt(i);
        if (c == '/') {
            // A '/' goes back to the asker's root wherever it stands, even after "shared::", and a
            // name read since the last separator is dropped without a lookup.
            current = treeRoot(asker);
            nameStart = i + 1;
            continue;
        }
        if (c == '^') {
            // Climbing above the root names nothing. At the end of the path '^' names the parent
            // itself; otherwise the next name is sought under it.
            current = current->parent;
            if (current == nullptr)
                return walk;
            if (i == n - 1) {
                walk.outcome = PathWalk::kObject;
                walk.object = current;
                return walk;
            }
            nameStart = i + 1;
            continue;
        }
        if (c != '.')
            continue;
        // A dot with no name before it leaves the walk at the same object, so ".x" is a child of
        // the asker and a lone "." the asker itself.
        if (nameStart < i) {
            const CObject* next = current->findChild(path.mid(nameStart, i - nameStart));
            if (next == nullptr) {
                walk.outcome = PathWalk::kMissingChild;
                walk.object = current;
                walk.nameStart = nameStart;
                return walk;
            }
            current = next;
        } else if (i == n - 1) {
            walk.outcome = PathWalk::kObject;
            walk.object = current;
            return walk;
        }
        nameStart = i + 1;
    }
    // Nothing follows the last separator, as in "a." or "/", so the outcome stays kNothing.
    if (nameStart >= n)
        return walk;
    walk.outcome = PathWalk::kFinalName;
    walk.object = current;
    walk.nameStart = nameStart;
    return walk;
}

} // namespace

CObject* CObject::findObjectByPath(const CString& path) const
{
    const PathWalk walk = walkPath(this, path);
    if (walk.outcome == PathWalk::kObject)
        return const_cast<CObject*>(walk.object);
    if (walk.outcome == PathWalk::kFinalName)
        return walk.object->findChild(path.mid(walk.nameStart, -1));
    return nullptr;
}

// Gives a full name even for an object that does not exist: with a present and b missing, "a.b.c"
// becomes a's full name plus ".b.c".
CString CObject::resolvePath(const CString& path) const
{
    const PathWalk walk = walkPath(this, path);
    switch (walk.outcome) {
    case PathWalk::kObject:
        return walk.object->fullName;
    case PathWalk::kMissingChild:
        return joinName(walk.object->fullName, path.mid(walk.nameStart, -1));
    case PathWalk::kFinalName: {
        const CString finalName = path.mid(walk.nameStart, -1);
        // An object that exists gives its own full name, so a selector such as "x#-0" turns into
        // the name of the child it picks.
        const CObject* found = walk.object->findChild(finalName);
        if (found != nullptr)
            return found->fullName;
        return joinName(walk.object->fullName, finalName);
    }
    case PathWalk::kNothing:
        break;
    }
    return g_emptyString;
}

// Compares names, not parent pointers. The character after the prefix must be a dot, so "ui.list2"
// is not below "ui.list" while "ui.list.row" is. An empty name counts as an ancestor of
// everything.
bool CObject::isDescendantOf(const CString& otherFullName) const
{
    const int n = otherFullName.length();
    if (n == 0)
        return true;
    if (fullName.length() < n + 1 || fullName.charAt(n) != '.')
        return false;
    for (int i = 0; i < n; ++i) {
        if (fullName.charAt(i) != otherFullName.charAt(i))
            return false;
    }
    return true;
}

bool CObject::isSelfOrDescendantOf(const CString& otherFullName) const
{
    if (otherFullName.isEmpty() || fullName == otherFullName)
        return true;
    return isDescendantOf(otherFullName);
}

// Returns an error chain for each failure value. Except for an empty attribute, the message gives
// the path both as written and as resolvePath reads it from this object.
CErrorTrace* CObject::reportLookupFailure(LookupFailure failure, const CString& attrName, const CString& path) const
{
    const CString source(kSourcePath);
    const CString resolved = resolvePath(path);
    switch (failure) {
    case lookupAttrEmpty:
        return appendError(nullptr, source, __LINE__, fullName,
                           CString("@qorstr_CView_findObjectByAttr_AttrEmpty Object name attribute "
                                   "'%1' cannot be empty."),
                           attrName);
    case lookupAttrNotFound:
        return appendError(nullptr, source, __LINE__, fullName,
                           CString("@qorstr_CView_findObjectByAttr_FindError Name attribute '%1' "
                                   "refers to a non-existent object '%2' ('%3')"),
                           attrName, path, resolved);
    case lookupAttrWrongClass:
        return appendError(nullptr, source, __LINE__, fullName,
                           CString("@qorstr_CView_findObjectByAttr_CastError Name attribute '%1' "
                                   "refers to object '%2' ('%3') of incompatible type."),
                           attrName, path, resolved);
    case lookupPathNotFound:
        return appendError(nullptr, source, __LINE__, fullName,
                           CString("@qorstr_CView_findObjectChecked_FindError Unable to find "
                                   "object '%1' ('%2')"),
                           path, resolved);
    case lookupPathWrongClass:
        break;
    }
    return appendError(nullptr, source, __LINE__, fullName,
                       CString("@qorstr_CView_findObjectChecked_CastError Incompatible type of "
                               "object '%1' ('%2')"),
                       path, resolved);
}

} // namespace qor
