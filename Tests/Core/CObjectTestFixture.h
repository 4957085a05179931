// Test support for the object model: a described fixture class with registered attributes and a
// command, a log of life-cycle calls and setters, and a fixture that builds trees the way the
// description reader does (link, attributes with setters queued, init, postInit, children,
// initChilds, state 4).
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectClass.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qor::test {

inline std::vector<std::string> chainLines(const CErrorTrace* chain)
{
    std::vector<std::string> lines;
    for (int i = 0; chain != nullptr && i < chain->count(); ++i)
        lines.push_back(text8(chain->line(i)));
    return lines;
}

// Takes a chain, returns its lines and deletes it.
inline std::vector<std::string> takeChain(CErrorTrace* chain)
{
    std::vector<std::string> lines = chainLines(chain);
    delete chain;
    return lines;
}

// Records of what the fixture objects did, in order.
inline std::vector<std::string>& objectLog()
{
    static std::vector<std::string> log;
    return log;
}

inline const char kWidgetSourcePath[] = "Tests/Core/CTestWidget";

// A described class that registers, in this order, the attributes "alpha", "beta", "fail",
// "gamma" and "height" and the command "poke"; its operations follow CObject's in that order.
class CTestWidget : public CObject {
public:
    ~CTestWidget() override { log("delete"); }

    static CObject* create(CObjectClass* record)
    {
        CTestWidget* object = new CTestWidget();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }

    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerAttribute("alpha", QOR_ATTR_SETTER(CTestWidget, onSetAlpha, kWidgetSourcePath));
        record->registerAttribute("beta", QOR_ATTR_SETTER(CTestWidget, onSetBeta, kWidgetSourcePath));
        record->registerAttribute("fail", QOR_ATTR_SETTER(CTestWidget, onSetFail, kWidgetSourcePath));
        record->registerAttribute("gamma", QOR_ATTR_SETTER(CTestWidget, onSetGamma, kWidgetSourcePath));
        record->registerAttribute("height", QOR_ATTR_SETTER(CTestWidget, onSetHeight, kWidgetSourcePath));
        record->registerCommand("poke", QOR_COMMAND_HANDLER(CTestWidget, onPoke, kWidgetSourcePath));
    }

    [[nodiscard]] virtual CErrorTrace* onSetAlpha(CAttrValue& value) { return logSetter("alpha", value); }
    [[nodiscard]] virtual CErrorTrace* onSetBeta(CAttrValue& value) { return logSetter("beta", value); }
    [[nodiscard]] virtual CErrorTrace* onSetFail(CAttrValue& value)
    {
        CErrorTrace* chain = logSetter("fail", value);
        return appendError(chain, CString("Tests/Core/CTestWidget.cpp"), 1, g_emptyString,
                           CString("@qorstr_CTestWidget_onSetFail_Refused Value '%1' refused."), value.toString());
    }
    [[nodiscard]] virtual CErrorTrace* onSetGamma(CAttrValue& value) { return logSetter("gamma", value); }
    [[nodiscard]] virtual CErrorTrace* onSetHeight(CAttrValue& value) { return logSetter("height", value); }
    [[nodiscard]] virtual CErrorTrace* onPoke()
    {
        log("poke");
        return nullptr;
    }

    [[nodiscard]] CErrorTrace* init() override
    {
        log("init");
        return CObject::init();
    }
    [[nodiscard]] CErrorTrace* postInit() override
    {
        log("postInit");
        return CObject::postInit();
    }
    [[nodiscard]] CErrorTrace* initChilds() override
    {
        log("initChilds");
        return CObject::initChilds();
    }
    [[nodiscard]] CErrorTrace* onAddChild(CObject* child) override
    {
        log("onAddChild " + text8(child->getAttr("name")));
        return CObject::onAddChild(child);
    }
    void onRemoveChild(CObject* child) override { log("onRemoveChild " + text8(child->getAttr("name"))); }
    void uninit() override
    {
        log("uninit");
        CObject::uninit();
    }
    void detach() override
    {
        log("detach");
        CObject::detach();
    }

protected:
    void log(const std::string& what)
    {
        const std::string who = fullName.isEmpty() ? std::string("(root)") : text8(fullName);
        objectLog().push_back(who + " " + what);
    }
    [[nodiscard]] CErrorTrace* logSetter(const char* attr, CAttrValue& value)
    {
        log(std::string("set ") + attr + "=" + text8(value.toString()));
        return nullptr;
    }
};

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Every test runs with a registered shared tree (as after start-up), so no object becomes
// read-only, and with one instance root that has a notify server.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objectLog().clear();
        CObject::registerHandlers(&CObject::staticClassRecord());
        CTestWidget::registerHandlers(&widgetClass);
        CObject::registerHandlers(&plainClass);

        shared = new CObject();
        CObject::setSharedObject(shared);
        shared->initAsRoot();
        shared->setNotifyServer(nullptr);
        ASSERT_EQ(nullptr, shared->init());
        ASSERT_EQ(nullptr, shared->postInit());
        ASSERT_EQ(nullptr, shared->initChilds());

        root = makeRoot(1);
    }

    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
    }

    // A root with its own notify server, initialised without a description (state 3).
    CObject* makeRoot(int32_t serverId)
    {
        CObject* object = new CObject();
        object->initAsRoot();
        object->setNotifyServer(new CNotifyServer());
        EXPECT_EQ(nullptr, object->init());
        EXPECT_EQ(nullptr, object->postInit());
        EXPECT_EQ(nullptr, object->initChilds());
        return object;
    }

    // Made and linked by tag, its attributes stored with setters queued, init and postInit: what
    // the reader does before it reads the children.
    CObject* begin(CObject* parent, const char* name, const Attrs& attrs = {}, bool widget = true)
    {
        CObject* child = widget ? CTestWidget::create(&widgetClass) : CObject::create(&plainClass);
        const char* tag = widget ? "test:widget" : "core:object";
        EXPECT_EQ(nullptr, parent->linkChild(child, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, child->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, child->init());
        EXPECT_EQ(nullptr, child->postInit());
        return child;
    }

    // initChilds and state 4, after the children.
    CObject* finish(CObject* object)
    {
        EXPECT_EQ(nullptr, object->initChilds());
        object->state = CObject::stateLoaded;
        return object;
    }

    CObject* leaf(CObject* parent, const char* name, const Attrs& attrs = {}, bool widget = true)
    {
        return finish(begin(parent, name, attrs, widget));
    }

    CObject* plainLeaf(CObject* parent, const char* name, const Attrs& attrs = {})
    {
        return leaf(parent, name, attrs, false);
    }

public:
    CObjectClass widgetClass;
    CObjectClass plainClass;
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

} // namespace qor::test
