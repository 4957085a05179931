// A module built from the product's start-up code whose factory table holds a tag twice, so that
// every load fails in start-up. With QOR_TEST_REPORT_FATAL_WINDOW=1 in the environment it reports
// what its fatal error window showed through the environment variable QOR_TEST_FATAL_WINDOW
// (created flag, class name and details, one per line), which the loading program reads after the
// load failed and the module is gone again; the report closes the window as the user would.
#include <windows.h>

#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSystem.h"
#include "Module/AppInit.h"
#include "Module/CModuleHolder.h"

#include <string>

namespace {

const qor::CFactoryEntry kTwiceATag[] = {
    QOR_FACTORY_CLASS("core:object", qor::CObject),
    QOR_FACTORY_CLASS("core:object", qor::CObject),
    QOR_FACTORY_END,
};

std::wstring wide(const qor::CString& text)
{
    std::wstring out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<wchar_t>(text.charAt(i)));
    return out;
}

void reportFatalWindow(const qor::platform::FatalWindowInfo& info)
{
    const std::wstring report = std::wstring(info.created ? L"created" : L"not created") + L"\n" +
                                wide(info.className) + L"\n" + wide(info.details);
    SetEnvironmentVariableW(L"QOR_TEST_FATAL_WINDOW", report.c_str());
}

bool reportRequested()
{
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(L"QOR_TEST_REPORT_FATAL_WINDOW", value, 4) == 1 && value[0] == L'1';
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        if (reportRequested())
            qor::platform::setFatalWindowHook(reportFatalWindow);
        qor::CStartupSteps steps = qor::productStartupSteps();
        steps.factoryTable = kTwiceATag;
        return qor::moduleProcessAttach(module, steps) ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH)
        qor::moduleProcessDetach();
    return TRUE;
}
