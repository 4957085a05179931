/*
 * Draws one image of a view's image set, with two variants that change where the image lies or
 * what it contains. CPicture reads its attributes at init, turns them into an item rectangle and
 * image coordinates at each layout update, and paints from those stored results. CGlobalTexture
 * corrects the coordinates after the base has computed them, while CGradient supplies its own
 * image set and redraws its pixels when the height changes enough. In each override the base call
 * comes first, since the later steps build on what it has set.
 */
#include "CPicture.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"
#include "Other/CImageSet.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qor {

namespace {

const char kPictureSource[] = "Sources/UI/Controls/CPicture";
const char kTextureSource[] = "Sources/UI/Controls/CGlobalTexture";
const char kGradientSource[] = "Sources/UI/Controls/CGradient";

// The source is a parameter because three classes share this helper and each reports under its own
// name.
CErrorTrace* passUpFrom(CErrorTrace* chain, const char* source, int line, const CObject* object)
{
    return appendError(chain, CString(source), line, object->fullName, g_emptyString);
}

template <class T>
CObject* makeView(CObjectClass* record)
{
    T* object = new T();
    object->classRecord = record;
    // The view keeps pointers to the record and into it, so the record must outlive the view.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

int32_t nearest(double v)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The value has to fit into 32
    // bits.
    return static_cast<int32_t>(std::round(v));
}

} // namespace

// --- picture ----------------------------------------------------------------------------------

CObject* CPicture::create(CObjectClass* record)
{
    return makeView<CPicture>(record);
}

CErrorTrace* CPicture::init()
{
    if (CErrorTrace* chain = CView::init())
        return passUpFrom(chain, kPictureSource, __LINE__, this);
    const CString& h = getAttr("pic-alignment-h");
    picAlignmentH = h == "center" ? 0 : h == "right" ? 1 : -1;
    const CString& v = getAttr("pic-alignment-v");
    picAlignmentV = v == "center" ? 0 : v == "bottom" ? 1 : -1;
    const CString& crop = getAttr("crop");
    // Only the exact text "0" turns the crop off. A missing attribute still takes the crop path
    // and gets an item of its own.
    hasCrop = !(crop == "0");
    isTilingX = getAttrBool("is-tiling-x");
    isTilingY = getAttrBool("is-tiling-y");
    if (!hasCrop) {
        pictureItem = fixedItemIndex;
        return nullptr;
    }
    parseBorder(crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
    pictureItem = addItem();
    return nullptr;
}

CErrorTrace* CPicture::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return passUpFrom(chain, kPictureSource, __LINE__, this);
    // A view 100 wide with insets of 10 left and 20 right gets an item at x 10 that is 70 wide.
    // The rectangle is set before the alignment below, which is computed for this item.
    if (hasCrop)
        setItemRect(pictureItem, CRealRect{cropLeft, cropTop, total.width - cropLeft - cropRight,
                                           total.height - cropTop - cropBottom});
    getAlignedImageCoords(0, true, picAlignmentH, picAlignmentV, pictureItem, imageCoords[0], imageCoords[1]);
    return nullptr;
}

CErrorTrace* CPicture::updateCompactSize()
{
    double width = 0.0, height = 0.0;
    getImageSize(0, true, width, height);
    // Compact sizes are kept in UI-scale units: an image 64 wide at scale 2 gives 32.
    if (CErrorTrace* chain = setAttrDouble(CString("compact-width"), width / uiScale, true))
        return passUpFrom(chain, kPictureSource, __LINE__, this);
    if (CErrorTrace* chain = setAttrDouble(CString("compact-height"), height / uiScale, true))
        return passUpFrom(chain, kPictureSource, __LINE__, this);
    return nullptr;
}

void CPicture::paint()
{
    // Uses the coordinates of the last layout update and computes none itself.
    drawImageSetRange(0, true, imageCoords[0], imageCoords[1], pictureItem, 1.0, isTilingX, isTilingY, false);
}

// --- global texture ---------------------------------------------------------------------------

CObject* CGlobalTexture::create(CObjectClass* record)
{
    return makeView<CGlobalTexture>(record);
}

CErrorTrace* CGlobalTexture::init()
{
    if (CErrorTrace* chain = CPicture::init())
        return passUpFrom(chain, kTextureSource, __LINE__, this);
    posX = getAttrDouble("pos-x");
    posY = getAttrDouble("pos-y");
    return nullptr;
}

CErrorTrace* CGlobalTexture::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CPicture::handleViewAreaUpdate(total, clip))
        return passUpFrom(chain, kTextureSource, __LINE__, this);
    // Without a root view the window counts as empty, so pos-x and pos-y then have no influence.
    const CRealRect window = rootView != nullptr ? rootView->totalRect : CRealRect{};
    double iw = 0.0, ih = 0.0;
    getImageSize(0, true, iw, ih);
    // The base has just written fresh coordinates, so the correction does not add up over repeated
    // updates. With the view at x 400, a window 1000 wide, pos-x 0.5 and an image 200 wide, the
    // base value changes by -400 + (500 - 100 + 100) = +100.
    imageCoords[0] = imageCoords[0] - nearest(total.x) + nearest(window.width * posX - iw * 0.5 + total.x * 0.25);
    imageCoords[1] = imageCoords[1] - nearest(total.y) + nearest(window.height * posY - ih * 0.5 + total.y * 0.25);
    return nullptr;
}

// --- gradient ---------------------------------------------------------------------------------

CObject* CGradient::create(CObjectClass* record)
{
    return makeView<CGradient>(record);
}

CGradient::~CGradient()
{
    delete gradientImageSet;
}

CErrorTrace* CGradient::init()
{
    if (CErrorTrace* chain = CPicture::init())
        return passUpFrom(chain, kGradientSource, __LINE__, this);
    // Forgets the height of the former strip, so that the next layout update of two rows or more
    // fills the new layer.
    lastHeight = 0;
    CImage* image = new CImage();
    gradientLayer = new CImageLayer();
    image->layers.adopt(gradientLayer);
    // Frees the set of an earlier init. The inherited imageSet may still point at it, so it has to
    // be redirected before anything draws.
    delete gradientImageSet;
    gradientImageSet = new CImageSet();
    gradientImageSet->setImage(0, image);
    imageSet = gradientImageSet;
    invalidate();
    return nullptr;
}

CErrorTrace* CGradient::attrImageSet(CAttrValue&)
{
    return nullptr;
}

// Climbs in equal steps to row h and falls again after it. For 4 rows, h is 2 and the alphas are
// 0, 127, 255, 127; for 5 rows, h is 3 and they are 0, 85, 170, 255, 170. k must lie from 0 to
// count - 1: then row * step stays within 32 bits and 2 * h - row does not go below zero.
uint8_t CGradient::rowAlpha(int32_t count, int32_t k)
{
    const uint32_t h = static_cast<uint32_t>((count + 1) / 2);
    const uint32_t step = h == 0 ? 0u : 4294967295u / h;
    const uint32_t row = static_cast<uint32_t>(k);
    const uint32_t m = row <= h ? row * step : (2u * h - row) * step;
    return static_cast<uint8_t>(m >> 24);
}

CErrorTrace* CGradient::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CPicture::handleViewAreaUpdate(total, clip))
        return passUpFrom(chain, kGradientSource, __LINE__, this);
    const double rows = std::round(total.height);
    // The limits are tested on the double, so the cast only sees values that fit.
    const int32_t count = rows >= kMaxRows ? kMaxRows : rows > 0.0 ? static_cast<int32_t>(rows) : 0;
    // Compared with the height last drawn, not last seen, so slow growth still counts: after 100
    // rows, 101 keeps the strip and 102 redraws it.
    if (std::abs(count - lastHeight) <= 1 || gradientLayer == nullptr)
        return nullptr;
    // Four bytes per pixel, all 255 at first; the loop changes only the fourth, so the strip is
    // white with varying alpha.
    std::vector<uint8_t> pixels(size_t(count) * kStripWidth * 4, 255);
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t alpha = rowAlpha(count, k);
        for (int32_t x = 0; x < kStripWidth; ++x)
            pixels[(size_t(k) * kStripWidth + x) * 4 + 3] = alpha;
    }
    gradientLayer->encode(1.0, 0, pixels.data(), kStripWidth, count, 32, 0, 0, 0, 0, 0.0, 2, false);
    lastHeight = count;
    return nullptr;
}

} // namespace qor
