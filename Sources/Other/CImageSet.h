// CImageSet: the skin's unit of pictures, a data set of numbered images with named ranges of image
// numbers (an image set resource ".is"). Numbers need not be contiguous: the entries between stored
// images are null. The range "" is the default range.
//
// Stream layout (little-endian): int32 version (1; any other version reads as an empty set and
// succeeds); int32 range count M; M ranges (stream string name, int32 first, int32 last); int32 image
// count K; K numbered images (int32 number 0..65535, then the image, CImage.h). A name read twice
// keeps the values read last; an image number read twice keeps the image read last.
//
// Ownership: the set owns its images. Threading: none of its own; shared sets are read once at
// start-up and only read afterwards.
#pragma once

#include "CImage.h"
#include "CImageRange.h"

#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

namespace qor {

class CImageSet : public CDataSet {
public:
    // The highest image number a stream may hold.
    static constexpr int32_t kMaxImageNumber = 65535;
    // "imgs" as a little-endian 32-bit value.
    static constexpr uint32_t kTypeCode = 1936158057u;

    CImageSet() = default;
    // Deletes every image.
    ~CImageSet() override;
    CImageSet(const CImageSet&) = delete;
    CImageSet& operator=(const CImageSet&) = delete;

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Empties the set, then reads it. A failure ends the read with its chain; what was read before
    // stays. Image numbers below 0 or above kMaxImageNumber are refused with a chain naming them.
    CErrorTrace* read(CInputStream& stream) override;
    // Version 1, the ranges in name order, the non-null images in ascending number order.
    CErrorTrace* write(COutputStream& stream) override;
    // Deletes every image (the highest number first) and empties the range map.
    void clear();

    // Entries in the image array (the highest stored number + 1; 0 when empty).
    int imageCount() const { return images.count(); }
    // The image of that number; null when absent or outside the array.
    CImage* image(int32_t number) const;
    // The range of exactly that name (character codes across widths); null when there is none.
    const CImageRange* findRange(const CString& name) const;
    // Writes the debug line "Range not found <name>" of a range lookup that found nothing.
    static void logRangeNotFound(const CString& name);
    // Stores image under number (0..kMaxImageNumber), growing the array with null entries and
    // deleting an image stored there before. The set takes the image over.
    void setImage(int32_t number, CImage* image);

    CPtrArray images; // CImage*, owned; null entries between stored images
    CMap<CString, CImageRange> ranges;
};

} // namespace qor
