/*
 * Turns the line-based text of a preset bank into a bank in memory, and a bank into compressed,
 * tagged blocks. parse walks the lines with one piece of running state, the preset that entry
 * lines currently go to, and makeEntry encodes an entry's value groups into the bytes stored under
 * its key. compileBank and compileList stream a bank into a write buffer and share the same
 * compression step. The first failure ends the work and comes back as an error chain; null means
 * success.
 */
#include "CAudioPresetBankSource.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace qor {

namespace {

std::string trim(const std::string& s)
{
    // The carriage return counts as blank, so text with CRLF line ends parses like text with LF:
    // getline leaves the "\r" at the end of the line. A line of blanks alone becomes empty, which
    // parse skips.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A text of the source (UTF-8) as a stream string holding those bytes reads, so that what the
// module reads back from the compiled block is the text written here, code points above U+FFFF
// included.
CString sourceText(const std::string& utf8)
{
    CString text;
    CInputStream::decodeString(reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int32_t>(utf8.size()), text);
    return text;
}

[[nodiscard]] CErrorTrace* lineError(int line, const char* what)
{
    return appendError(nullptr, QOR_HERE, g_emptyString, CString("Bank source line %1: %2"), CString::fromInt(line),
                       CString(what));
}

// Accepts a word only if it is consumed to its last character. "0.5" and "-3" pass; "1e3" fails
// because the fixed format stops at the "e", "1,5" stops at the comma, and a leading "+" is not
// taken. from_chars would read "inf" and "nan", so the finite check turns those away.
bool parseNumber(const std::string& word, double& out)
{
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, out, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// Splits the text at "/" and writes the groups after the definition name. For "0.5 1 / -" the
// int32 values 1, 1, 0 and 2 follow the name, then the count 2 with the doubles 0.5 and 1, then
// the count 0. out is written only on success.
[[nodiscard]] CErrorTrace* makeEntry(const std::string& defName, const std::string& groupsText, int line,
                                     CByteBuffer& out)
{
    std::vector<std::vector<double>> groups;
    std::stringstream all(groupsText);
    std::string groupText;
    while (std::getline(all, groupText, '/')) {
        std::stringstream words(groupText);
        std::string word;
        std::vector<double> values;
        bool empty = false;
        while (words >> word) {
            if (word == "-") {
                empty = true;
                continue;
            }
            double value = 0.0;
            if (!parseNumber(word, value))
                return lineError(line, "invalid number");
            values.push_back(value);
        }
        if (empty && !values.empty())
            return lineError(line, "a group is either \"-\" or values");
        if (!empty && values.empty())
            return lineError(line, "a group without values must be written \"-\"");
        groups.push_back(values);
    }
    // getline yields no last group when the text is empty or ends right at a "/", so the loop
    // above never sees that gap. "1/" gives one group for one separator, where two are needed, and
    // is refused here.
    const size_t separators = static_cast<size_t>(std::count(groupsText.begin(), groupsText.end(), '/'));
    if (groups.size() != separators + 1)
        return lineError(line, "a group without values must be written \"-\"");
    CMemoryWriteBuffer writer;
    CErrorTrace* e = writer.writeString(sourceText(defName));
    // Once e is set, the remaining writes are skipped, so the first error is the one reported.
    const int32_t header[] = {1, 1, 0, static_cast<int32_t>(groups.size())};
    for (int32_t v : header)
        e = e != nullptr ? e : writer.writeInt32(v);
    for (const auto& group : groups) {
        e = e != nullptr ? e : writer.writeInt32(static_cast<int32_t>(group.size()));
        for (double v : group)
            e = e != nullptr ? e : writer.writeDouble(v);
    }
    if (e != nullptr)
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    writer.takeBytes(out, true);
    return nullptr;
}

[[nodiscard]] CErrorTrace* compressed(CMemoryWriteBuffer& body, uint32_t tag, CByteBuffer& out)
{
    CByteBuffer bytes;
    body.takeBytes(bytes, true);
    CMemoryWriteBuffer block;
    if (CErrorTrace* e = block.writeCompressedData(bytes, tag))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    block.takeBytes(out, true);
    return nullptr;
}

} // namespace

CErrorTrace* CAudioPresetBankSource::parse(const std::string& text, CAudioPresetBank& bank)
{
    bank.setCount(0);
    bank.name = CString();
    std::stringstream lines(text);
    std::string raw;
    // Stays null until the first preset line. A later bank line replaces the name but leaves this
    // alone, so entries after it still go to the same preset.
    CAudioPreset* preset = nullptr;
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = line.find_first_of(" \t");
        const std::string word = line.substr(0, blank);
        // Without a blank the whole line is the statement word and rest is empty, so a bare "bank"
        // or "preset" gives an empty name.
        const std::string rest = blank == std::string::npos ? std::string() : trim(line.substr(blank));
        if (word == "bank") {
            bank.name = sourceText(rest);
            continue;
        }
        if (word == "preset") {
            preset = bank.addPreset();
            preset->name = sourceText(rest);
            continue;
        }
        if (word != "entry")
            return lineError(number, "unknown statement");
        if (preset == nullptr)
            return lineError(number, "entry before the first preset");
        std::stringstream words(rest);
        std::string key;
        std::string defName;
        if (!(words >> key >> defName))
            return lineError(number, "entry needs a key, a definition name and values");
        std::string groups;
        // Takes what is left of the line, blanks and "/" included. If nothing is left, groups
        // stays empty and makeEntry reports the error.
        std::getline(words, groups);
        const CString keyText = sourceText(key);
        bool inserted = false;
        // The key is compared in its decoded form. It is inserted before its values are checked,
        // so a failing makeEntry leaves the new entry in the partly filled bank.
        auto* node = preset->entries.findOrInsert(keyText, &inserted);
        if (!inserted)
            return lineError(number, "key given twice in one preset");
        if (CErrorTrace* e = makeEntry(defName, groups, number, node->value))
            return e;
    }
    return nullptr;
}

CErrorTrace* CAudioPresetBankSource::compileBank(const CAudioPresetBank& bank, CByteBuffer& out)
{
    CMemoryWriteBuffer body;
    if (CErrorTrace* e = bank.save(body))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return compressed(body, kTagBank, out);
}

CErrorTrace* CAudioPresetBankSource::compileList(const CAudioPresetBank& bank, CByteBuffer& out)
{
    CMemoryWriteBuffer body;
    // The count comes ahead of the bank because CAudioPresetBankList reads the block's content in
    // that order.
    CErrorTrace* e = body.writeInt32(1);
    e = e != nullptr ? e : bank.save(body);
    if (e != nullptr)
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return compressed(body, kTagPresetList, out);
}

} // namespace qor
