// CAudioParamDataItemString: a string item of a string parameter (type 1). The text keeps its
// character width (8-bit or UTF-16) through clones and copies. A text given to the constructor is
// kept up to what a stream string reads back (COutputStream::readableStringLength: at most
// CInputStream::kMaxStringBytes bytes of UTF-8, cut after a whole character), so whatever write
// gives, read takes back: a stored value never fails to load for its own length.
//
// The text never changes in place (read replaces it): clones share it, so a clone costs an item,
// not a copy of the text, however long. The text's share count is atomic, so clones may belong to
// maps that different threads own.
#pragma once

#include "CAudioParamDataItem.h"

#include "Core/CString.h"

#include <memory>

namespace qor {

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& value);

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorTrace* write(COutputStream& stream) const override;
    [[nodiscard]] CErrorTrace* read(CInputStream& stream) override;
    int32_t getType() const override { return kTypeString; }

    // The text; the empty text when none was given.
    const CString& text() const { return m_text != nullptr ? *m_text : g_emptyString; }

private:
    explicit CAudioParamDataItemString(std::shared_ptr<const CString> shared) : m_text(std::move(shared)) {}

    std::shared_ptr<const CString> m_text; // null: empty
};

} // namespace qor
