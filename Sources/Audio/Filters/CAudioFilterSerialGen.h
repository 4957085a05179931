// CAudioFilterSerialGen ("audio:fltgen-serial") and its items ("audio:fltgen-serial-item"): a
// generator that runs the designs of other generators one after another into the same
// description, so their sections run in cascade.
//
// Each item names a generator by "fltgen" (required, an object path; the generator must be
// created before the item) and may scale the module's values by position with "adjust", a list of
// factors separated by ",": empty pieces are dropped; a piece is an optional "-", decimal digits,
// optionally "." (or ",") and more digits (a missing part counts as 0); any other piece, a blank
// included, is the factor 1.0. The item's design sees values[k] x factor[k], with factor 1.0 at
// and beyond the item's factor count (factors beyond the value count are ignored). The serial
// generator collects its items in child order in initChilds; without items it designs nothing.
//
// Errors (item init only): "fltgen" empty, naming nothing or naming no generator (the object
// model's lookup messages); the description loader then destroys the item.
//
// Threading: see CAudioFilterGen. design allocates nothing for up to 4 values.
#pragma once

#include "Audio/CInlineArray.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioFilterSerialGenItem;

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    static constexpr const char* kTag = "audio:fltgen-serial";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterSerialGen() = default;
    ~CAudioFilterSerialGen() override = default;

    // CObject::initChilds, then the items in child order.
    CErrorTrace* initChilds() override;
    // Each item's generator designs into desc with the item's scaled values; the rest is passed on.
    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override;

    int32_t itemCount() const { return m_items.count(); }

private:
    CPtrArray m_items; // CAudioFilterSerialGenItem*, in child order
};

class CAudioFilterSerialGenItem : public CObject {
public:
    static constexpr const char* kTag = "audio:fltgen-serial-item";
    using CFactorList = CInlineArray<double, 4>;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterSerialGenItem() = default;
    ~CAudioFilterSerialGenItem() override = default;

    // CObject::init, "fltgen", then the factors of "adjust".
    CErrorTrace* init() override;

    // The factors of an "adjust" text (see the file comment).
    static void parseFactors(const CString& text, CFactorList& factors);

    CAudioFilterGen* generator() const { return m_generator; }
    const CFactorList& factors() const { return m_factors; }

private:
    CAudioFilterGen* m_generator = nullptr;
    CFactorList m_factors;
};

} // namespace qor
