/*
 * Keeps numbered images in a sparse pointer array and named number spans in a map, and moves both
 * through a versioned stream. read empties the set and refills it, handing each finished image to
 * setImage, which grows the array and takes ownership; write walks the same two containers and
 * leaves out null entries. Stream failures come back as an error chain to which read and write
 * append their own place. Lookups return pointers into the set, so a later clear or read ends
 * their validity.
 */
#include "CImageSet.h"

#include "SkinLog.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/QorAssert.h"

namespace qor {

namespace {

const char kRangeNotFound[] = "Range not found <%s>";
const char kBadImageNumber[] = "@qorstr_CImageSet_read_ImageNumber Image number %1 is outside 0..65535.";

} // namespace

void CImageSet::logRangeNotFound(const CString& name)
{
    logSkinLookup(kRangeNotFound, name, g_emptyString);
}

CImageSet::~CImageSet()
{
    clear();
}

void CImageSet::clear()
{
    // Going down from the top, the array is shortened before the image is deleted, so no entry is
    // left pointing at a deleted image. Null entries need no test, as deleting null does nothing.
    for (int i = images.count() - 1; i >= 0; --i) {
        CImage* image = images.getAs<CImage>(i);
        images.setCount(i);
        delete image;
    }
    ranges.clear();
}

CImage* CImageSet::image(int32_t number) const
{
    // With images 0 and 5 stored the array has 6 entries: number 3 passes this test and yields its
    // null entry, number 6 is turned away here.
    if (number < 0 || number >= images.count())
        return nullptr;
    return images.getAs<CImage>(number);
}

const CImageRange* CImageSet::findRange(const CString& name) const
{
    const auto* node = ranges.find(name);
    return node != nullptr ? &node->value : nullptr;
}

void CImageSet::setImage(int32_t number, CImage* image)
{
    // The caller must keep to this range; read tests each number before it gets here.
    QOR_ASSERT(number >= 0 && number <= kMaxImageNumber, "setImage: image number outside 0..65535");
    if (number >= images.count())
        images.setCount(number + 1);
    // An entry just added is null, so a first store and a replacement take the same path.
    delete images.getAs<CImage>(number);
    *images.at(number) = image;
}

CErrorTrace* CImageSet::read(CInputStream& stream)
{
    // Emptying comes before the version test, so a stream of another version also removes the
    // earlier contents.
    clear();
    int32_t version = 0;
    if (CErrorTrace* chain = stream.readInt32(version))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Nothing behind the version is consumed in this case.
    if (version != 1)
        return nullptr;

    int32_t rangeCount = 0;
    if (CErrorTrace* chain = stream.readInt32(rangeCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t i = 0; i < rangeCount; ++i) {
        CString name;
        CImageRange range;
        if (CErrorTrace* chain = stream.readString(name))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.readInt32(range.first))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.readInt32(range.last))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // The bounds are stored as read, without comparing them to each other or to the images.
        ranges.findOrInsert(name)->value = range;
    }

    int32_t imageCount = 0;
    if (CErrorTrace* chain = stream.readInt32(imageCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t i = 0; i < imageCount; ++i) {
        int32_t number = 0;
        if (CErrorTrace* chain = stream.readInt32(number))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // Tested before setImage grows the array to number + 1 entries, which limits it to 65536.
        if (number < 0 || number > kMaxImageNumber)
            return appendError(nullptr, QOR_HERE, g_emptyString, CString(kBadImageNumber), CString::fromInt(number));
        // Until setImage takes it over, the image belongs to this loop, so a failed read has to
        // delete it here.
        CImage* image = new CImage();
        if (CErrorTrace* chain = image->read(stream)) {
            delete image;
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        setImage(number, image);
    }
    return nullptr;
}

CErrorTrace* CImageSet::write(COutputStream& stream)
{
    if (CErrorTrace* chain = stream.writeInt32(1))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(ranges.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& entry : ranges) {
        if (CErrorTrace* chain = stream.writeString(entry.key))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeInt32(entry.value.first))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeInt32(entry.value.last))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    // The stream holds the number of stored images, not of array entries: images 0 and 5 give 2,
    // while images.count() is 6.
    int32_t stored = 0;
    for (int i = 0; i < images.count(); ++i)
        stored += images.get(i) != nullptr ? 1 : 0;
    if (CErrorTrace* chain = stream.writeInt32(stored))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int i = 0; i < images.count(); ++i) {
        const CImage* image = images.getAs<CImage>(i);
        if (image == nullptr)
            continue;
        // Since gaps are not written, the number must go ahead of each image for read to put it
        // back in its place.
        if (CErrorTrace* chain = stream.writeInt32(i))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = image->write(stream))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
