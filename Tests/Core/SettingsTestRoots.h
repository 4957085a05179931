// Points both settings stores at a fresh folder tree for as long as it exists, so that a test
// never reads or writes the user's own settings: "user" and "all" stand for the per-user and the
// all-users application-data folders, "module" for the module's folder. Afterwards the stores go
// back to the system's folders, with their caches emptied.
#pragma once

#include "StreamTestFolder.h"

#include "Core/CApplicationData.h"

#include <string>

namespace qor::test {

class SettingsTestRoots {
public:
    explicit SettingsTestRoots(const std::string& name) : folder(name)
    {
        roots.perUser = CString(folder.file("user").c_str());
        roots.allUsers = CString(folder.file("all").c_str());
        roots.module = CString(folder.file("module").c_str());
        CGlobalData.setFolderRoots(&roots);
        CLocalData.setFolderRoots(&roots);
    }
    ~SettingsTestRoots()
    {
        CGlobalData.setFolderRoots(nullptr);
        CLocalData.setFolderRoots(nullptr);
    }
    SettingsTestRoots(const SettingsTestRoots&) = delete;
    SettingsTestRoots& operator=(const SettingsTestRoots&) = delete;

    // Forgets what the stores cached (the folders stay).
    void forgetCaches()
    {
        CGlobalData.setFolderRoots(&roots);
        CLocalData.setFolderRoots(&roots);
    }

    streamtest::TestFolder folder;
    CApplicationData::CFolderRoots roots;
};

} // namespace qor::test
