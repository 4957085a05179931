/*
 * Finds colours by name, with ramps as a second step: a ramp name and a position form the name of
 * one step, which is looked up among the same colours. read replaces the colours, copies "Default"
 * into defaultColor and then reads the ramps, in that order. findColor answers a miss with
 * defaultColor, so what a miss returns depends on how far read has come. The palette owns the
 * mapped colours and, separately, defaultColor.
 */
#include "CPalette.h"

#include "SkinLog.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

const char kColorNotFound[] = "Color not found: '%s'";

} // namespace

void logColorNotFound(const CString& name, const CString& objectName)
{
    logSkinLookup(kColorNotFound, name, objectName);
}

CPalette::~CPalette()
{
    // This leaves defaultColor alone, hence the separate delete.
    clearColors();
    delete defaultColor;
}

void CPalette::clearColors()
{
    // The map holds plain pointers, so the colours are deleted before the entries that lead to
    // them go.
    for (auto& entry : colors)
        delete entry.value;
    colors.clear();
}

CColor* CPalette::findColor(const CString& name, double position) const
{
    if (const auto* node = colors.find(name))
        return node->value;
    if (const auto* ramp = ramps.find(name)) {
        // For a ramp "Blue" of 5 steps, position 0.5 gives 0.5 x 4 = 2 and the name "Blue|2";
        // 0.625 gives 2.5, rounded to "Blue|3"; 1.0 gives the last step, "Blue|4".
        CString step(name);
        step.appendChar('|');
        // In double: a stored step count of -2^31 has no int32 predecessor.
        step.append(CString::fromInt(roundHalfAwayToInt32(position * (double(ramp->value) - 1.0))));
        // A step is looked up as a colour only: a step name that is itself a ramp would otherwise
        // let a palette nest lookups as deep as it has ramps.
        if (const auto* node = colors.find(step))
            return node->value;
        // The log names the step, such as "Blue|6" for position 1.5, not the ramp alone.
        logColorNotFound(step, g_emptyString);
        return defaultColor;
    }
    logColorNotFound(name, g_emptyString);
    return defaultColor;
}

CErrorTrace* CPalette::read(CInputStream& stream)
{
    // defaultColor survives this, so a read that ends at the version or among the colours keeps
    // the earlier default.
    clearColors();
    int32_t version = 0;
    if (CErrorTrace* chain = stream.readInt32(version))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (version != 1)
        return nullptr;

    int32_t colorCount = 0;
    if (CErrorTrace* chain = stream.readInt32(colorCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t i = 0; i < colorCount; ++i) {
        CString name;
        if (CErrorTrace* chain = stream.readString(name))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // The colour belongs to this loop until it is stored in the map, so a failed read deletes
        // it here.
        CColor* color = new CColor();
        if (CErrorTrace* chain = color->read(stream)) {
            delete color;
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        // A reference to the map's own slot: for a repeated name it holds the earlier colour,
        // which must be deleted before the pointer is overwritten.
        CColor*& stored = colors.findOrInsert(name)->value;
        delete stored;
        stored = color;
    }

    // The new default colour is in place before the lookup, so a palette without "Default" gets
    // zero ramps rather than the previous read's colour.
    delete defaultColor;
    // On a miss findColor returns this very object, so the assignment below then copies it onto
    // itself. On a first read without it, the miss would return null and be dereferenced.
    defaultColor = new CColor();
    defaultColor->makeOwnTable();
    *defaultColor = *findColor(CString("Default"), 0.0);

    int32_t rampCount = 0;
    if (CErrorTrace* chain = stream.readInt32(rampCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t i = 0; i < rampCount; ++i) {
        CString name;
        int32_t steps = 0;
        if (CErrorTrace* chain = stream.readString(name))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.readInt32(steps))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        ramps.findOrInsert(name)->value = steps;
    }
    return nullptr;
}

CErrorTrace* CPalette::write(COutputStream& stream)
{
    if (CErrorTrace* chain = stream.writeInt32(1))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(colors.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Each entry must hold a colour, as it is dereferenced untested. defaultColor is not written;
    // read makes it again from the "Default" entry.
    for (const auto& entry : colors) {
        if (CErrorTrace* chain = stream.writeString(entry.key))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = entry.value->write(stream))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    if (CErrorTrace* chain = stream.writeInt32(ramps.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& entry : ramps) {
        if (CErrorTrace* chain = stream.writeString(entry.key))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeInt32(entry.value))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
