/*
 * Turns visualisation records into bytes and back, and copies them. Saving goes through a scratch
 * buffer, because the frame puts the body length ahead of the body; reading takes kind and length
 * first, then lets a new record of that kind parse its own body. Stream errors travel up as
 * chains, each gaining a location entry here, and a null chain means success.
 */
#include "CAudioVizData.h"

#include "CAudioVizDataInfo.h"
#include "CAudioVizDataMeter.h"
#include "CAudioVizDataSpectrum.h"

#include "Audio/CAudioParamStreamPrivate.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"

namespace qor {

namespace {

CErrorTrace* passUp(CErrorTrace* chain)
{
    return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
}

// An empty record of a kind that has its own class, or null for any other kind.
CAudioVizData* makeRecord(int32_t kind)
{
    // The plain kind 2 has no case, so readTyped skips such a frame and hands back null, although
    // saveTyped can write one.
    switch (kind) {
    case CAudioVizData::kKindMeter:
        return new CAudioVizDataMeter();
    case CAudioVizData::kKindInfo:
        return new CAudioVizDataInfo();
    case CAudioVizData::kKindSpectrum:
        return new CAudioVizDataSpectrum();
    default:
        return nullptr;
    }
}

} // namespace

// The field order must match read exactly, since nothing in the body marks where a field begins.
CErrorTrace* CAudioVizData::save(COutputStream& out) const
{
    if (CErrorTrace* e = out.writeInt32(channel))
        return passUp(e);
    if (CErrorTrace* e = out.writeInt32(group))
        return passUp(e);
    if (CErrorTrace* e = out.writeInt32(position))
        return passUp(e);
    if (CErrorTrace* e = out.writeDouble(time))
        return passUp(e);
    if (CErrorTrace* e = out.writeInt32(exportSlot))
        return passUp(e);
    return nullptr;
}

CErrorTrace* CAudioVizData::read(CInputStream& in)
{
    if (CErrorTrace* e = in.readInt32(channel))
        return passUp(e);
    if (CErrorTrace* e = in.readInt32(group))
        return passUp(e);
    if (CErrorTrace* e = in.readInt32(position))
        return passUp(e);
    if (CErrorTrace* e = in.readDouble(time))
        return passUp(e);
    if (CErrorTrace* e = in.readInt32(exportSlot))
        return passUp(e);
    return nullptr;
}

CAudioVizData* CAudioVizData::clone() const
{
    auto* copy = new CAudioVizData();
    copyHeaderTo(*copy);
    return copy;
}

void CAudioVizData::copyHeaderTo(CAudioVizData& copy) const
{
    copy.channel = channel;
    copy.group = group;
    copy.position = position;
}

CErrorTrace* CAudioVizData::readTyped(CInputStream& in, CAudioVizData*& record)
{
    int32_t kind = 0;
    if (CErrorTrace* e = in.readInt32(kind))
        return passUp(e);
    int32_t length = 0;
    if (CErrorTrace* e = in.readInt32(length))
        return passUp(e);
    // The writer always gives the true body length; one that cannot stand in the bytes left is a
    // damaged frame, refused before it is skipped or read.
    if (CErrorTrace* e = audioparam::checkCount(in, length, 1, "visualisation record length"))
        return passUp(e);

    CAudioVizData* fresh = makeRecord(kind);
    if (fresh == nullptr) {
        // Only this branch uses the length to move on: for kind 2 with length 24, the 24 body
        // bytes are consumed.
        if (CErrorTrace* e = in.consume(length))
            return passUp(e);
        delete record;
        record = nullptr;
        return nullptr;
    }
    // Reading into a separate object keeps a half-read body away from the caller's record.
    if (CErrorTrace* e = fresh->read(in)) {
        delete fresh;
        return passUp(e);
    }
    delete record;
    record = fresh;
    return nullptr;
}

CErrorTrace* CAudioVizData::saveTyped(COutputStream& out, CMemoryWriteBuffer& scratch) const
{
    scratch.clear();
    // The save call is virtual, so the scratch size covers the derived kind's fields too. If it
    // fails, nothing has reached out yet.
    CErrorTrace* chain = save(scratch);
    if (chain == nullptr)
        chain = out.writeInt32(kind);
    // A plain record gives 24 here, making a frame of 4 + 4 + 24 = 32 bytes.
    if (chain == nullptr)
        chain = out.writeInt32(scratch.size());
    if (chain == nullptr)
        chain = scratch.copyTo(out);
    // Reached after a failure as well, because the steps above skip themselves instead of
    // returning early.
    scratch.clear();
    return chain != nullptr ? passUp(chain) : nullptr;
}

} // namespace qor
