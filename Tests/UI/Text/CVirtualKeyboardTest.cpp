// The labels of the on-screen keyboard's keys and the key codes they give.
#include "UI/Text/CVirtualKeyboard.h"

#include "UI/Text/CTextWrapper.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(VirtualKeyboardKeys, LabelsGiveTheCodesOfTheirKeys)
{
    using virtualkeyboard::keyCodeOf;
    struct Case {
        const char* label;
        bool caps;
        int32_t code;
    };
    // Without caps a single capital is lowered, 0x41 to 0x61, but caps does not raise a small
    // letter. Names of editing keys must match exactly: "OK" is the enter key, while "Ok" is not
    // known and gives its first character. CAPS itself gives no key code.
    const Case cases[] = {
        {"A", true, 0x41},
        {"A", false, 0x61},
        {"Z", false, 0x7A},
        {"7", false, '7'},
        {"7", true, '7'},
        {".", true, '.'},
        {"-", false, '-'},
        {" ", true, 32},
        {"a", true, 'a'},
        {"OK", false, CTextWrapper::keyEnter},
        {"Cancel", true, CTextWrapper::keyEscape},
        {"Bkspace", false, CTextWrapper::keyBackspace},
        {"Tab", true, CTextWrapper::keyTab},
        {"CAPS", true, virtualkeyboard::kNoKey},
        {"Ok", true, 'O'},
        {"Xyz", false, 'x'},
        {"", true, virtualkeyboard::kNoKey},
    };
    // The label and the caps state are added to the message, since the codes alone would not tell
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.code, keyCodeOf(CString(c.label), c.caps)) << '"' << c.label << "\" caps " << c.caps;
}

} // namespace
} // namespace qor::test
