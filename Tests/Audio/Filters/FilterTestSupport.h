// Test support for the filter generators: a shared tree in which generators, arrays and items are
// made the way the description loader makes them (linked, attributes stored with setters queued,
// init and postInit, the children, then initChilds; an object whose init fails is destroyed), the
// parameter values and name map of a design, and the frequency response of a description.
#pragma once

#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CObjectClass.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Every line of a chain; the chain is deleted.
inline std::vector<std::string> takeLines(CErrorTrace* chain)
{
    std::vector<std::string> lines;
    for (int i = 0; chain != nullptr && i < chain->count(); ++i)
        lines.push_back(text8(chain->line(i)));
    delete chain;
    return lines;
}

class FilterTreeTest : public ::testing::Test {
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

    // A T linked under parent with its attributes, after init and postInit; its children come
    // next, then finish. When init fails the object is destroyed, null is returned and the
    // chain's lines go to *failure (without failure the test fails).
    template <class T>
    T* begin(CObject* parent, const char* tag, const char* name, const Attrs& attrs = {},
             std::vector<std::string>* failure = nullptr)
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
        if (chain != nullptr) {
            const std::vector<std::string> lines = takeLines(chain);
            if (failure != nullptr)
                *failure = lines;
            else
                ADD_FAILURE() << "init of " << name << " failed: " << lines.front();
            CObject::destroyTree(object);
            return nullptr;
        }
        return static_cast<T*>(object);
    }

    template <class T>
    T* finish(T* object)
    {
        EXPECT_EQ(nullptr, object->initChilds());
        object->state = CObject::stateLoaded;
        return object;
    }

    // begin and finish, for objects without children.
    template <class T>
    T* make(CObject* parent, const char* tag, const char* name, const Attrs& attrs = {},
            std::vector<std::string>* failure = nullptr)
    {
        T* object = begin<T>(parent, tag, name, attrs, failure);
        return object != nullptr ? finish(object) : nullptr;
    }

    CObject* shared = nullptr;

private:
    std::vector<std::unique_ptr<CObjectClass>> m_records;
};

// The values and name map a module hands to a design.
struct DesignValues {
    DesignValues& set(const char* name, double value)
    {
        auto* node = names.findOrInsert(CString(name));
        node->value = int32_t(values.size());
        values.push_back(value);
        return *this;
    }
    DesignValues() = default;
    // The band parameters in the order of the product's band filters: "freq", "gain", "bw".
    DesignValues(double freq, double gain, double bw) { set("freq", freq).set("gain", gain).set("bw", bw); }
    void designInto(const CAudioFilterGen& gen, CAudioFilterDesc& desc, double sampleRate,
                    CQUELMContext* context = nullptr) const
    {
        gen.design(desc, sampleRate, values.data(), int32_t(values.size()), names, context, nullptr);
    }

    CAudioFilterParamNames names;
    std::vector<double> values;
};

// The response of a biquad section at f Hz.
inline std::complex<double> sectionResponse(const CAudioFilterSection& s, double f, double sampleRate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = s.numerator[0] + s.numerator[1] * z1 + s.numerator[2] * z2;
    const std::complex<double> den = 1.0 + s.denominator[0] * z1 + s.denominator[1] * z2;
    return num / den;
}

// The magnitude of the cascade of every section at f Hz.
inline double cascadeMagnitude(const CAudioFilterDesc& desc, double f, double sampleRate)
{
    std::complex<double> h = 1.0;
    for (int i = 0; i < desc.sections.count(); ++i)
        h *= sectionResponse(desc.sections[i], f, sampleRate);
    return std::abs(h);
}

inline double toDb(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

} // namespace qor::test
