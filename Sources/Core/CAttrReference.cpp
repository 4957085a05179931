#include "CAttrReference.h"

#include "CErrorTrace.h"
#include "CObject.h"
#include "CStringArray.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";

// Nesting of binding deliveries on this thread; deliveries deeper than the limit mean a cycle.
thread_local int g_bindingDepth = 0;

class CBindingDepthScope {
public:
    CBindingDepthScope() { ++g_bindingDepth; }
    ~CBindingDepthScope() { --g_bindingDepth; }
    CBindingDepthScope(const CBindingDepthScope&) = delete;
    CBindingDepthScope& operator=(const CBindingDepthScope&) = delete;
};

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

} // namespace

bool CAttrReference::findNext(const CString& text, CAttrReference& out)
{
    const int n = text.length();
    const int open = text.findLast(CString("{"), -1);
    if (open < 0 || open == n - 1)
        return false;
    const int close = text.find('}', open + 1);
    if (close < 0)
        return false;
    const int question = text.find('?', open + 1);
    const bool hasDefault = question >= 0 && question < close;
    const int partEnd = hasDefault ? question : close;

    out.open = open;
    out.close = close;
    out.kind = plain;
    int partStart = open + 1;
    if (partStart < partEnd && text.charAt(partStart) == '@') {
        out.kind = exact;
        ++partStart;
    } else if (partStart < partEnd && text.charAt(partStart) == '*') {
        out.kind = binding;
        ++partStart;
    }
    out.target = text.mid(partStart, partEnd - partStart);
    out.defaultText = hasDefault ? text.mid(question + 1, close - question - 1) : g_emptyString;
    return true;
}

CErrorTrace* CObject::evaluateReferences(const CString& name, const CString& text, CString& out, int& replaced)
{
    out = text;
    replaced = 0;
    CAttrReference ref;
    while (!out.isEmpty() && CAttrReference::findNext(out, ref)) {
        if (replaced == kMaxReferenceReplacements) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CObject_evaluateReferences_Runaway References in "
                                       "attribute '%1' still expand after %2 replacements; the "
                                       "value is not stored."),
                               name, CString::fromInt(kMaxReferenceReplacements, 0, 10));
        }
        CString replacement;
        if (ref.kind == CAttrReference::binding)
            replacement = bindAttribute(name, ref.target);
        else
            replacement = resolveAttrReference(ref.target, name, ref.defaultText, ref.kind == CAttrReference::exact);
        CString next = out.mid(0, ref.open);
        next.append(replacement);
        next.append(out.mid(ref.close + 1, -1));
        out = next;
        ++replaced;
    }
    return nullptr;
}

CString CObject::resolveAttrReference(const CString& reference, const CString& name, const CString& defaultText,
                                      bool exactLookup)
{
    const CString& ref = reference.isEmpty() ? name : reference;
    const CObject* start = this;
    CString attrName(ref);
    if (!ref.isEmpty() && ref.charAt(0) == '/') {
        const CString rest = ref.mid(1, -1);
        const int blank = rest.find(' ', 0);
        CString path(rest);
        attrName = name;
        if (blank >= 0) {
            path = rest.mid(0, blank);
            attrName = rest.mid(blank + 1, -1);
        }
        start = findObjectByPath(path);
        if (start == nullptr)
            return defaultText;
    }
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
        for (CObject* object = this; object != nullptr && source == nullptr; object = object->parent) {
            const CChildIndex::CNode* entry = object->childIndex.find(sourceWord);
            if (entry != nullptr && !entry->value.isEmpty())
                source = entry->value.begin()->value;
        }
    }
    if (source == nullptr || source->readOnly || source == this)
        return g_emptyString;

    source->attrBindings.findOrInsert(this)->value.findOrInsert(sourceAttr)->value = name;
    bindingSources.findOrInsert(source)->value = 0;

    if (sourceAttr.equals("scheme"))
        return g_emptyString;
    return source->getAttr(sourceAttr);
}

CErrorTrace* CObject::setAttributeText(const CString& name, const CString& text, bool apply)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    CString evaluated;
    int replaced = 0;
    CErrorTrace* error = evaluateReferences(name, text, evaluated, replaced);
    if (error != nullptr)
        return passUp(error, __LINE__);
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    stored.setFromText(evaluated);
    return finishSet(name, stored, apply, __LINE__);
}

CErrorTrace* CObject::setAttributeValue(const CString& name, const CAttrValue& value, bool apply)
{
    if (readOnly || name.isEmpty())
        return nullptr;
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
    CErrorTrace* error = callAttrSetter(name, stored, apply);
    if (error == nullptr)
        error = propagateAttribute(name, stored);
    if (error != nullptr)
        return passUp(error, line);
    return nullptr;
}

CErrorTrace* CObject::callAttrSetter(const CString& name, CAttrValue& value, bool apply)
{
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
    for (CAttrMap::CConstIterator it = record.begin(); it.node() != nullptr; ++it) {
        CErrorTrace* error = setAttributeValue(it->key, it->value, false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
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
    CBindingDepthScope depth;
    for (int i = 0; i < targets.count(); ++i) {
        CObject* bound = targets.getAs<CObject>(i);
        const CAttrBindings::CNode* entry = attrBindings.find(bound);
        const CStringMap::CNode* mapping = entry != nullptr ? entry->value.find(name) : nullptr;
        if (mapping == nullptr || mapping->value != *targetNames.at(i))
            continue;
        CErrorTrace* error = bound->setAttribute(this, *targetNames.at(i), value);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    return nullptr;
}

} // namespace qor
