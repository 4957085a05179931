// A typed attribute value: the form in which every described object keeps its configuration and
// every command, event and notification carries its arguments.
//
// A value has one type, its primary form, and caches the other scalar forms once they have been
// read: a text read as an integer is parsed once, later integer reads return the cached number.
// Conversions go through one fixed table indexed by (type, wanted form); a form that does not
// convert gives the reader's default and caches nothing. Bool and real never convert into each
// other. Pointer values carry an opaque pointer or handle that converts to nothing and is never
// owned.
//
// Text grammars (the rules by which every described text becomes a number or a flag):
// - integer: CString::toInt (optional "-", decimal digits, or hexadecimal after "0x", "0X", "#" or
//   "$"; 32-bit wrap-around, so "4294967297" is 1);
// - real: optional leading "-", digits, at most one "." or ",", digits, nothing else (" 1", "1e3"
//   and "1.5.2" do not convert; "" and "-" give 0.0);
// - bool: exactly "0", "false", "1" or "true".
// A real becomes an integer rounded half away from zero (wrapping to 32 bits; NaN, infinities and
// magnitudes of 2^63 or more do not convert) and a text with exactly four decimals.
//
// Two flag bits (queued, setter resolved) and the fields nextQueued and setter belong to the slot
// that holds the value in its object's attribute store, not to its content: every change of
// content keeps them. They let an object queue its class setters in place without allocating.
//
// Threading: reads write the cache, so a value is used by one thread at a time (the thread that
// owns its object tree).
#pragma once

#include "CCheckedObject.h"
#include "CString.h"

#include <cstdint>

namespace qor {

class CAttrValue;
class CErrorTrace;
class CObject;

// A class setter: takes the object and the attribute's stored value, returns an error chain or
// null (see CObjectClass.h).
using CAttrSetter = CErrorTrace* (*)(CObject* object, CAttrValue& value);

class CAttrValue : public CCheckedObject {
public:
    enum Type : int32_t {
        typeBool = 0,
        typeReal = 1,
        typeInt = 2,
        typeText = 3,
        typePointer = 4,
        typeEmpty = 5,
    };

    enum Flag : int32_t {
        flagBool = 0x01,
        flagReal = 0x02,
        flagInt = 0x04,
        flagText = 0x08,
        flagPointer = 0x10,
        flagQueued = 0x20,         // waits in its object's queue of pending setters
        flagSetterResolved = 0x40, // setter holds the result of the class lookup
        flagSlotBits = flagQueued | flagSetterResolved,
    };

    // Empty, no flags, no text.
    CAttrValue() = default;
    // A copy of the other's content (as assign does) in a fresh slot: queue and setter bits clear.
    CAttrValue(const CAttrValue& other);
    // Content only; this value's slot bits stay (same as assign).
    CAttrValue& operator=(const CAttrValue& other);
    ~CAttrValue();

    // Stores the value the text denotes: an integer text becomes typeInt, the empty text makes the
    // value empty, exactly "true"/"false" become typeBool, anything else stays typeText (so "0.5",
    // "TRUE" and " 5" stay texts).
    void setFromText(const CString& text);
    // The same for a zero-terminated 8-bit text, taken byte for byte; null is the empty text.
    void setFromText(const char* text);
    // Stores the text as a text value whatever it looks like (a name such as "5" stays a text).
    void setText(const CString& text);
    CAttrValue& setInt(int32_t value);
    CAttrValue& setDouble(double value);
    CAttrValue& setPointer(void* value);
    // Copies the other's type, content and cached forms except its cached text (a text value's
    // text is copied); this value's slot bits stay. Assigning a value to itself changes nothing.
    void assign(const CAttrValue& other);

    // The value in that form, converted and cached on first use; the default when it does not
    // convert.
    bool getBool(bool defaultValue) const;
    int32_t getInt(int32_t defaultValue) const;
    double getDouble(double defaultValue) const;
    // The pointer of a pointer value; null for every other value.
    void* getPointer() const;
    // The text form, converted and cached on first use; the shared empty string when the value has
    // none (a pointer). The reference stays valid until the value's content next changes.
    const CString& toString() const;

    Type type() const { return m_type; }
    int32_t flags() const { return m_flags; }
    bool isEmpty() const { return m_type == typeEmpty; }

    // --- slot bookkeeping of the owning object's queue of pending setters -------------------
    bool isQueued() const { return (m_flags & flagQueued) != 0; }
    void setQueued(bool queued);
    bool isSetterResolved() const { return (m_flags & flagSetterResolved) != 0; }
    // Stores the class lookup's result (null: the class has no setter) and marks it resolved.
    void setResolvedSetter(CAttrSetter found);
    CAttrSetter setter() const { return m_setter; }
    CAttrValue* nextQueued() const { return m_nextQueued; }
    void setNextQueued(CAttrValue* next) { m_nextQueued = next; }

    // One cell of the conversion table: writes the wanted form to out and returns true, or
    // returns false when the value does not convert. Public only for the table in the .cpp.
    using Converter = bool (*)(const CAttrValue& value, void* out);

private:
    friend struct CAttrValueConverters;

    void deleteText();
    // Flags become the slot bits plus formBits; text kept as it is.
    void setContentFlags(int32_t formBits) { m_flags = (m_flags & flagSlotBits) | formBits; }

    CAttrValue* m_nextQueued = nullptr;
    CAttrSetter m_setter = nullptr;
    // The cache is logically part of the value: reads fill it.
    mutable int32_t m_flags = 0;
    Type m_type = typeEmpty;
    mutable uint8_t m_boolValue = 0;
    mutable double m_realValue = 0.0;
    mutable int32_t m_intValue = 0;
    mutable CString* m_text = nullptr; // owned
    void* m_pointer = nullptr;         // never owned, never interpreted
};

// The decimal grammar of real texts (see the header comment). Returns false when the text does
// not follow it. Integral parts beyond 18 digits keep accumulating in double precision, and
// fraction digits beyond the 18th still have to be digits but no longer add to the value; an
// integral part beyond the range of a double returns false too, so a result is always finite.
bool parseDecimalText(const CString& text, double& out);

} // namespace qor
