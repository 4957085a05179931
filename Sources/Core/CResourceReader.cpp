/*
 * Picks one source for a name in open, either a memory reader over embedded bytes or a file
 * reader, and passes the later stream calls to it through inner(). Errors from that reader come
 * back with a location of this class added to the chain. The reader object owns the chosen source
 * and deletes it on the next open or on destruction.
 */
#include "CResourceReader.h"

#include "CErrorTrace.h"
#include "CFileReader.h"
#include "CMemoryReader.h"
#include "CResourceDirectory.h"
#include "CString.h"
#include "CSystem.h"

namespace qor {

namespace {

bool isSlash(unsigned c)
{
    return c == '/' || c == '\\';
}

} // namespace

CResourceReader::~CResourceReader()
{
    delete m_inner;
}

bool CResourceReader::isAbsolutePath(const CString& name)
{
    if (name.length() >= 1 && isSlash(name.charAt(0)))
        return true;
    // The length test guards the reads at positions 1 and 2; a shorter name leaves drive at 0,
    // which is no letter. "C:\a" is absolute, while "C:a" is not, because it depends on the
    // current folder of that drive.
    unsigned drive = name.length() >= 3 ? name.charAt(0) : 0;
    bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    return letter && name.charAt(1) == ':' && isSlash(name.charAt(2));
}

CErrorTrace* CResourceReader::open(const CString& name)
{
    // The state is reset before the lookup, so a failed open never leaves the previous resource
    // readable or m_embedded set from it.
    delete m_inner;
    m_inner = nullptr;
    m_embedded = false;

    const void* data = nullptr;
    int32_t size = 0;
    if (findResource(name, data, size)) {
        m_inner = new CMemoryReader(data, size);
        m_embedded = true;
        return nullptr;
    }

    // Not embedded: a file, but never one found through the host's current folder. A relative
    // name is looked up below the module's folder. A refused or failed file stays the inner
    // reader, so later operations fail with the file reader's messages.
    auto* file = new CFileReader;
    m_inner = file;
    CString path(name);
    if (!isAbsolutePath(name)) {
        // A relative module folder is refused as well, since joining it with the name would again
        // depend on the current folder.
        if (moduleFolder.isEmpty() || !isAbsolutePath(moduleFolder)) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CResourceReader_open_NoFolder Resource '%1' is not embedded and the "
                               "module's folder is unknown.",
                               name);
        }
        // No separator is inserted, so moduleFolder has to end in a slash: "C:/app/" and "a.txt"
        // give "C:/app/a.txt".
        path = moduleFolder;
        path.append(name);
    }
    if (CErrorTrace* chain = file->open(path, 0))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CPosInputStream& CResourceReader::inner()
{
    // Used before any open: an unopened file reader fails every operation with its own message.
    if (m_inner == nullptr)
        m_inner = new CFileReader;
    // A null m_inner was replaced just above, so the forwarding methods can use the result without
    // a test.
    return *m_inner;
}

const uint8_t* CResourceReader::getDataPointer()
{
    // This goes round inner(): before any open it returns null and creates no reader.
    return m_inner != nullptr ? m_inner->getDataPointer() : nullptr;
}

CErrorTrace* CResourceReader::consume(int32_t count)
{
    if (CErrorTrace* chain = inner().consume(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CResourceReader::read(void* buffer, int32_t count)
{
    if (CErrorTrace* chain = inner().read(buffer, count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CResourceReader::readStreamed(void* buffer, int32_t& count)
{
    if (CErrorTrace* chain = inner().readStreamed(buffer, count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CResourceReader::getPosition(int64_t& position)
{
    if (CErrorTrace* chain = inner().getPosition(position))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CResourceReader::setPosition(int64_t position)
{
    if (CErrorTrace* chain = inner().setPosition(position))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CResourceReader::getSize(int64_t& size)
{
    if (CErrorTrace* chain = inner().getSize(size))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
