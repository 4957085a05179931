/*
 * Gathers the changes of several UI parameters under one undo transaction and ends it either as a
 * titled step or by removal. add hands the open undoId to a parameter's bridge; close later asks
 * the bridges which of them sent something, fills touchedByGroup with their names and lets
 * makeTitle word the step. Each way of ending also detaches the parameters, so they must be added
 * again to count toward the transaction opened next.
 */
#include "CUIParamChangeGroup.h"

#include "CParamBridge.h"
#include "CUIParam.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Link/CAudioInterfaceClient.h"

namespace qor {

int32_t CUIParamChangeGroup::setClient(CAudioInterfaceClient* newClient)
{
    client = newClient;
    // Without a client the id is -1, which the other methods read as no open transaction. A
    // parameter added before this call would get that -1, so binding comes first.
    undoId = client != nullptr ? client->createUndoData(CString(), false, -1) : -1;
    return undoId;
}

void CUIParamChangeGroup::add(CUIParam* param)
{
    if (param == nullptr || param->bridge == nullptr)
        return;
    for (int i = 0; i < params.count(); ++i) {
        if (params.get(i) == param)
            return;
    }
    params.append(param);
    // One grouped parameter is enough to bring group names into the title, even if it sends
    // nothing itself.
    if (!param->bridge->isUngrouped())
        allUngrouped = false;
    param->bridge->setUndoTransaction(undoId);
}

void CUIParamChangeGroup::detachParams()
{
    for (int i = 0; i < params.count(); ++i) {
        auto* param = params.getAs<CUIParam>(i);
        if (param->bridge != nullptr)
            param->bridge->setUndoTransaction(-1);
    }
    params.setCount(0);
    allUngrouped = true;
}

void CUIParamChangeGroup::close(const CString& title)
{
    touchedByGroup.clear();
    if (undoId != -1 && client != nullptr) {
        for (int i = 0; i < params.count(); ++i) {
            auto* param = params.getAs<CUIParam>(i);
            if (param->bridge == nullptr || !param->bridge->hasSentChanges())
                continue;
            CString groupName;
            client->getGroupName(groupName, param->group);
            CStringArray& names = touchedByGroup.findOrInsert(groupName)->value;
            const CString& visual = param->bridge->getParamInfo().visualName;
            // Two parameters shown as Level in one group give one entry, which makeTitle then
            // words as a single change.
            bool known = false;
            for (int k = 0; k < names.count() && !known; ++k)
                known = names[k] == visual;
            if (!known)
                names.add(visual);
        }
        if (touchedByGroup.count() > 0)
            client->submitUndoData(undoId, makeTitle(title));
        else
            client->removeUndoData(undoId);
    }
    undoId = -1;
    // Must come last: the loop needs the list, and makeTitle reads allUngrouped, which this
    // resets.
    detachParams();
}

void CUIParamChangeGroup::commit(const CString& defaultTitle)
{
    close(defaultTitle);
    if (client != nullptr)
        undoId = client->createUndoData(CString(), false, -1);
}

void CUIParamChangeGroup::commitAndReopen()
{
    close(CString());
    if (client != nullptr)
        undoId = client->createUndoData(CString(), true, -1);
}

void CUIParamChangeGroup::finish()
{
    touchedByGroup.clear();
    if (undoId != -1 && client != nullptr)
        client->removeUndoData(undoId);
    undoId = -1;
    detachParams();
    if (client != nullptr)
        undoId = client->createUndoData(CString(), false, -1);
}

void CUIParamChangeGroup::release()
{
    touchedByGroup.clear();
    if (undoId != -1 && client != nullptr)
        client->removeUndoData(undoId);
    undoId = -1;
    detachParams();
    client = nullptr;
}

CString CUIParamChangeGroup::makeTitle(const CString& defaultTitle) const
{
    auto first = touchedByGroup.begin();
    if (first == touchedByGroup.end())
        return defaultTitle;
    const CStringArray& firstNames = first->value;
    CString title;
    // One name Cutoff under the key Osc 1 gives "Cutoff change (Osc 1)", whatever the default
    // title is.
    if (firstNames.count() == 1) {
        title = firstNames[0];
        title.appendC(" change");
        if (!allUngrouped) {
            title.appendC(" (");
            title.append(first->key);
            title.appendC(")");
        }
        return title;
    }
    title = defaultTitle;
    if (title.isEmpty() && firstNames.count() > 0) {
        title = firstNames[0];
        title.appendC(" change");
    }
    // The default title Envelope with touched groups A and B gives "Envelope (A) (B)".
    if (!allUngrouped) {
        for (const auto& node : touchedByGroup) {
            title.appendC(" (");
            title.append(node.key);
            title.appendC(")");
        }
    }
    return title;
}

} // namespace qor
