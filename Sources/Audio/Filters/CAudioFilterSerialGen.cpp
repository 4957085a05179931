/*
 * Runs a list of other generators into one description, giving each its own scaled copy of the
 * parameter values. Items resolve their generator and parse their factors in init; the serial
 * generator gathers them in child order in initChilds, and that order becomes the order of the
 * sections. In design the names map is passed on unchanged, which works because scaling keeps
 * every value at its position.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kAdjustAttr(CString::ConstantTag{}, "adjust");

bool isDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// The factor of one piece text[begin .. end), not empty; 1.0 when the piece is not a number.
double parseFactor(const CString& text, int begin, int end)
{
    // The first character is read without a bounds test, so the piece must not be empty;
    // parseFactors sees to that.
    int i = begin;
    const bool negative = text.charAt(i) == '-';
    if (negative)
        ++i;
    double whole = 0.0;
    for (; i < end && isDigit(text.charAt(i)); ++i)
        whole = whole * 10.0 + double(text.charAt(i) - '0');
    double fraction = 0.0;
    double scale = 1.0;
    if (i < end && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        for (++i; i < end && isDigit(text.charAt(i)); ++i) {
            // Fraction digits are gathered as a whole number and divided once at the end: "2.25"
            // gives 25 / 100 added to 2.
            fraction = fraction * 10.0 + double(text.charAt(i) - '0');
            scale *= 10.0;
        }
    }
    // Characters left over make the whole piece neutral, so "1e3" and "0.5x" both give 1.0.
    if (i != end)
        return 1.0;
    const double value = whole + fraction / scale;
    return negative ? -value : value;
}

} // namespace

CObject* CAudioFilterSerialGen::create(CObjectClass* record)
{
    auto* object = new CAudioFilterSerialGen();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterSerialGen::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterSerialGen::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    for (int i = 0; i < children.count(); ++i) {
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(children.getAs<CObject>(i)))
            m_items.append(item);
    }
    return nullptr;
}

void CAudioFilterSerialGen::design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                                   const CAudioFilterParamNames& names, CQUELMContext* context,
                                   const double* points) const
{
    CInlineArray<double, 4> scaled;
    scaled.setCount(valueCount, false);
    for (int i = 0; i < m_items.count(); ++i) {
        const auto* item = m_items.getAs<CAudioFilterSerialGenItem>(i);
        const CAudioFilterSerialGenItem::CFactorList& factors = item->factors();
        // Each item starts again from the caller's values, so factors do not build up along the
        // chain. Values 1000, 2 with the single factor 0.5 become 500, 2.
        for (int32_t k = 0; k < valueCount; ++k)
            scaled[k] = k < factors.count() ? factors[k] * values[k] : values[k];
        // Limits are tested on the scaled values: a factor that lifts the frequency above half the
        // sample rate makes an RBJ generator append nothing, while the other items still run.
        item->generator()->design(desc, sampleRate, scaled.data(), valueCount, names, context, points);
    }
}

CObject* CAudioFilterSerialGenItem::create(CObjectClass* record)
{
    auto* object = new CAudioFilterSerialGenItem();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterSerialGenItem::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterSerialGenItem::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    m_generator = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(m_generator, CAudioFilterGen::kItemGeneratorAttr, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    parseFactors(getAttr(kAdjustAttr), m_factors);
    return nullptr;
}

void CAudioFilterSerialGenItem::parseFactors(const CString& text, CFactorList& factors)
{
    factors.setCount(0);
    int begin = 0;
    // The loop runs one step past the last character so that the end of the text closes the final
    // piece as a comma does.
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text.charAt(i) != ',')
            continue;
        // Dropped pieces take no position: "0.5,,2" gives two factors, and the 2 applies to the
        // second value. As every comma splits, "0,5" is read as the factors 0 and 5.
        if (i > begin)
            factors.append(parseFactor(text, begin, i));
        begin = i + 1;
    }
}

} // namespace qor
