/*
 * Stores one value under the type it was given and converts it on demand to the other forms. The
 * setters replace the content and leave a single form bit set; the getters look for the wanted
 * form's bit, else go through the converter table by type and form, and keep the result beside the
 * original. The type does not change by reading. Const readers therefore write to the object, so
 * the owning thread's rule covers reads as much as writes. parseDecimalText supplies the number
 * grammar for text read as a real.
 */
#include "CAttrValue.h"

#include <cmath>

namespace qor {

namespace {

// The values index both kFormBit and the columns of the converter table. formCount also counts the
// table's last column, for empty, which has no form here.
enum Form { formBool = 0, formReal = 1, formInt = 2, formText = 3, formPointer = 4, formCount = 6 };

constexpr int32_t kFormBit[5] = {CAttrValue::flagBool, CAttrValue::flagReal, CAttrValue::flagInt, CAttrValue::flagText,
                                 CAttrValue::flagPointer};

// The decimal grammar keeps exact 64-bit accumulation up to this many digits.
constexpr int kMaxExactDigits = 18;

bool isDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Reads an optional "-", digits, and an optional "." or "," with more digits. For "-12,5" integral
// is 12, numerator 5 and denominator 10, so the sum is 12.5 and the result -12.5. Either run of
// digits may be missing: "", "-" and "." all give 0. On failure out is not written.
bool parseDecimalText(const CString& text, double& out)
{
    const int n = text.length();
    int i = 0;
    bool negative = false;
    if (n > 0 && text.charAt(0) == '-') {
        negative = true;
        i = 1;
    }
    int64_t integral = 0;
    double bigIntegral = 0.0;
    int integralDigits = 0;
    for (; i < n && isDigit(text.charAt(i)); ++i) {
        const int digit = static_cast<int>(text.charAt(i) - '0');
        if (integralDigits < kMaxExactDigits)
            integral = integral * 10 + digit;
        else
            bigIntegral = bigIntegral * 10.0 + digit;
        // At the 18th digit the exact sum moves into the double, which takes the digits from the
        // 19th on; one more step in 64 bits could overflow.
        if (integralDigits == kMaxExactDigits - 1)
            bigIntegral = static_cast<double>(integral);
        ++integralDigits;
    }
    int64_t numerator = 0;
    int64_t denominator = 1;
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        int fractionDigits = 0;
        for (++i; i < n && isDigit(text.charAt(i)); ++i) {
            // Further fraction digits are passed over but still consumed, so a long fraction
            // reaches the end of the text and is accepted; denominator stops at 10 to the 18th,
            // which fits 64 bits.
            if (fractionDigits >= kMaxExactDigits)
                continue;
            numerator = numerator * 10 + static_cast<int>(text.charAt(i) - '0');
            denominator *= 10;
            ++fractionDigits;
        }
    }
    if (i != n)
        return false;
    const double whole = integralDigits >= kMaxExactDigits ? bigIntegral : static_cast<double>(integral);
    // An integral part too long for a double (309 digits and more) is no number, like any other
    // text outside the grammar: readers keep their default instead of an infinity.
    if (!std::isfinite(whole))
        return false;
    const double sum = whole + static_cast<double>(numerator) / static_cast<double>(denominator);
    // Subtracting from 0.0 instead of negating makes "-0" a plain 0.0 without a sign.
    out = negative ? 0.0 - sum : sum;
    return true;
}

// The cells of the conversion table. Each writes the wanted form (bool as uint8_t, real as double,
// integer as int32_t, text as CString, pointer as void*) and says whether the value converts.
struct CAttrValueConverters {
    static bool never(const CAttrValue&, void*) { return false; }

    static bool boolToInt(const CAttrValue& v, void* out)
    {
        *static_cast<int32_t*>(out) = v.m_boolValue != 0 ? 1 : 0;
        return true;
    }
    static bool boolToText(const CAttrValue& v, void* out)
    {
        static_cast<CString*>(out)->assignC(v.m_boolValue != 0 ? "true" : "false");
        return true;
    }

    static bool realToInt(const CAttrValue& v, void* out)
    {
        const double x = v.m_realValue;
        // Rounds to the nearest integer with halves away from zero: 2.5 gives 3, and -2.5 gives
        // -floor(3.0) = -3.
        const double rounded = x < 0.0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
        // Beyond the 64-bit range (and for NaN) there is no integer to truncate.
        if (!(rounded > -9223372036854775808.0 && rounded < 9223372036854775808.0))
            return false;
        // Keeps the low 32 bits, so a result outside the 32-bit range wraps instead of failing:
        // 4294967301.0 gives 5.
        const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(rounded));
        *static_cast<int32_t*>(out) = static_cast<int32_t>(static_cast<uint32_t>(bits));
        return true;
    }
    static bool realToText(const CAttrValue& v, void* out)
    {
        *static_cast<CString*>(out) = CString::fromDouble(v.m_realValue, 4);
        return true;
    }

    static bool intToBool(const CAttrValue& v, void* out)
    {
        *static_cast<uint8_t*>(out) = v.m_intValue != 0 ? 1 : 0;
        return true;
    }
    static bool intToReal(const CAttrValue& v, void* out)
    {
        *static_cast<double*>(out) = static_cast<double>(v.m_intValue);
        return true;
    }
    static bool intToText(const CAttrValue& v, void* out)
    {
        *static_cast<CString*>(out) = CString::fromInt(v.m_intValue, 0, 10);
        return true;
    }

    static bool textToBool(const CAttrValue& v, void* out)
    {
        const CString& t = *v.m_text;
        if (t.equals("1") || t.equals("true")) {
            *static_cast<uint8_t*>(out) = 1;
            return true;
        }
        if (t.equals("0") || t.equals("false")) {
            *static_cast<uint8_t*>(out) = 0;
            return true;
        }
        // Any other text does not convert and the reader gets its default, whereas an integer 2 is
        // true through intToBool.
        return false;
    }
    static bool textToReal(const CAttrValue& v, void* out)
    {
        return parseDecimalText(*v.m_text, *static_cast<double*>(out));
    }
    static bool textToInt(const CAttrValue& v, void* out)
    {
        bool ok = false;
        *static_cast<int32_t*>(out) = v.m_text->toInt(0, &ok);
        return ok;
    }

    // An empty value does convert, to false, 0.0, 0 and "", so a getter's default is not used for
    // it.
    static bool emptyToBool(const CAttrValue&, void* out)
    {
        *static_cast<uint8_t*>(out) = 0;
        return true;
    }
    static bool emptyToReal(const CAttrValue&, void* out)
    {
        *static_cast<double*>(out) = 0.0;
        return true;
    }
    static bool emptyToInt(const CAttrValue&, void* out)
    {
        *static_cast<int32_t*>(out) = 0;
        return true;
    }
    static bool emptyToText(const CAttrValue&, void* out)
    {
        static_cast<CString*>(out)->assignC("");
        return true;
    }

    // Rows: the value's type; columns: the wanted form (bool, real, integer, text, pointer, empty).
    // The diagonal and the empty column are never consulted (the own form is always valid and no
    // reader asks for an empty form); they hold nothing.
    static constexpr CAttrValue::Converter table[6][formCount] = {
        /* bool    */ {nullptr, never, boolToInt, boolToText, never, nullptr},
        /* real    */ {never, nullptr, realToInt, realToText, never, nullptr},
        /* integer */ {intToBool, intToReal, nullptr, intToText, never, nullptr},
        /* text    */ {textToBool, textToReal, textToInt, nullptr, never, nullptr},
        /* pointer */ {never, never, never, never, nullptr, nullptr},
        /* empty   */ {emptyToBool, emptyToReal, emptyToInt, emptyToText, never, nullptr},
    };

    // Reads one form through the table: cached form, else converted and cached.
    static bool read(const CAttrValue& v, Form form, void* out)
    {
        // Leaves out untouched when the form is already valid; the getters therefore load out with
        // the cached member before they call.
        if ((v.m_flags & kFormBit[form]) != 0)
            return true;
        // A failed conversion sets no bit, so it is tried again on the next read and the caller's
        // default is never kept as content. The type is the row index, so the rows must stay in
        // the order of the type numbers.
        if (!table[v.m_type][form](v, out))
            return false;
        v.m_flags |= kFormBit[form];
        return true;
    }
};

CAttrValue::CAttrValue(const CAttrValue& other)
{
    assign(other);
}

CAttrValue& CAttrValue::operator=(const CAttrValue& other)
{
    assign(other);
    return *this;
}

CAttrValue::~CAttrValue()
{
    deleteText();
}

void CAttrValue::deleteText()
{
    delete m_text;
    m_text = nullptr;
}

void CAttrValue::setFromText(const CString& text)
{
    bool isInteger = false;
    // Integers are tried first, so "1" and "0" become integers, not booleans; getBool still reads
    // them as true and false. Text that is no integer, not empty and not "true" or "false" stays
    // text.
    const int32_t number = text.toInt(0, &isInteger);
    if (isInteger) {
        deleteText();
        setContentFlags(flagInt);
        m_type = typeInt;
        m_intValue = number;
        return;
    }
    if (text.isEmpty()) {
        // A text object still held is invalid from now on (its bit is clear).
        setContentFlags(0);
        m_type = typeEmpty;
        return;
    }
    if (text.equals("true") || text.equals("false")) {
        deleteText();
        setContentFlags(flagBool);
        m_type = typeBool;
        m_boolValue = text.equals("true") ? 1 : 0;
        return;
    }
    // setText copies before replacing: text may be this value's own cached text.
    setText(text);
}

void CAttrValue::setText(const CString& text)
{
    // The copy is made first because text may refer to m_text, which the next line deletes.
    CString* copy = new CString(text);
    deleteText();
    m_text = copy;
    setContentFlags(flagText);
    m_type = typeText;
}

void CAttrValue::setFromText(const char* text)
{
    setFromText(CString(text));
}

CAttrValue& CAttrValue::setInt(int32_t value)
{
    deleteText();
    setContentFlags(flagInt);
    m_type = typeInt;
    m_intValue = value;
    return *this;
}

CAttrValue& CAttrValue::setDouble(double value)
{
    deleteText();
    setContentFlags(flagReal);
    m_type = typeReal;
    m_realValue = value;
    return *this;
}

CAttrValue& CAttrValue::setPointer(void* value)
{
    // Only the cached text is released here and in the destructor; the object behind a stored
    // pointer is not owned.
    deleteText();
    setContentFlags(flagPointer);
    m_type = typePointer;
    m_pointer = value;
    return *this;
}

void CAttrValue::assign(const CAttrValue& other)
{
    if (&other == this)
        return;
    m_type = other.m_type;
    // Takes the cached forms along with the content but leaves the other value's slot bits behind.
    int32_t formBits = other.m_flags & ~flagSlotBits;
    if (m_type == typeText) {
        CString* copy = new CString(*other.m_text);
        deleteText();
        m_text = copy;
    } else {
        // Cached text of a value of another type is not copied; toString makes it again when
        // asked. A text object this value still holds stays allocated without its bit until it is
        // replaced or deleted.
        formBits &= ~flagText;
    }
    setContentFlags(formBits);
    if (formBits & flagBool)
        m_boolValue = other.m_boolValue;
    if (formBits & flagReal)
        m_realValue = other.m_realValue;
    if (formBits & flagInt)
        m_intValue = other.m_intValue;
    if (formBits & flagPointer)
        m_pointer = other.m_pointer;
}

bool CAttrValue::getBool(bool defaultValue) const
{
    // Starts from the cached form, since read reports success without writing when the bit is set;
    // otherwise an indeterminate value would be stored back below.
    uint8_t result = m_boolValue;
    if (!CAttrValueConverters::read(*this, formBool, &result))
        return defaultValue;
    m_boolValue = result;
    return m_boolValue != 0;
}

int32_t CAttrValue::getInt(int32_t defaultValue) const
{
    int32_t result = m_intValue;
    if (!CAttrValueConverters::read(*this, formInt, &result))
        return defaultValue;
    m_intValue = result;
    return m_intValue;
}

double CAttrValue::getDouble(double defaultValue) const
{
    double result = m_realValue;
    if (!CAttrValueConverters::read(*this, formReal, &result))
        return defaultValue;
    m_realValue = result;
    return m_realValue;
}

void* CAttrValue::getPointer() const
{
    // No other type converts to a pointer, so a value of any other type reads as null.
    if ((m_flags & flagPointer) != 0)
        return m_pointer;
    void* unused = nullptr;
    CAttrValueConverters::table[m_type][formPointer](*this, &unused);
    return nullptr;
}

const CString& CAttrValue::toString() const
{
    if ((m_flags & flagText) != 0)
        return *m_text;
    CString converted;
    // Calls the table directly because the result needs an object of its own in m_text. A pointer
    // value has no text: it gives the shared empty string and caches nothing.
    if (!CAttrValueConverters::table[m_type][formText](*this, &converted))
        return g_emptyString;
    CString* copy = new CString(converted);
    // m_text may still hold text from earlier content whose bit was cleared. The reference
    // returned below points into this value and ends with its next change of content or its
    // destruction.
    delete m_text;
    m_text = copy;
    m_flags |= flagText;
    return *m_text;
}

void CAttrValue::setQueued(bool queued)
{
    if (queued)
        m_flags |= flagQueued;
    else
        m_flags &= ~flagQueued;
}

void CAttrValue::setResolvedSetter(CAttrSetter found)
{
    m_setter = found;
    // The bit records that the search was made, which tells a value without a setter from one not
    // yet looked up.
    m_flags |= flagSetterResolved;
}

} // namespace qor
