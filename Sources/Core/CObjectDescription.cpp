// CObject: the factory registry, the reader of compiled object descriptions, and the making of
// children by tag, from the registry or from templates.
#include "CObject.h"

#include "CDescriptionCursor.h"
#include "CDescriptionStrings.h"
#include "CLogListener.h"
#include "CNestingScope.h"
#include "CObjectContent.h"
#include "CObjectPath.h"
#include "CResourceReader.h"

#include <cstdint>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";

struct CCreatorEntry {
    CCreateFunction create = nullptr;
    CObjectClass* record = nullptr;
};

CMap<CString, CCreatorEntry>& creators()
{
    // Built on the first call, so a class can register while the statics of other files are still
    // being initialised, in whatever order that happens.
    static CMap<CString, CCreatorEntry> registry;
    return registry;
}

// The messages of a damaged description.
const char kTruncated[] = "@qorstr_CObject_loadNode_Truncated The object description ends inside a node.";
const char kBadText[] = "@qorstr_CObject_loadNode_BadText The object description refers to text %1, but its string "
                        "pool holds %2 texts.";
const char kBadLength[] = "@qorstr_CObject_loadNode_BadLength A template body of %1 bytes runs past the end of the "
                          "object description (%2 bytes left).";
const char kTooDeep[] = "@qorstr_CObject_loadNode_TooDeep Objects nest deeper than %1 levels in the object "
                        "description.";
const char kTemplatesTooDeep[] = "@qorstr_CObject_loadTemplateBody_TooDeep Objects made from templates nest deeper "
                                 "than %1 levels.";
const char kTooLarge[] = "@qorstr_CObject_loadFromResource_TooLarge The object description '%1' is too large (%2 "
                         "bytes).";

// A value outside the int range, such as a template length of 3000000000, goes through a double,
// which holds whole numbers exactly up to 2^53.
CString decimal(int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX)
        return CString::fromInt(static_cast<int>(value));
    return CString::fromDouble(static_cast<double>(value), 0);
}

CString narrowed(const CString& text)
{
    CString copy(text);
    copy.toNarrow();
    return copy;
}

// The debug line of a child that no class makes.
void logPlainChild(const CString& name, const CString& tag, const CString& parentFullName)
{
    CString line("Creating CObject \"");
    line.append(narrowed(name));
    line.appendC("\" (tag \"");
    line.append(narrowed(tag));
    line.appendC("\")");
    if (!parentFullName.isEmpty()) {
        line.appendC(" // ");
        line.append(narrowed(parentFullName));
    }
    logLine(line);
}

// The template of that name visible from object, or null.
CObject* findTemplate(const CObject* object, const CString& tag)
{
    // The nearest object wins: a template held by object itself hides one of the same tag held by
    // an ancestor. An entry that is null or has no content is passed over and the walk goes on
    // upwards.
    for (const CObject* at = object; at != nullptr; at = at->parent) {
        const CNameMap<CObject*>::CNode* entry = at->templates.find(tag);
        if (entry != nullptr && entry->value != nullptr && entry->value->content != nullptr)
            return entry->value;
    }
    // The shared object is asked last, after the whole parent chain, so a tree can override its
    // templates.
    const CObject* shared = CObject::sharedObject();
    if (shared == nullptr)
        return nullptr;
    const CNameMap<CObject*>::CNode* entry = shared->templates.find(tag);
    if (entry != nullptr && entry->value != nullptr && entry->value->content != nullptr)
        return entry->value;
    return nullptr;
}

// Template bodies being read on this thread, one inside the other. A body may make objects from
// templates again (a body whose root is itself a template, a class that creates from templates in
// postInit); the count keeps such a chain from recursing until the stack is gone.
thread_local int g_templateDepth = 0;

} // namespace

// The first registration of a tag stays. findOrInsert reports through inserted whether the entry
// is new, and a duplicate returns an error before the stored create and record are touched.
CErrorTrace* CObject::registerCreator(const CString& tag, CCreateFunction create, CObjectClass* record)
{
    bool inserted = false;
    CMap<CString, CCreatorEntry>::CNode* entry = creators().findOrInsert(tag, &inserted);
    if (!inserted) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, g_emptyString,
                           CString("@qorstr_CObject_registerCreator Creator for '%1' has already "
                                   "been registered."),
                           tag);
    }
    entry->value.create = create;
    entry->value.record = record;
    return nullptr;
}

// On false, create and record keep the values the caller gave them. On success record may still be
// null; if it is not, its registration is completed here, before the caller makes an object with
// it.
bool CObject::findCreator(const CString& tag, CCreateFunction& create, CObjectClass*& record)
{
    const CMap<CString, CCreatorEntry>::CNode* entry = creators().find(tag);
    if (entry == nullptr || entry->value.create == nullptr)
        return false;
    create = entry->value.create;
    record = entry->value.record;
    if (record != nullptr)
        record->completeRegistration();
    return true;
}

void CObject::clearCreators()
{
    creators().clear();
}

// Loads this object itself from the description's root node: open, measure, get the bytes, decode
// the string pool, then read the tree. runLifeCycle concerns this object; children made on the way
// run their own life cycle in either case.
CErrorTrace* CObject::loadFromResource(const CString& resourceName, bool runLifeCycle)
{
    CResourceReader reader;
    CErrorTrace* error = reader.open(resourceName);
    if (error != nullptr)
        return passUp(error, __LINE__);
    int64_t size = 0;
    error = reader.getSize(size);
    if (error != nullptr)
        return passUp(error, __LINE__);

    // An embedded description is read in place; a file is read into a block that the string
    // table owns, and its template bodies are copied (memoryBacked false), so nothing outlives it.
    const uint8_t* bytes = reader.getDataPointer();
    const bool memoryBacked = bytes != nullptr;
    uint8_t* block = nullptr;
    if (!memoryBacked) {
        if (size < 0 || size > INT32_MAX) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTooLarge), resourceName,
                               decimal(size));
        }
        block = new uint8_t[size > 0 ? size : 1];
        error = reader.read(block, static_cast<int32_t>(size));
        if (error != nullptr) {
            delete[] block;
            return passUp(error, __LINE__);
        }
        bytes = block;
    }

    CDescriptionStrings* strings = nullptr;
    const uint8_t* rootPrefix = nullptr;
    // block is handed over with this call: from here on nothing in this method frees it, whether
    // decode succeeds or fails.
    error = CDescriptionStrings::decode(bytes, size, memoryBacked, block, strings, rootPrefix);
    if (error != nullptr)
        return passUp(error, __LINE__);
    CDescriptionCursor cursor(rootPrefix, bytes + size);
    error = loadNode(cursor, strings, memoryBacked, runLifeCycle, true, false, false);
    // Given back before error is looked at, so both outcomes drop the loader's reference.
    // Templates cut during the load hold their own, and the table lives on with them.
    strings->release();
    return error != nullptr ? passUp(error, __LINE__) : nullptr;
}

// Starts the depth count at 1. A template body comes in here too and so counts from 1 again; what
// bounds templates inside templates is g_templateDepth.
CErrorTrace* CObject::loadNode(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                               bool runLifeCycle, bool skipRootPrefix, bool skipAttributes, bool skipChildren)
{
    return loadNodeAt(cursor, strings, memoryBacked, runLifeCycle, skipRootPrefix, skipAttributes, skipChildren, 1);
}

// Reads the byte that opens a node and picks the reader: nonzero means a template, whose body is
// kept unread, zero an element, read at once. skipAttributes, skipChildren and runLifeCycle reach
// just the element reader.
CErrorTrace* CObject::loadNodeAt(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                                 bool runLifeCycle, bool skipRootPrefix, bool skipAttributes, bool skipChildren,
                                 int depth)
{
    if (depth > kMaxDescriptionDepth) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTooDeep),
                           decimal(kMaxDescriptionDepth));
    }
    uint8_t hasContent = 0;
    if ((skipRootPrefix && !cursor.skip(4)) || !cursor.readUint8(hasContent))
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTruncated));
    if (hasContent != 0)
        return loadContentNode(cursor, strings, memoryBacked, depth);
    return loadElementNode(cursor, strings, memoryBacked, runLifeCycle, skipAttributes, skipChildren, depth);
}

// Layout after the flag byte: uint16 tag index, uint32 body length, then the body. A template runs
// postInit and initChilds here whatever runLifeCycle was given, and init is not called for it.
CErrorTrace* CObject::loadContentNode(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                                      int depth)
{
    uint16_t tagIndex = 0;
    uint32_t length = 0;
    if (!cursor.readUint16(tagIndex) || !cursor.readUint32(length))
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTruncated));
    const CString* contentTag = strings != nullptr ? strings->text(tagIndex) : nullptr;
    if (contentTag == nullptr) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kBadText), decimal(tagIndex),
                           decimal(strings != nullptr ? strings->count : 0));
    }
    // Compared in 64 bits and before the cast to int32_t below: a length of 4000000000 would turn
    // negative there, but with 100 bytes left it is refused here.
    if (static_cast<int64_t>(length) > cursor.remaining()) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kBadLength), decimal(length),
                           decimal(cursor.remaining()));
    }
    // The body is not read now: it is checked as it is read, each time an object is made from it.
    CObjectContent* record =
        new CObjectContent(*contentTag, strings, cursor.position, static_cast<int32_t>(length), memoryBacked);
    delete content;
    content = record;
    cursor.skip(length);

    CErrorTrace* error = postInit();
    if (error != nullptr)
        return passUp(error, __LINE__);
    error = initChilds();
    if (error != nullptr)
        return passUp(error, __LINE__);
    state = stateLoaded;
    return nullptr;
}

// Layout: uint16 attribute count, that many pairs of uint16 name and value indices, uint16 child
// count, then for each child a uint16 tag index, a uint16 name index and its node. The life cycle
// is woven into the reading: attributes, init, postInit, children, initChilds. An element child
// finishes its own whole cycle before its next sibling is read.
CErrorTrace* CObject::loadElementNode(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                                      bool runLifeCycle, bool skipAttributes, bool skipChildren, int depth)
{
    const auto truncated = [this](int line) {
        return appendError(nullptr, CString(kSourcePath), line, fullName, CString(kTruncated));
    };
    // The text of an index, or null after making the chain of a bad index.
    CErrorTrace* badText = nullptr;
    const auto textOf = [&](uint16_t index, int line) -> const CString* {
        const CString* text = strings != nullptr ? strings->text(index) : nullptr;
        if (text == nullptr) {
            badText = appendError(nullptr, CString(kSourcePath), line, fullName, CString(kBadText), decimal(index),
                                  decimal(strings != nullptr ? strings->count : 0));
        }
        return text;
    };

    uint16_t attributeCount = 0;
    if (!cursor.readUint16(attributeCount))
        return truncated(__LINE__);
    if (skipAttributes) {
        if (!cursor.skip(4 * static_cast<int64_t>(attributeCount)))
            return truncated(__LINE__);
    }
    for (int i = 0; !skipAttributes && i < attributeCount; ++i) {
        uint16_t nameIndex = 0;
        uint16_t valueIndex = 0;
        if (!cursor.readUint16(nameIndex) || !cursor.readUint16(valueIndex))
            return truncated(__LINE__);
        const CString* name = textOf(nameIndex, __LINE__);
        // The value is looked up just when the name was found, so a second bad index does not
        // overwrite the chain in badText.
        const CString* value = name != nullptr ? textOf(valueIndex, __LINE__) : nullptr;
        if (value == nullptr)
            return badText;
        // "" and "false" can only clear or switch off what the object already holds.
        if ((value->isEmpty() || value->equals("false")) && attributes.find(*name) == nullptr)
            continue;
        CErrorTrace* error = setAttributeText(*name, *value, false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }

    // After the attributes, so init can read them, and before the children, so they are linked to
    // a parent that has been initialised.
    if (runLifeCycle) {
        CErrorTrace* error = init();
        if (error != nullptr)
            return passUp(error, __LINE__);
        error = postInit();
        if (error != nullptr)
            return passUp(error, __LINE__);
    }

    if (!skipChildren) {
        uint16_t childCount = 0;
        if (!cursor.readUint16(childCount))
            return truncated(__LINE__);
        // Checked before a child is made. An object at the deepest level is accepted as long as it
        // has no children.
        if (childCount > 0 && depth >= kMaxDescriptionDepth) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTooDeep),
                               decimal(kMaxDescriptionDepth));
        }
        for (int i = 0; i < childCount; ++i) {
            uint16_t tagIndex = 0;
            uint16_t nameIndex = 0;
            if (!cursor.readUint16(tagIndex) || !cursor.readUint16(nameIndex))
                return truncated(__LINE__);
            const CString* tagText = textOf(tagIndex, __LINE__);
            const CString* nameText = tagText != nullptr ? textOf(nameIndex, __LINE__) : nullptr;
            if (nameText == nullptr)
                return badText;
            CObject* child = nullptr;
            CErrorTrace* error = addChild(child, *tagText, *nameText, false);
            if (error != nullptr)
                return passUp(error, __LINE__);
            // Children run their life cycle even when this object does not, which is how those
            // from a template body come out ready although loadTemplateBody passes false.
            error = child->loadNodeAt(cursor, strings, memoryBacked, true, false, false, false, depth + 1);
            if (error != nullptr) {
                error = passUp(error, __LINE__);
                destroyTree(child);
                return error;
            }
            // A child that got content is a template. It is filed under its name attribute, where
            // findTemplate looks, and a later one of the same name takes the place of the earlier.
            if (child->content != nullptr)
                templates.findOrInsert(child->getAttr(CString("name")))->value = child;
        }
    }

    if (runLifeCycle) {
        CErrorTrace* error = initChilds();
        if (error != nullptr)
            return passUp(error, __LINE__);
        state = stateLoaded;
    }
    return nullptr;
}

// Reads one half of the body per call: true sets the root's attributes and stops before the
// children, false steps over the attributes and makes the children. An object not made from a
// template has nothing to read and gets null.
CErrorTrace* CObject::loadTemplateBody(bool attributes)
{
    const CObjectContent* body = templateObject != nullptr ? templateObject->content : nullptr;
    if (body == nullptr)
        return nullptr;
    if (g_templateDepth >= kMaxTemplateDepth) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kTemplatesTooDeep),
                           decimal(kMaxTemplateDepth));
    }
    CNestingScope depth(g_templateDepth);
    CDescriptionCursor cursor = body->body();
    // runLifeCycle is false because this runs as part of the object's init and postInit, which
    // loadNode would otherwise call again.
    return loadNode(cursor, body->strings, body->memoryBacked, false, true, !attributes, attributes);
}

// Makes and links a child but does not initialise it. A template lends its content tag as the
// class: with a template "row" whose content tag is the registered class "panel", asking for "row"
// makes a panel and links it with the tag "panel".
CErrorTrace* CObject::addChild(CObject*& out, const CString& tag, const CString& name, bool useTemplates)
{
    // A read-only parent, or a name that a lookup would read otherwise, makes nothing: linkChild
    // refuses it with its message before it touches the (absent) child.
    if (readOnly || !CChildName::isValid(name))
        return linkChild(nullptr, tag, name, nullptr);

    CObject* fromTemplate = useTemplates ? findTemplate(this, tag) : nullptr;
    const CString& wanted = fromTemplate != nullptr ? fromTemplate->content->tag : tag;
    CCreateFunction create = nullptr;
    CObjectClass* record = nullptr;
    CObject* child = nullptr;
    CString childTag;
    if (findCreator(wanted, create, record)) {
        child = create(record);
        childTag = wanted;
    } else {
        // No class is registered for the wanted tag, so a plain CObject stands in and keeps the
        // tag that was asked for, not the template's content tag.
        child = CObject::create(&staticClassRecord());
        childTag = tag;
        if (fromTemplate != nullptr || (!tag.equals("template") && !tag.equals("content")))
            logPlainChild(name, wanted, fullName);
    }
    out = child;
    return linkChild(child, childTag, name, fromTemplate);
}

bool CObject::hasTemplate(const CString& tag) const
{
    return findTemplate(this, tag) != nullptr;
}

// First step of making a child at run time: the child is made and linked but not yet initialised.
// The caller can then reject it with refuseCreatedChild or complete it with finishCreateChild.
// Without requireTemplate, a tag that has no template falls back to the registered classes.
CErrorTrace* CObject::beginCreateChild(CObject*& child, const CString& tag, const CString& name, bool requireTemplate)
{
    child = nullptr;
    if (requireTemplate && !hasTemplate(tag)) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CObject_createChild_NoTemplate Run-time template '%1' "
                                   "does not exist."),
                           tag);
    }
    // addChild sets its output before linking and may still fail, so child is filled in after
    // success alone and stays null on an error.
    CObject* made = nullptr;
    CErrorTrace* error = addChild(made, tag, name, true);
    if (error != nullptr)
        return passUp(error, __LINE__);
    child = made;
    return nullptr;
}

// tag and name are read after the child is gone, so they must not refer to texts that the child
// holds.
CErrorTrace* CObject::refuseCreatedChild(CObject* child, const CString& tag, const CString& name)
{
    destroyTree(child);
    return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                       CString("@qorstr_CObject_createChild_InvalidObjectClass Object of invalid "
                               "class created (child tag '%1', child name '%2')."),
                       tag, name);
}

// Runs the life cycle in the same order as loadElementNode, with the arguments set before init so
// that init sees them. runtime is kept as a pointer, not copied. On an error the child stays where
// it is: nothing is destroyed here.
CErrorTrace* CObject::finishCreateChild(CObject* child, CAttrMap* runtime, const CAttrMap* arguments)
{
    child->runtimeAttributes = runtime;
    if (arguments != nullptr) {
        CErrorTrace* error = child->applyAttributes(*arguments, false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    CErrorTrace* error = child->init();
    if (error != nullptr)
        return passUp(error, __LINE__);
    error = child->postInit();
    if (error != nullptr)
        return passUp(error, __LINE__);
    error = child->initChilds();
    if (error != nullptr)
        return passUp(error, __LINE__);
    return nullptr;
}

} // namespace qor
