// Test support for the described parameter classes: the tree of AudioTreeTest (a shared root and an
// instance whose "plugin" holds an audio environment and a collector), plus objects made the way the
// description loader makes them (linked first, attributes stored with setters queued, then init,
// postInit and initChilds), parameter definitions with real converters in the shared tree, and a
// listener that collects debug-log lines.
#pragma once

#include "AudioParamTestSupport.h"

#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterReal.h"

#include "Core/CLogListener.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Collects the debug-log lines written while it is registered.
class LogCapture : public CLogListener {
public:
    LogCapture() : m_previous(logListener) { logListener = this; }
    ~LogCapture() override { logListener = m_previous; }
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }

    std::vector<std::string> lines;

private:
    CLogListener* m_previous;
};

class ParamDefinitionTest : public AudioTreeTest {
protected:
    // Makes a T under parent with its own class record and runs its life cycle. The message of the
    // first failing step goes to *failure (the object is then destroyed and null returned); without
    // failure a failing step fails the test.
    template <class T>
    T* make(CObject* parent, const char* tag, const char* name, const Attrs& attrs, std::string* failure = nullptr)
    {
        m_records.emplace_back(std::make_unique<CObjectClass>());
        CObjectClass* record = m_records.back().get();
        T::registerHandlers(record);
        CObject* object = T::create(record);
        EXPECT_EQ(nullptr, parent->linkChild(object, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, object->setAttributeText(CString(key), CString(value), false));
        CErrorTrace* chain = object->init();
        if (chain == nullptr)
            chain = object->postInit();
        if (chain == nullptr)
            chain = object->initChilds();
        if (chain != nullptr) {
            const std::string message = takeMessage(chain);
            if (failure != nullptr)
                *failure = message;
            else
                ADD_FAILURE() << "life cycle of " << name << " failed: " << message;
            CObject::destroyTree(object);
            return nullptr;
        }
        if (failure != nullptr)
            failure->clear();
        return static_cast<T*>(object);
    }

    // Converters in the shared tree: "cvt-real" (2 decimals, label "dB") and "cvt-enum" ("Off;On").
    void makeConverters()
    {
        make<CAudioParamConverterReal>(shared, "audio:cvt-real", "cvt-real", {{"decimals", "2"}, {"label", "dB"}});
        make<CAudioParamConverterEnum>(shared, "audio:cvt-enum", "cvt-enum",
                                       {{"state-names", "Off;On"}, {"label", "sw"}});
    }

    // A definition "audio:param" in the shared tree.
    CAudioParamDef* makeDef(const char* name, const Attrs& attrs, std::string* failure = nullptr)
    {
        return make<CAudioParamDef>(shared, "audio:param", name, attrs, failure);
    }

    // The collector's parameter paramName, defined from a definition.
    CAudioParam* defineFrom(const char* paramName, const CAudioParamDef* definition)
    {
        CAudioParam* param = collector->getParam(CString(paramName));
        param->define(definition->info, nullptr, CAudioParamChangeContext());
        return param;
    }

private:
    std::vector<std::unique_ptr<CObjectClass>> m_records;
};

} // namespace qor::test
