/*
 * Mirrors a stored text setting into an attribute of the same object. init reads the
 * configuration, attaches the bridge and performs the first load through onUpdate; later writes
 * come back as queued "update" commands that run onUpdate again. save only writes to the store, so
 * the attribute follows by that same path.
 */
#include "CSharedAttribute.h"

#include "CApplicationData.h"
#include "CByteBuffer.h"
#include "CErrorTrace.h"
#include "CInputStream.h"
#include "CLogListener.h"
#include "CMemoryReader.h"
#include "CObjectClass.h"

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Core/CSharedAttribute";

} // namespace

CSharedAttribute::CSharedAttribute() : m_bridge(this) {}

CSharedAttribute::~CSharedAttribute()
{
    // Members are destroyed in reverse order of declaration, which puts m_bridge last, after the
    // strings. Detaching here stops notifications while the whole object still exists, also when
    // uninit was not called.
    m_bridge.connect(nullptr, nullptr);
}

CObject* CSharedAttribute::create(CObjectClass* record)
{
    CSharedAttribute* object = new CSharedAttribute();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CSharedAttribute::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("update", QOR_COMMAND_HANDLER(CSharedAttribute, onUpdate, kSourcePath));
}

CErrorTrace* CSharedAttribute::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);

    m_store = getAttrBool(CString("is-global")) ? &CGlobalData : &CLocalData;
    m_attributeName = getAttr(CString("attribute"));
    if (m_attributeName.isEmpty())
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CSharedAttribute_init_NoAttribute No attached attribute "
                                   "name specified."));
    m_dataName = getAttr(CString("data-name"));
    if (m_dataName.isEmpty())
        m_dataName = getAttr(CString("name"));
    m_defaultValue = getAttr(CString("def-value"));

    // Attached before the first load, so a write that lands between the two still queues an update
    // instead of being missed.
    m_bridge.attach(*m_store, m_dataName);
    if (CErrorTrace* chain = onUpdate())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    return nullptr;
}

void CSharedAttribute::uninit()
{
    // Detached before the base class shuts down, so no write can queue an update for an object
    // that is half closed.
    m_bridge.connect(nullptr, nullptr);
    CObject::uninit();
}

CErrorTrace* CSharedAttribute::onUpdate()
{
    CByteBuffer bytes;
    // bytes stays empty when there is no usable value, and that selects the default below.
    if (m_store != nullptr)
        m_store->readValue(m_dataName, bytes, kTagTextSetting, false);

    CString text;
    if (bytes.isEmpty()) {
        text = m_defaultValue;
    } else {
        CMemoryReader reader(bytes.data(), bytes.size());
        if (CErrorTrace* chain = reader.readString(text)) {
            // The chain ends here: it is logged and deleted, and the update goes on with empty
            // text.
            logErrors(chain);
            delete chain;
            text = g_emptyString;
        }
    }
    if (CErrorTrace* chain = setAttributeText(m_attributeName, text, true))
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CSharedAttribute::save(const CString& text)
{
    if (m_store == nullptr)
        return nullptr;
    m_store->writeStringValue(m_dataName, text, this);
    return nullptr;
}

} // namespace qor
