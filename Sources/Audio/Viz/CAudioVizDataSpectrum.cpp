/*
 * Writes, reads and copies a Spectrum record, whose value list has a variable length. The count
 * goes ahead of the values so that read can check it and size the list before moving them as one
 * block; the four scalars follow in a fixed order that both directions share.
 */
#include "CAudioVizDataSpectrum.h"

#include "Audio/CAudioParamStreamPrivate.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

namespace {

// QOR_HERE stands in this helper, so failures of save and read carry this one location instead of
// that of the failing call.
CErrorTrace* passUpFromSpectrum(CErrorTrace* chain)
{
    return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
}

} // namespace

CErrorTrace* CAudioVizDataSpectrum::save(COutputStream& out) const
{
    if (CErrorTrace* e = CAudioVizData::save(out))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = out.writeInt32(values.count()))
        return passUpFromSpectrum(e);
    // An empty list writes its count of 0 and goes straight on to realA; three values write 24
    // bytes.
    if (!values.isEmpty()) {
        if (CErrorTrace* e = out.write(values.data(), values.count() * 8))
            return passUpFromSpectrum(e);
    }
    if (CErrorTrace* e = out.writeDouble(realA))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = out.writeInt32(intA))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = out.writeInt32(intB))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = out.writeDouble(realB))
        return passUpFromSpectrum(e);
    return nullptr;
}

CErrorTrace* CAudioVizDataSpectrum::read(CInputStream& in)
{
    static_assert(sizeof(double) == 8, "the values are moved as 8-byte blocks");
    if (CErrorTrace* e = CAudioVizData::read(in))
        return passUpFromSpectrum(e);
    int32_t count = 0;
    if (CErrorTrace* e = in.readInt32(count))
        return passUpFromSpectrum(e);
    // Done before the count is checked, so a refused count leaves the record with no values and
    // not with the old ones.
    values.release();
    // Must come before setCount, since the count is still raw stream input here; 8 is the size of
    // one value.
    if (CErrorTrace* e = audioparam::checkCount(in, count, 8, "spectrum value count"))
        return passUpFromSpectrum(e);
    values.setCount(count, false);
    if (count > 0) {
        if (CErrorTrace* e = in.read(values.data(), count * 8))
            return passUpFromSpectrum(e);
    }
    if (CErrorTrace* e = in.readDouble(realA))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = in.readInt32(intA))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = in.readInt32(intB))
        return passUpFromSpectrum(e);
    if (CErrorTrace* e = in.readDouble(realB))
        return passUpFromSpectrum(e);
    return nullptr;
}

CAudioVizData* CAudioVizDataSpectrum::clone() const
{
    auto* copy = new CAudioVizDataSpectrum();
    copyHeaderTo(*copy);
    copy->values.assign(values.data(), values.count());
    copy->realA = realA;
    copy->intA = intA;
    copy->intB = intB;
    copy->realB = realB;
    return copy;
}

} // namespace qor
