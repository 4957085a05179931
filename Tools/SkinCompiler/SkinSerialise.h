// The bytes of a data set as the framework's own writer serialises it.
#pragma once

#include "CSkinText.h"

#include "Core/CByteBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CErrorTrace.h"
#include "Core/CMemoryWriteBuffer.h"

#include <vector>

namespace skinc {

inline std::vector<unsigned char> serialise(qor::CDataSet& dataSet)
{
    qor::CMemoryWriteBuffer buffer;
    if (qor::CErrorTrace* chain = dataSet.write(buffer)) {
        delete chain;
        throw CSkinError("error: a data set could not be serialised");
    }
    qor::CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    return std::vector<unsigned char>(bytes.data(), bytes.data() + bytes.size());
}

} // namespace skinc
