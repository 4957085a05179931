// CString::createDirectories: folder creation along a path, kept apart from the string itself.
#include "CString.h"

#include "Platform/PlatformSystem.h"

namespace qor {

namespace {

bool isSeparator(unsigned code)
{
    return code == '/' || code == '\\';
}

} // namespace

bool CString::createDirectories() const
{
    if (m_length == 0)
        return false;
    CString path;
    int i = 0;
    // A run of separators at the start gives one "/".
    if (isSeparator(charAt(0))) {
        path.appendChar('/');
        while (i < m_length && isSeparator(charAt(i)))
            ++i;
    }
    while (i < m_length) {
        const int begin = i;
        while (i < m_length && !isSeparator(charAt(i)))
            ++i;
        path.append(mid(begin, i - begin));
        if (!platform::folderExists(path) && !platform::createFolder(path))
            return false;
        path.appendChar('/');
        // The separator that ended the component is the "/" just added; a second one in the same
        // run adds one more "/", further ones nothing.
        if (i < m_length)
            ++i;
        if (i < m_length && isSeparator(charAt(i))) {
            path.appendChar('/');
            while (i < m_length && isSeparator(charAt(i)))
                ++i;
        }
    }
    return true;
}

} // namespace qor
