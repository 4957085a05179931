// CURLOpener ("ui:url-opener"): an invisible described object that opens its "url" attribute in
// the user's default web browser when its command "open-url" runs (buttons reach it with a view
// command). Only http and https addresses are opened; every blank is sent as "%20" (nothing else
// is escaped) and the address goes to the shell as UTF-16.
//
// Failure: an address of any other scheme (an empty one included) is not opened and the command
// returns "Only http and https web addresses can be opened: '%1'.". A browser that does not start
// is not reported.
//
// Threading: the editor's thread; the shell call may block it while the browser starts.
#pragma once

#include "Core/CObject.h"

namespace qor {

class CURLOpener : public CObject {
public:
    CURLOpener() = default;
    ~CURLOpener() override = default;

    static CObject* create(CObjectClass* record);
    // "release-child-bridged", "open-url".
    static void registerHandlers(CObjectClass* record);

    // Command "open-url": opens the current value of "url".
    [[nodiscard]] virtual CErrorTrace* onOpenUrl();

    // address with every blank replaced by "%20".
    static CString encodeBlanks(const CString& address);
    // Whether address starts with "http://" or "https://" (the scheme in any case).
    static bool isWebAddress(const CString& address);
};

} // namespace qor
