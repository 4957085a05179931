// CUIParamChangeGroup: lets one control change several parameters (or one parameter in several
// groups) as a single undo step titled by what changed. It keeps one transaction of the audio
// interface client open between operations; every UI parameter added makes its bridge send under
// that transaction. commit submits it (titled from the visual names of the parameters that sent
// changes, with their group names for grouped parameters) or removes it when nothing was sent,
// then opens the next; finish always removes it.
//
// Not a described object: the control array and the control surface each own one, call setClient
// in their init and release in their uninit (which removes the transaction still open).
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CMap.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CUIParam;

class CUIParamChangeGroup {
public:
    CUIParamChangeGroup() = default;
    CUIParamChangeGroup(const CUIParamChangeGroup&) = delete;
    CUIParamChangeGroup& operator=(const CUIParamChangeGroup&) = delete;

    // Binds the client and opens the first transaction; returns its id.
    int32_t setClient(CAudioInterfaceClient* client);
    // Puts a parameter with a bridge under the open transaction (once).
    void add(CUIParam* param);
    // Ends the transaction as one undo step (or removes it when nothing was sent) and opens the
    // next.
    void commit(const CString& defaultTitle);
    // Ends it like commit with an empty title and opens a mergeable one (merge flag 1, id -1).
    void commitAndReopen();
    // Removes the transaction (the values sent stay) and opens the next.
    void finish();
    // Removes the open transaction, detaches the bridges and forgets the client.
    void release();
    // The undo step's title from touchedByGroup.
    CString makeTitle(const CString& defaultTitle) const;

    CPtrArray params;                        // CUIParam*, not owned
    CAudioInterfaceClient* client = nullptr; // not owned
    CMap<CString, CStringArray> touchedByGroup;
    bool allUngrouped = true;
    int32_t undoId = -1;

private:
    void close(const CString& title);
    void detachParams();
};

} // namespace qor
