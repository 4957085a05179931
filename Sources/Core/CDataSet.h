// The base of data sets that load themselves from a named resource (image sets, fonts, palettes
// and brush sets of the skin): each reads and writes its own binary layout through streams.
#pragma once

#include <cstdint>

#include "CCheckedObject.h"

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;
class CString;

class CDataSet : public CCheckedObject {
public:
    virtual ~CDataSet() = default;

    // The data set's four-character type code as a 32-bit value.
    virtual uint32_t getTypeCode() const = 0;
    // Reads the data set from the stream.
    [[nodiscard]] virtual CErrorTrace* read(CInputStream& stream) = 0;
    // Writes the data set to the stream.
    [[nodiscard]] virtual CErrorTrace* write(COutputStream& stream) = 0;

    // Opens the named resource (embedded, else a file: CResourceReader) and reads it with read().
    [[nodiscard]] CErrorTrace* load(const CString& resourceName);
};

} // namespace qor
