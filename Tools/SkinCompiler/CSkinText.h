// The readable skin sources as lines of words. A word is a run of characters without blanks, or a
// text in double quotes (which may be empty or hold blanks). "#" followed by a blank or the line's
// end starts a comment, so "#a0b0c0" stays a word. Empty lines and comment lines are dropped.
// Refusals are reported as CSkinError with the file and line of the word concerned.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace skinc {

class CSkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CSkinLine {
    std::string file;
    int number = 0;
    std::vector<std::string> words;

    // "<file>:<line>: " for messages.
    std::string where() const;
    // A refusal of this line.
    [[noreturn]] void fail(const std::string& message) const;
    // Word index as an integer, a real number or a text; refuses a missing or malformed word.
    int integer(size_t index) const;
    double real(size_t index) const;
    const std::string& word(size_t index) const;
    // Refuses the line unless it has exactly count words.
    void expectWords(size_t count) const;
};

// Reads a file into lines; a file that cannot be read, or an unclosed quote, is refused.
std::vector<CSkinLine> readSkinText(const std::string& path);
// The whole file as bytes; refused when it cannot be read.
std::string readFileBytes(const std::string& path);
// Writes the bytes to path through a temporary file renamed into place.
void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace skinc
