// CFrame ("ui:frame", "ui:shadow"): a panel drawn from eight border images of its image set around
// a centre filled with one colour, or, with "has-borders" off, a plain fill of the whole view.
//
// Images are numbers within the view's current image-set range (image numbers themselves when the
// set has no range of that name): corners 6 (top left), 7 (top right), 4 (bottom left), 5 (bottom
// right); edges 1 (left), 2 (right), 3 (top), 0 (bottom), tiled along their edge. The fill is the
// colour that the first layer of image 5 names through its slot, with that layer's shade sample.
// Border widths are the larger of the two corner images on each side; a frame narrower than its
// two borders shares the shortage between them. A frame whose top-left cell comes out empty draws
// nothing at all. The cells are laid out at the first prepareToPaint after each layout change.
//
// Attributes read once at init: "has-borders", "is-fixed-frame" (the cells follow the clip
// rectangle, not the total one) and "is-ignore-color-opacity" (the border images at full
// strength). Threading: the window's thread.
#pragma once

#include "UI/View/CView.h"

namespace qor {

class CFrame : public CView {
public:
    CFrame() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    // Without borders: whether there is a fill colour. With borders: lays out the cells when the
    // layout changed, then whether the frame is drawable.
    bool prepareToPaint() override;
    void paint() override;
    // The centre's fill (without borders the whole view's) when it comes out opaque, and the border
    // cells whose images are opaque; cells that join into one rectangle are given as one.
    int32_t opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room) override;
    // The nine cell rectangles (see the header comment); isDrawable follows the top-left cell.
    virtual void updateBorderItems();
    // The window positions of the eight border images in their cells.
    virtual void updateBorderImageCoords();

    int32_t borderItems[3][3] = {}; // [column][row]
    int32_t borderImageCoords[3][3][2] = {};
    bool hasBorders = true;
    bool isFixedFrame = false;
    bool isDrawable = false;
    bool isIgnoreColorOpacity = false;
    bool isLayoutPending = true;
};

} // namespace qor
