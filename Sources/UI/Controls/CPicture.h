// CPicture ("ui:picture"): image 0 of the view's current image-set range, aligned inside the view
// or inside an inset crop rectangle, optionally tiled. Its compact size is the image's size.
//
// Attributes read once at init: "pic-alignment-h" ("center" 0, "right" +1, anything else -1),
// "pic-alignment-v" ("center", "bottom"), "crop" (border syntax of insets, UI-scaled; exactly "0"
// means none and the picture draws in the view's total item; absent means zero insets),
// "is-tiling-x", "is-tiling-y". The position follows the layout only (a change of range keeps it
// until the next layout change).
//
// CGlobalTexture ("ui:overlay-global-light") places the image relative to the window: its centre
// at ("pos-x", "pos-y") times the root view's size, moved by a quarter of the view's own position,
// so that panels showing one large light read as one light source.
//
// CGradient ("ui:overlay-gradient") draws a strip of its own: 32 pixels wide, as tall as the view
// (at most 512 rows), transparent at the top, opaque at the middle row, fading towards the bottom,
// tinted by colour slot 0. The strip is rebuilt only when the height changed by 2 rows or more;
// "image-set" never replaces its own set.
//
// Threading: the window's thread.
#pragma once

#include "UI/View/CView.h"

namespace qor {

class CPicture : public CView {
public:
    CPicture() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    // "compact-width" and "compact-height" from image 0's size over the UI scale.
    CErrorTrace* updateCompactSize() override;
    void paint() override;

    int32_t imageCoords[2] = {};
    int32_t picAlignmentH = -1;
    int32_t picAlignmentV = -1;
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    bool hasCrop = false;
    bool isTilingX = false;
    bool isTilingY = false;
    int32_t pictureItem = 1;
};

class CGlobalTexture : public CPicture {
public:
    CGlobalTexture() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;

    double posX = 0.0;
    double posY = 0.0;
};

class CGradient : public CPicture {
public:
    static constexpr int32_t kStripWidth = 32;
    static constexpr int32_t kMaxRows = 512;

    CGradient() = default;
    // Deletes the gradient's own image set.
    ~CGradient() override;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    // The gradient keeps its own set: nothing happens.
    CErrorTrace* attrImageSet(CAttrValue& value) override;
    // The alpha of row k of a strip of count rows.
    static uint8_t rowAlpha(int32_t count, int32_t k);

    CImageLayer* gradientLayer = nullptr; // belongs to gradientImageSet
    CImageSet* gradientImageSet = nullptr;
    int32_t lastHeight = 0;
};

} // namespace qor
