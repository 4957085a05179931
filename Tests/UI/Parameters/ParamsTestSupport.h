// Test support for the parameter bindings: the link fixture with editors whose "ui" holds bridges,
// selectors and owners of UI parameters, made the way the description loader makes them.
#pragma once

#include "Audio/Link/LinkTestSupport.h"

#include "UI/Parameters/CParamBridgeAudio.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CWindowProc.h"

#include "Core/CResourceDirectory.h"
#include "Core/CStringArray.h"
#include "Core/EmbeddedResource.h"

#include <cstring>

#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// The texts of a list, in order.
inline std::vector<std::string> texts(const CStringArray& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(text8(list[i]));
    return out;
}

// Enters one fixture of a program's table of embedded descriptions under its name and builds it
// under into (its templates become visible there).
inline CErrorTrace* loadFixture(const EmbeddedResource* table, const char* name, CObject* into)
{
    for (int i = 0; table[i].data != nullptr; ++i) {
        if (std::strcmp(table[i].name, name) != 0)
            continue;
        int32_t size = 0;
        std::memcpy(&size, table[i].data, 4);
        registerResource(CString(name), table[i].data + 4, size);
    }
    return into->loadFromResource(CString(name), false);
}

// An owner of UI parameters that records what its handler part hears: "register NAME",
// "active NAME", "inactive NAME", "change NAME first count" (direct mode) or "named ID first count".
class CParamOwner : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CParamOwner();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CObject::registerHandlers(record); }
    void onRegisterUIParam(CUIParam* param) override { heard.push_back("register " + nameOf(param)); }
    void onUIParamActivated(CUIParam* param) override { heard.push_back("active " + nameOf(param)); }
    void onUIParamDeactivated(CUIParam* param) override { heard.push_back("inactive " + nameOf(param)); }
    CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override
    {
        heard.push_back("change " + nameOf(param) + " " + std::to_string(first) + " " + std::to_string(count));
        return nullptr;
    }
    CErrorTrace* onNamedUIParamChange(const CNamedChange& change) override
    {
        heard.push_back("named " + std::to_string(change.id) + " " + std::to_string(change.first) + " " +
                        std::to_string(change.count));
        return nullptr;
    }
    static std::string nameOf(const CObject* object) { return text8(object->getAttr(CString("name"))); }
    std::vector<std::string> heard;
};

class ParamsTest : public LinkTest {
protected:
    // The window classes are registered once per process, by the first to ask: with the editor's
    // window procedure, as the window tests of this program register them, not the link's plain one.
    void SetUp() override
    {
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 "), CWindowProc::uiWindowProc));
        LinkTest::SetUp();
    }
    // An editor whose connector runs every message on the audio side and records it.
    Editor& openRecordingEditor() { return openEditor({}, true, Transport::recording); }

    CParamBridgeAudio* bridge(const Editor& editor, const char* name, const char* param)
    {
        return make<CParamBridgeAudio>(editor.ui, "ui:param-bridge", name,
                                       {{"interface-client", "ui.interface-client"}, {"param", param}});
    }
    CParamOwner* owner(const Editor& editor, const char* name = "owner")
    {
        return make<CParamOwner>(editor.ui, "test:param-owner", name, {});
    }
    CUIParam* uiParam(CObject* parent, const char* name, const Attrs& attrs, std::string* failure = nullptr)
    {
        return make<CUIParam>(parent, "ui:ui-param", name, attrs, failure);
    }
    // A manual value list of one paragraph per entry, rebuilt.
    CValueList* manualList(CObject* parent, const char* name, const char* separator,
                           const std::vector<const char*>& entries)
    {
        CValueList* list = make<CValueList>(parent, "ui:value-list-manual", name, {{"separator-char", separator}});
        for (const char* entry : entries) {
            CObject* p = nullptr;
            EXPECT_EQ(nullptr, list->addChild(p, CString("ui:textview-p"), CString("p"), false));
            EXPECT_EQ(nullptr, p->setAttributeText(CString("content"), CString(entry), true));
        }
        EXPECT_EQ(nullptr, list->rebuild());
        return list;
    }
    // A defined float parameter of the collector ("cvt-real", -100 to 100), row 0 the shared
    // default; single-group when asked.
    CAudioParam* defineParam(const char* name, const std::vector<double>& shared, bool singleGroup = false,
                             const char* converter = "cvt-real", double min = -100.0, double max = 100.0)
    {
        CAudioParamInfo definition;
        definition.name = name;
        definition.visualName = name;
        definition.format = floatFormat(1, 0);
        definition.format.isSingleGroup = singleGroup;
        definition.isStorable = true;
        definition.converterNames.add(CString(converter));
        EXPECT_EQ(nullptr, definition.parseConverterNames());
        definition.minValues.append(min);
        definition.maxValues.append(max);
        definition.setDefaultRowCount(1);
        definition.defaultRows.at(0)->assign(shared.data(), static_cast<int>(shared.size()));
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }
    // Host automation: the instance sets values of a group, then the editor's queue is delivered.
    void automate(CAudioParam* param, int32_t group, const std::vector<double>& values)
    {
        param->setValues(makeChange(group, 0, values, param->info.format), nullptr, CAudioParamChangeContext());
        pumpPending();
    }
    // The commands an editor sent since the last call.
    std::vector<std::string> sentSince(const Editor& editor)
    {
        CRecordingClientConnector* r = recorder(editor);
        std::vector<std::string> names = commandsOf(r->sent);
        r->sent.clear();
        return names;
    }
    // The first n int32 arguments of the last message of that command.
    std::vector<int32_t> lastArgs(const Editor& editor, const char* command, int n)
    {
        const std::vector<Bytes>& sent = recorder(editor)->sent;
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (commandOf(*it) != command)
                continue;
            CMemoryReader in(it->data(), static_cast<int32_t>(it->size()));
            CString name;
            delete in.readString(name);
            std::vector<int32_t> out(static_cast<size_t>(n), 0);
            for (int32_t& v : out)
                delete in.readInt32(v);
            return out;
        }
        return {};
    }
};

} // namespace qor::test
