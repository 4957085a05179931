// CTextParagraph: one paragraph of a text document (CTextWrapper): its text with mark-up and the
// lines it wraps into. Owned by the document; owns its lines, its image group names and its text.
#pragma once

#include "CTextLine.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <memory>
#include <vector>

namespace qor {

class CTextParagraph {
public:
    // Appends a zeroed line and returns it.
    CTextLine* addLine()
    {
        lines.push_back(std::make_unique<CTextLine>());
        return lines.back().get();
    }
    int32_t lineCount() const { return static_cast<int32_t>(lines.size()); }
    CTextLine* line(int32_t index) const { return lines[static_cast<size_t>(index)].get(); }

    // Group names of the inline images, each once, in the order met while wrapping.
    CStringArray imageGroups;
    double height = 0.0;        // sum of the heights of the lines
    uint8_t isNotAvailable = 0; // the text came with the "[N/A]" mark (not stored)
    std::vector<std::unique_ptr<CTextLine>> lines;
    double y = 0.0; // top of the paragraph, before the spacing that precedes its first line
    CString text;   // the text with its mark-up, in the width it was given
};

} // namespace qor
