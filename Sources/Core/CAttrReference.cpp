/*
 * Evaluates brace references in attribute texts and carries a changed attribute on to the objects
 * bound to it. A set runs in fixed steps: evaluateReferences expands the text, the result is
 * stored in attributes, and finishSet calls callAttrSetter and then propagateAttribute. Evaluating
 * a "*" reference also registers the object in the source's attrBindings, the table that
 * propagateAttribute walks when the source changes. A delivery is itself a set on the bound
 * object, so changes travel along chains of bindings, and the per-thread g_bindingDepth ends a
 * cycle.
 */
#include "CAttrReference.h"

#include "CErrorTrace.h"
#include "CNestingScope.h"
#include "CObject.h"
#include "CStringArray.h"

#include <cstdint>
#include <vector>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";

// Nesting of binding deliveries on this thread; deliveries deeper than the limit mean a cycle.
thread_local int g_bindingDepth = 0;

// Splits at blanks into the first two non-empty words; false with fewer than two.
bool splitTwoWords(const CString& text, CString& first, CString& second)
{
    CStringArray words;
    text.split(words, ' ', true);
    if (words.count() < 2)
        return false;
    first = *words.at(0);
    second = *words.at(1);
    return true;
}

// The text of an evaluation, split at the scan point into two stacks, so that each character is
// looked at a bounded number of times however many references the text holds: head is the text
// before the point in order; tail the text after it, its last character first, and it holds no
// "{". closes holds the tail indexes of its "}", the first of the text on top.
class CReferenceScan {
public:
    explicit CReferenceScan(const CString& text)
    {
        head.reserve(static_cast<size_t>(text.length()));
        for (int i = 0; i < text.length(); ++i)
            head.push_back(static_cast<char16_t>(text.charAt(i)));
    }

    // Takes out the reference to evaluate next (the last "{" and the first "}" after it), leaving
    // the scan point where it stood, and hands over the text between the two braces (16-bit when
    // wide, else 8-bit); false, with the text unchanged, when the last "{" has no "}" after it or
    // there is no "{".
    bool next(CString& part, bool wide)
    {
        // Moves characters from head to tail until head ends in "{". With "{a{b}}" the tail
        // becomes "}", "}", "b" and closes becomes 0, 1; close is then 1 and the part has 3 - 1 -
        // 1 = 1 character, "b". If "c" is inserted, the next call finds "ac" up to the "}" at tail
        // index 0.
        while (!head.empty() && head.back() != u'{') {
            if (head.back() == u'}')
                closes.push_back(static_cast<int>(tail.size()));
            tail.push_back(head.back());
            head.pop_back();
        }
        // Characters have only changed sides so far, so head and tail still spell the same text
        // and takeText can follow a failed call.
        if (head.empty() || closes.empty())
            return false;
        // The tail is stored backwards, so the "}" pushed last is the one nearest after the "{".
        const int close = closes.back();
        closes.pop_back();
        part.resize(0, false);
        if (wide)
            part.toWide();
        part.resize(static_cast<int>(tail.size()) - close - 1, false);
        for (int k = 0; k < part.length(); ++k) {
            const char16_t c = tail[tail.size() - 1 - static_cast<size_t>(k)];
            if (wide)
                part.buffer16()[k] = c;
            else
                part.buffer8()[k] = static_cast<char>(c);
        }
        // Cuts off the part and its "}" together. The indexes left in closes are all smaller than
        // close, so they stay valid.
        tail.resize(static_cast<size_t>(close));
        head.pop_back();
        return true;
    }
    // Puts a replacement in at the scan point.
    void insert(const CString& replacement)
    {
        // The replacement goes into head, not tail, so the next call scans it as well: references
        // inside it are evaluated before those further left, and a "{" it brings can pair with a
        // "}" already in the tail.
        for (int i = 0; i < replacement.length(); ++i)
            head.push_back(static_cast<char16_t>(replacement.charAt(i)));
    }
    int length() const { return static_cast<int>(head.size() + tail.size()); }
    // The whole text, 16-bit when wide, else 8-bit (every character is then below 256).
    void takeText(CString& out, bool wide) const
    {
        out.resize(0, false);
        if (wide)
            out.toWide();
        out.resize(length(), false);
        int at = 0;
        const auto put = [&](char16_t c) {
            if (wide)
                out.buffer16()[at++] = c;
            else
                out.buffer8()[at++] = static_cast<char>(c);
        };
        for (char16_t c : head)
            put(c);
        // Walks the tail from its end because its last character is the first one after the scan
        // point.
        for (size_t k = tail.size(); k > 0; --k)
            put(tail[k - 1]);
    }

private:
    std::vector<char16_t> head;
    std::vector<char16_t> tail;
    std::vector<int> closes;
};

} // namespace

bool CAttrReference::findNext(const CString& text, CAttrReference& out)
{
    const int n = text.length();
    const int open = text.findLast(CString("{"), -1);
    // A "{" as the last character cannot have a "}" after it. For "{a}{b}" open is 3, close is 5
    // and the part is the single character at 4, "b".
    if (open < 0 || open == n - 1)
        return false;
    const int close = text.find('}', open + 1);
    if (close < 0)
        return false;
    out.readPart(text.mid(open + 1, close - open - 1));
    out.open = open;
    out.close = close;
    return true;
}

void CAttrReference::readPart(const CString& part)
{
    // Only the text before the first "?" is searched for a marker. "@width?10" has its "?" at 6,
    // so the kind is exact, the target is "width" and the default "10"; "?@x" has an empty target
    // and the default "@x".
    const int question = part.find('?', 0);
    const int partEnd = question >= 0 ? question : part.length();
    kind = plain;
    int partStart = 0;
    if (partStart < partEnd && part.charAt(partStart) == '@') {
        kind = exact;
        ++partStart;
    } else if (partStart < partEnd && part.charAt(partStart) == '*') {
        kind = binding;
        ++partStart;
    }
    target = part.mid(partStart, partEnd - partStart);
    defaultText = question >= 0 ? part.mid(question + 1, -1) : g_emptyString;
}

// Replaces one reference per round until the scan finds none. On an error out is not written, and
// the callers return before they store anything.
CErrorTrace* CObject::evaluateReferences(const CString& name, const CString& text, CString& out, int& replaced)
{
    replaced = 0;
    CReferenceScan scan(text);
    CString part;
    // Once true it stays true: a wide replacement may end up inside a later part or in the result,
    // and 8-bit buffers would cut its characters.
    bool wide = text.isWide();
    int64_t inserted = 0;
    while (scan.next(part, wide)) {
        // Tested only after another reference was found, so a text that needs exactly
        // kMaxReferenceReplacements replacements still succeeds.
        if (replaced == kMaxReferenceReplacements) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CObject_evaluateReferences_Runaway References in "
                                       "attribute '%1' still expand after %2 replacements; the "
                                       "value is not stored."),
                               name, CString::fromInt(kMaxReferenceReplacements, 0, 10));
        }
        CAttrReference ref;
        ref.readPart(part);
        CString replacement;
        if (ref.kind == CAttrReference::binding)
            replacement = bindAttribute(name, ref.target);
        else
            replacement = resolveAttrReference(ref.target, name, ref.defaultText, ref.kind == CAttrReference::exact);
        // Bounding what all replacements insert bounds both the text's growth and the work: every
        // character is moved a fixed number of times after it was inserted.
        inserted += replacement.length();
        // Counts everything ever inserted, not the present length, so replacements that are
        // consumed again by outer references also use up the limit.
        if (inserted > kMaxExpandedLength) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CObject_evaluateReferences_TooLong References in attribute "
                                       "'%1' insert more than %2 characters; the value is not stored."),
                               name, CString::fromInt(kMaxExpandedLength, 0, 10));
        }
        scan.insert(replacement);
        wide = wide || replacement.isWide();
        ++replaced;
    }
    if (replaced == 0)
        out = text;
    else
        scan.takeText(out, wide);
    return nullptr;
}

CString CObject::resolveAttrReference(const CString& reference, const CString& name, const CString& defaultText,
                                      bool exactLookup)
{
    // An empty reference means the attribute being set. As the new text is not stored until
    // evaluation ends, such a reference reads the object's previous value if it has one, else that
    // of the nearest ancestor.
    const CString& ref = reference.isEmpty() ? name : reference;
    const CObject* start = this;
    CString attrName(ref);
    if (!ref.isEmpty() && ref.charAt(0) == '/') {
        const CString rest = ref.mid(1, -1);
        const int blank = rest.find(' ', 0);
        CString path(rest);
        // A path without a blank reads the attribute being set from the other object. "/^ height"
        // gives the rest "^ height" with its blank at 1, hence the path "^" and the attribute
        // "height".
        attrName = name;
        if (blank >= 0) {
            path = rest.mid(0, blank);
            attrName = rest.mid(blank + 1, -1);
        }
        start = findObjectByPath(path);
        if (start == nullptr)
            return defaultText;
    }
    // The climb starts at the object the path named, so a path reference also falls back on that
    // object's ancestors unless it is exact. An attribute stored with an empty value ends the
    // search and gives "", not the default.
    for (const CObject* object = start; object != nullptr; object = object->parent) {
        const CAttrValue* value = object->attributes.findValue(attrName);
        if (value != nullptr)
            return value->toString();
        if (exactLookup)
            break;
    }
    return defaultText;
}

CString CObject::bindAttribute(const CString& name, const CString& reference)
{
    CString sourceWord;
    CString sourceAttr;
    if (!splitTwoWords(reference, sourceWord, sourceAttr))
        return g_emptyString;

    CObject* source = nullptr;
    if (sourceWord.charAt(0) == '/') {
        source = findObjectByPath(sourceWord.mid(1, -1));
    } else {
        // Without a leading "/" the first word is a name in a childIndex: this object's index is
        // tried first, then each ancestor's, and the first child listed under the name is taken.
        for (CObject* object = this; object != nullptr && source == nullptr; object = object->parent) {
            const CChildIndex::CNode* entry = object->childIndex.find(sourceWord);
            if (entry != nullptr && !entry->value.isEmpty())
                source = entry->value.begin()->value;
        }
    }
    // No binding is recorded in these cases. An object bound to itself would deliver its own
    // change back to itself.
    if (source == nullptr || source->readOnly || source == this)
        return g_emptyString;

    // The binding is recorded on both sides: the source learns whom to notify, and this object
    // notes the source in bindingSources, where the key alone matters. There is one entry per
    // source attribute, so binding it again from this object under another name replaces the
    // earlier name.
    source->attrBindings.findOrInsert(this)->value.findOrInsert(sourceAttr)->value = name;
    bindingSources.findOrInsert(source)->value = 0;

    // A "scheme" binding starts out empty although it is registered; later changes still arrive
    // through propagateAttribute.
    if (sourceAttr.equals("scheme"))
        return g_emptyString;
    return source->getAttr(sourceAttr);
}

CErrorTrace* CObject::setAttributeText(const CString& name, const CString& text, bool apply)
{
    // Setting on a read-only object, or without a name, is skipped and reported as success.
    if (readOnly || name.isEmpty())
        return nullptr;
    CString evaluated;
    int replaced = 0;
    CErrorTrace* error = evaluateReferences(name, text, evaluated, replaced);
    if (error != nullptr)
        return passUp(error, __LINE__);
    // The node is made only after evaluation has succeeded, so a failed set neither adds the
    // attribute nor disturbs its old value.
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    stored.setFromText(evaluated);
    return finishSet(name, stored, apply, __LINE__);
}

CErrorTrace* CObject::setAttributeValue(const CString& name, const CAttrValue& value, bool apply)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    // A value of another type holds no braces, so it skips evaluation and keeps its type.
    if (value.type() != CAttrValue::typeText) {
        CAttrValue& stored = attributes.findOrInsert(name)->value;
        stored.assign(value);
        return finishSet(name, stored, apply, __LINE__);
    }
    CString evaluated;
    int replaced = 0;
    CErrorTrace* error = evaluateReferences(name, value.toString(), evaluated, replaced);
    if (error != nullptr)
        return passUp(error, __LINE__);
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    // Expanded text is typed anew, so "{w}" that became "20" is stored as an integer. Text without
    // a reference is assigned as it is and stays text, even if it reads like a number.
    if (replaced > 0)
        stored.setFromText(evaluated);
    else
        stored.assign(value);
    return finishSet(name, stored, apply, __LINE__);
}

CErrorTrace* CObject::setAttribute(CObject* source, const CString& name, const CAttrValue& value)
{
    CErrorTrace* error = setAttributeValue(name, value, true);
    if (error != nullptr)
        return passUp(error, __LINE__);
    return nullptr;
}

CErrorTrace* CObject::setAttrInt(const CString& name, int32_t value, bool apply)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    stored.setInt(value);
    return finishSet(name, stored, apply, __LINE__);
}

CErrorTrace* CObject::setAttrDouble(const CString& name, double value, bool apply)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    stored.setDouble(value);
    return finishSet(name, stored, apply, __LINE__);
}

CErrorTrace* CObject::finishSet(const CString& name, CAttrValue& stored, bool apply, int line)
{
    // The setter runs before forwarding, so bound objects receive what it left in stored, and its
    // failure keeps the change from them. With apply false the setter is merely queued, yet
    // forwarding happens now.
    CErrorTrace* error = callAttrSetter(name, stored, apply);
    if (error == nullptr)
        error = propagateAttribute(name, stored);
    if (error != nullptr)
        return passUp(error, line);
    return nullptr;
}

CErrorTrace* CObject::callAttrSetter(const CString& name, CAttrValue& value, bool apply)
{
    // The lookup is made once per stored value; a null result is remembered too, so names without
    // a setter are not searched again.
    if (!value.isSetterResolved())
        value.setResolvedSetter(classRecord != nullptr ? classRecord->findSetter(name) : nullptr);
    if (value.setter() == nullptr)
        return nullptr;
    if (apply) {
        CErrorTrace* error = value.setter()(this, value);
        if (error != nullptr)
            return passUp(error, __LINE__);
        return nullptr;
    }
    // The queue is linked through the values themselves, newest first. Linking a value that is
    // already in it would overwrite its next pointer and break the chain, so repeated sets keep
    // one entry, whose setter later sees the last content.
    if (!value.isQueued()) {
        value.setQueued(true);
        value.setNextQueued(pendingSetters);
        pendingSetters = &value;
    }
    return nullptr;
}

CErrorTrace* CObject::applyAttributes(const CAttrMap& record, bool runQueued)
{
    if (readOnly)
        return nullptr;
    // Stores the whole record before this object's queued setters run, so that a setter can read
    // the other attributes of the same record. An error leaves the entries before it stored and
    // queued.
    for (CAttrMap::CConstIterator it = record.begin(); it.node() != nullptr; ++it) {
        CErrorTrace* error = setAttributeValue(it->key, it->value, false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    // Read-only is tested again because storing also forwards to bound objects and runs their
    // setters, which may have changed this object's state. Without runQueued the setters wait in
    // pendingSetters.
    if (!runQueued || readOnly)
        return nullptr;
    CErrorTrace* error = runPendingSetters();
    if (error != nullptr)
        return passUp(error, __LINE__);
    return nullptr;
}

CErrorTrace* CObject::propagateAttribute(const CString& name, const CAttrValue& value)
{
    if (attrBindings.isEmpty())
        return nullptr;
    if (g_bindingDepth >= kMaxBindingDepth) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CObject_propagateAttribute_Cycle Forwarding of "
                                   "attribute '%1' is nested more than %2 bindings deep; the "
                                   "bindings form a cycle and forwarding stops here."),
                           name, CString::fromInt(kMaxBindingDepth, 0, 10));
    }
    // Deliveries run class setters, which may add or remove bindings: take the list first and
    // check each entry again right before its delivery.
    CPtrArray targets;
    CStringArray targetNames;
    for (CAttrBindings::CIterator it = attrBindings.begin(); it.node() != nullptr; ++it) {
        const CStringMap::CNode* mapping = it->value.find(name);
        if (mapping == nullptr)
            continue;
        targets.append(it->key);
        targetNames.add(mapping->value);
    }
    CNestingScope depth(g_bindingDepth);
    for (int i = 0; i < targets.count(); ++i) {
        CObject* bound = targets.getAs<CObject>(i);
        // The saved pointer serves only as a lookup key until its entry is found again, so an
        // object unbound by an earlier delivery is not touched. A binding that now maps to another
        // name is skipped as well.
        const CAttrBindings::CNode* entry = attrBindings.find(bound);
        const CStringMap::CNode* mapping = entry != nullptr ? entry->value.find(name) : nullptr;
        if (mapping == nullptr || mapping->value != *targetNames.at(i))
            continue;
        // The first failure ends the round: objects already served keep the new value, the later
        // ones are not told.
        CErrorTrace* error = bound->setAttribute(this, *targetNames.at(i), value);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    return nullptr;
}

} // namespace qor
