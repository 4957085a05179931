// Test support for the value converters: a shared root under which converters are made the way the
// description reader makes them (linked, attributes stored with setters queued, init, postInit,
// initChilds), and definition data holding only element ranges.
#pragma once

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"

#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CObjectClass.h"
#include "Core/CString.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor::convertertest {

using test::text8;

// The same text in UTF-16 form, so that both widths of CString are exercised.
inline CString wide(const char* text)
{
    CString s(text);
    s.toWide();
    return s;
}

// Takes a chain and returns its lines; the chain is deleted.
inline std::vector<std::string> takeChain(CErrorTrace* chain)
{
    std::vector<std::string> lines;
    for (int i = 0; chain != nullptr && i < chain->count(); ++i)
        lines.push_back(text8(chain->line(i)));
    delete chain;
    return lines;
}

// Definition data with one element per (min, max) pair.
class RangeInfo {
public:
    RangeInfo(std::initializer_list<std::pair<double, double>> ranges)
    {
        for (const auto& [min, max] : ranges) {
            info.minValues.append(min);
            info.maxValues.append(max);
        }
        info.format.elementSize = static_cast<int32_t>(ranges.size());
    }
    operator const CAudioParamInfo&() const { return info; }

    CAudioParamInfo info;
};

using Attrs = std::vector<std::pair<const char*, const char*>>;

// A registered shared root (as after start-up) under which each test makes its converters.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        shared = new CObject();
        CObject::setSharedObject(shared);
        shared->initAsRoot();
        shared->setNotifyServer(nullptr);
        ASSERT_EQ(nullptr, shared->init());
        ASSERT_EQ(nullptr, shared->postInit());
        ASSERT_EQ(nullptr, shared->initChilds());
    }

    void TearDown() override
    {
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
    }

    // Makes a T under the shared root and runs its life cycle; the chain of the first failing step
    // goes to *failure (the object is then destroyed and null returned). Without failure a
    // failing step fails the test.
    template <class T>
    T* make(const char* name, const Attrs& attrs, std::vector<std::string>* failure = nullptr)
    {
        records.emplace_back(std::make_unique<CObjectClass>());
        CObjectClass* record = records.back().get();
        T::registerHandlers(record);
        CObject* object = T::create(record);
        EXPECT_EQ(nullptr, shared->linkChild(object, CString("test:converter"), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, object->setAttributeText(CString(key), CString(value), false));
        CErrorTrace* chain = object->init();
        if (chain == nullptr)
            chain = object->postInit();
        if (chain == nullptr)
            chain = object->initChilds();
        if (chain != nullptr) {
            if (failure != nullptr)
                *failure = takeChain(chain);
            else
                ADD_FAILURE() << "life cycle of " << name << " failed: " << takeChain(chain).front();
            CObject::destroyTree(object);
            return nullptr;
        }
        if (failure != nullptr)
            failure->clear();
        return static_cast<T*>(object);
    }

    // valueToText with an empty item map.
    static std::string show(const CAudioParamConverter& converter, const CAudioParamInfo& info, double value,
                            int32_t style = CAudioParamConverter::styleDisplay)
    {
        const CAudioParamData noItems;
        return text8(converter.valueToText(info, 0, value, noItems, style));
    }

    CObject* shared = nullptr;
    std::vector<std::unique_ptr<CObjectClass>> records;
};

} // namespace qor::convertertest
