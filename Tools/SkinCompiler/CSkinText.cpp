/*
 * Splits a text source into lines of words and gives checked access to them, and reads and writes
 * whole files. readSkinText produces the lines, each carrying its file and number, so that word,
 * integer, real and expectWords can refuse bad input through fail with its position. Every refusal
 * is thrown as CSkinError.
 */
#include "CSkinText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace skinc {

std::string CSkinLine::where() const
{
    return file + ":" + std::to_string(number) + ": ";
}

void CSkinLine::fail(const std::string& message) const
{
    throw CSkinError(where() + message);
}

const std::string& CSkinLine::word(size_t index) const
{
    // The index counts from 0 but the message from 1: word(2) on a line of two words reports that
    // word 3 is missing.
    if (index >= words.size())
        fail("word " + std::to_string(index + 1) + " is missing");
    return words[index];
}

int CSkinLine::integer(size_t index) const
{
    const std::string& text = word(index);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A quoted word may be empty, and strtol would read it as 0, hence the first test. The end
    // test refuses "12px", which stops at "p". The bounds matter where long is wider than int.
    if (text.empty() || *end != 0 || errno != 0 || value < -2147483647L || value > 2147483647L)
        fail("'" + text + "' is no integer");
    return int(value);
}

double CSkinLine::real(size_t index) const
{
    const std::string& text = word(index);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0)
        fail("'" + text + "' is no number");
    return value;
}

void CSkinLine::expectWords(size_t count) const
{
    if (words.size() != count)
        fail("expected " + std::to_string(count) + " words, found " + std::to_string(words.size()));
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CSkinError(path + ": error: cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<CSkinLine> readSkinText(const std::string& path)
{
    const std::string text = readFileBytes(path);
    std::vector<CSkinLine> lines;
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // Counts dropped lines too, so that messages give the line's real position in the file.
        ++number;
        CSkinLine line{path, number, {}};
        size_t i = at;
        while (i < end) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            // Tested only where a word starts, so "a#" stays one word. The end test comes first,
            // so a "#" closing the line is not judged by what follows it.
            if (c == '#' && (i + 1 == end || text[i + 1] == ' ' || text[i + 1] == '\t' || text[i + 1] == '\r'))
                break;
            if (c == '"') {
                const size_t close = text.find('"', i + 1);
                // The search runs over the whole text; a quote found beyond the line's end belongs
                // to a later line, as quoted text cannot span lines.
                if (close == std::string::npos || close > end)
                    line.fail("unclosed quote");
                line.words.push_back(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            size_t stop = i;
            while (stop < end && text[stop] != ' ' && text[stop] != '\t' && text[stop] != '\r')
                ++stop;
            line.words.push_back(text.substr(i, stop - i));
            i = stop;
        }
        if (!line.words.empty())
            lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // Lies beside the target, so the rename stays within one file system.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw CSkinError(path + ": error: cannot be written");
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // Checked after the close, because buffered bytes may fail to reach the disk only then.
        if (out.fail())
            throw CSkinError(path + ": error: cannot be written");
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw CSkinError(path + ": error: " + error.message());
}

} // namespace skinc
