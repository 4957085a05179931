// The result buffer of the system's multi-select open dialog (CFileDialog::splitResultBuffer):
// the input is a buffer of UTF-16 units, little-endian. Whatever it holds, the split reads only
// within the given length and yields the buffer's leading zero-terminated non-empty strings,
// in order, each exactly as it stands.
#include "FuzzSupport.h"

#include "UI/Presets/CFileDialog.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    const int units = static_cast<int>(size / 2);
    // A buffer of exactly that size, so that a read past its end is caught by the sanitizer.
    std::unique_ptr<char16_t[]> buffer(new char16_t[units > 0 ? units : 1]);
    for (int i = 0; i < units; ++i)
        buffer[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    CStringArray strings;
    CFileDialog::splitResultBuffer(buffer.get(), units, strings);

    int at = 0;
    for (int s = 0; s < strings.count(); ++s) {
        const std::u16string text = fuzz::codes(strings[s]);
        fuzz::check(!text.empty(), "no string is empty");
        fuzz::check(at + static_cast<int>(text.size()) < units, "each string ends with a terminator inside the buffer");
        fuzz::check(std::u16string(buffer.get() + at, text.size()) == text, "each string is the buffer's text");
        at += static_cast<int>(text.size());
        fuzz::check(buffer[at] == 0, "each string stops at its terminator");
        ++at;
    }
    // The split stopped for a reason: the end, an empty string, or a string without terminator.
    if (at < units && buffer[at] != 0) {
        int end = at;
        while (end < units && buffer[end] != 0)
            ++end;
        fuzz::check(end == units, "only an unterminated tail is left out");
    }
    return 0;
}
