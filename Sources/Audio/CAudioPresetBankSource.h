// CAudioPresetBankSource: the readable source form of a preset bank, from which the build makes
// the embedded banks (the factory bank and the default preset lists). One statement per line;
// blank lines and lines starting with "#" are ignored; words are separated by blanks:
//
//   bank <name>                          the bank's name (rest of the line; may be empty)
//   preset <name>                        starts a preset (rest of the line, e.g. "4934:Default")
//   entry <key> <definition name> <groups>
//
// <groups> is the value set of a one-component float parameter: the groups separated by "/",
// each either the values of its elements separated by blanks or "-" for a group written without
// values. Numbers use "." as the decimal point and are read without a locale. Names, keys and
// definition names are UTF-8, taken as a stream string of those bytes reads them (characters
// above U+FFFF included), so the module reads back exactly the texts of the source. An entry becomes
// the bytes a parameter writes for a preset: the definition name as a stream string, then the
// stored value set (version 1, element size 1, data type 0, the group count, then per group the
// element count and the doubles).
//
// Threading: none; used by the build tool and by tests.
#pragma once

#include "CAudioPresetBank.h"

#include "Core/CString.h"

#include <string>

namespace qor {

class CErrorTrace;

class CAudioPresetBankSource {
public:
    // Fills bank (emptied first) from text. On an error the chain names the line; bank is then
    // partly filled.
    [[nodiscard]] static CErrorTrace* parse(const std::string& text, CAudioPresetBank& bank);
    // The compressed "abnk" block of bank.
    [[nodiscard]] static CErrorTrace* compileBank(const CAudioPresetBank& bank, CByteBuffer& out);
    // The compressed "alst" block of a preset list holding bank: int32 bank count 1, then the bank.
    [[nodiscard]] static CErrorTrace* compileList(const CAudioPresetBank& bank, CByteBuffer& out);
};

} // namespace qor
