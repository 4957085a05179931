/*
 * Holds one font per style and finds the files through its child objects. initChilds() loads a
 * font at once or only notes its file in pendingFiles, and font() reads a noted file when the
 * style is first asked for. The index from styleIndex() ties the style names, the font array and
 * the pending files together.
 */
#include "CFontObject.h"

#include "ResourceObjectPrivate.h"

namespace qor {

namespace {

const char kUnknownFontStyle[] = "@qorstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.";

// In the order of the font array.
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

} // namespace

CFontObject::~CFontObject()
{
    for (int i = fonts.count() - 1; i >= 0; --i)
        delete fonts.getAs<CFont>(i);
}

CObject* CFontObject::create(CObjectClass* record)
{
    CFontObject* object = new CFontObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

int CFontObject::styleIndex(const CString& name)
{
    for (int i = 0; i < kStyleCount; ++i)
        if (name.equals(kStyleNames[i]))
            return i;
    return -1;
}

CFont* CFontObject::font(int style)
{
    if (style < 0 || style >= fonts.count())
        return nullptr;
    // Held over both the check and the load, so two threads asking for the same style do not both
    // read it.
    CCriticalSection::CScope scope(deferredDataSetLock()); // entered again by deferredDataSet
    CFont* held = fonts.getAs<CFont>(style);
    if (held == nullptr && style < kStyleCount) {
        held = deferredDataSet(held, pendingFiles[style]);
        *fonts.at(style) = held;
    }
    return held;
}

CErrorTrace* CFontObject::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Fonts beyond the known styles are freed before the array is cut to size, or their pointers
    // would be lost.
    for (int i = fonts.count() - 1; i >= kStyleCount; --i)
        delete fonts.getAs<CFont>(i);
    fonts.setCount(kStyleCount);

    for (int i = 0; i < children.count(); ++i) {
        const CObject* child = children.getAs<CObject>(i);
        if (!child->getAttrBool(CString("is-font-style")))
            continue;
        const CString& name = child->getAttr(CString("name"));
        const int style = styleIndex(name);
        if (style < 0)
            return appendError(nullptr, QOR_HERE, fullName, CString(kUnknownFontStyle), name);
        const CString& file = child->getAttr(CString("file"));
        // The old font goes, and the empty place makes font() read the file later.
        if (isProgramTableResource(file)) {
            // Read at the first font() of the style (ResourceObjectPrivate.h).
            delete fonts.getAs<CFont>(style);
            *fonts.at(style) = nullptr;
            pendingFiles[style] = file;
            continue;
        }
        CFont* loaded = new CFont();
        // When two children name the same style, the later one replaces the earlier.
        delete fonts.getAs<CFont>(style);
        *fonts.at(style) = loaded;
        // The new font is already in the array before it loads, so after a failure the destructor
        // still frees it.
        pendingFiles[style] = CString();
        if (CErrorTrace* chain = loaded->load(file))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        // Loading it once here reports a bad file during setup, and the font is then given up
        // until it is needed.
        if (isEmbeddedDataSet(file)) {
            // Read again at the first font() of the style (ResourceObjectPrivate.h).
            delete loaded;
            *fonts.at(style) = nullptr;
            pendingFiles[style] = file;
        }
    }
    return nullptr;
}

} // namespace qor
