#include "CFontObject.h"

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

CFont* CFontObject::font(int style) const
{
    return style >= 0 && style < fonts.count() ? fonts.getAs<CFont>(style) : nullptr;
}

CErrorTrace* CFontObject::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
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
        CFont* loaded = new CFont();
        delete fonts.getAs<CFont>(style);
        *fonts.at(style) = loaded;
        if (CErrorTrace* chain = loaded->load(child->getAttr(CString("file"))))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
