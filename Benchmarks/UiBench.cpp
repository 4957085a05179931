// The software renderer's pixel operations on a 128 x 128 tile in Mpixel/s, beside a memcpy of the
// tile, and render passes of a window against the 33 ms frame budget (30 frames per second); the
// text view's document and paint with a list of 1,000 paragraphs. Figures: docs/performance.md.
#include "BenchTile.h"

#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"

#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Other/CFont.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qor {
// Declared in the named namespace because an unnamed one would give the array internal linkage,
// and the name would no longer refer to the definition elsewhere.
extern const EmbeddedResource qorUiBenchResources[];
} // namespace qor

namespace qor {
namespace {

using bench::kTile;
// For 128 x 128 this is 16,384 pixels; the copies and fills below multiply it by 4 bytes a pixel,
// 65,536 bytes in all.
constexpr int kPixels = bench::kTilePixels;

// A set-up step of a benchmark window that fails ends the program with its error chain.
void require(const char* what, CErrorTrace* chain)
{
    // A null chain means the step succeeded, so a call that returns one can be wrapped directly.
    if (chain == nullptr)
        return;
    CString text;
    errorsToString(chain, text, true);
    std::fprintf(stderr, "bench_ui: %s failed\n", what);
    for (int i = 0; i < text.length(); ++i)
        std::fputc(static_cast<int>(text.charAt(i)), stderr);
    // std::exit runs no destructors of local objects, so a half-built window is not torn down on
    // this path.
    std::exit(1);
}

const uint8_t* shades()
{
    return bench::tileShades();
}

// Destination and source of equal size, filled with different grey levels so that a copy or blend
// changes the pixels. Each memset treats the bitmap as one run of 65,536 bytes, which counts on
// rows lying without gaps.
struct Tile {
    Tile()
    {
        bitmap.resize(kTile, kTile);
        source.resize(kTile, kTile);
        std::memset(bitmap.pixels(), 40, kPixels * 4);
        std::memset(source.pixels(), 200, kPixels * 4);
    }
    CLinearBitmap bitmap;
    CLinearBitmap source;
};

// Call it after the timing loop, when the iteration count is final. One iteration counts as 16,384
// items, which the library turns into items per second.
void pixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_TileMemcpy(benchmark::State& state)
{
    Tile t;
    for (auto _ : state) {
        std::memcpy(t.bitmap.pixels(), t.source.pixels(), kPixels * 4);
        // Makes the compiler treat the written pixels as observed; otherwise it could drop the
        // copy or merge repeated ones.
        benchmark::ClobberMemory();
    }
    pixels(state);
}
BENCHMARK(BM_TileMemcpy);

// Arg: the opacity in per mille (1000: the shade written; 500: blended).
void BM_FillRect(benchmark::State& state)
{
    Tile t;
    // The division is in floating point: 500 gives 0.5, where integer division would give 0.
    const double opacity = state.range(0) / 1000.0;
    for (auto _ : state) {
        t.bitmap.fillRect(t.bitmap.bounds(), CColorRef{1.0, shades()}, 90, opacity);
        benchmark::ClobberMemory();
    }
    pixels(state);
}
BENCHMARK(BM_FillRect)->Arg(1000)->Arg(500);

void BM_BlendRect(benchmark::State& state)
{
    Tile t;
    for (auto _ : state) {
        // The tile is not reset between iterations, so each pass blends over the result of the one
        // before.
        t.bitmap.blendRect(t.source, 0.3, t.bitmap.bounds());
        benchmark::ClobberMemory();
    }
    pixels(state);
}
BENCHMARK(BM_BlendRect);

void BM_XorRect(benchmark::State& state)
{
    Tile t;
    for (auto _ : state) {
        t.bitmap.xorRect(t.bitmap.bounds(), 255, 255, 255, 64);
        benchmark::ClobberMemory();
    }
    pixels(state);
}
BENCHMARK(BM_XorRect);

// Args: bytes per pixel, strength in per mille (1000: opaque drawing; 500: partial).
void BM_DrawImageLayer(benchmark::State& state)
{
    Tile t;
    const int depth = static_cast<int>(state.range(0));
    const std::vector<uint8_t> data = bench::tileLayer(depth);
    // The reference points into the vector's storage, so data must stay alive and keep its size
    // for the whole loop.
    const CImageLayerRef ref{data.data(), static_cast<int32_t>(data.size()), depth, 0, 0, kTile, kTile};
    const double opacity = state.range(1) / 1000.0;
    for (auto _ : state) {
        t.bitmap.drawImageLayer(ref, 0, 0, t.bitmap.bounds(), CColorRef{1.0, shades()}, opacity, false);
        benchmark::ClobberMemory();
    }
    pixels(state);
}
// Each pair is depth, then opacity: {2, 500} draws 2 bytes a pixel at 0.5. Depth 2 runs at both
// strengths, so the cost of partial opacity can be read off directly.
BENCHMARK(BM_DrawImageLayer)->Args({4, 1000})->Args({2, 1000})->Args({2, 500})->Args({1, 500});

// A polyline zigzagging across the tile with a brush of side 7 and 2 sub-pixel bits; counted as the
// tile's pixels (the composing pass walks the covered spans of every row).
void BM_StrokePolyline(benchmark::State& state)
{
    Tile t;
    // Two sub-pixel bits give 4 positions per axis, so 4 x 4 = 16 stamps of 7 x 7 = 49 bytes each,
    // 784 bytes together.
    std::vector<uint8_t> stamps(16 * 49);
    // A repeatable pattern of varied coverage: index 7 gives 259, which the mask cuts to 3.
    for (size_t i = 0; i < stamps.size(); ++i)
        stamps[i] = static_cast<uint8_t>((i * 37) & 0xFF);
    const CBrushRef brush{3.0, 2, 7, 3.0, stamps.data(), static_cast<int32_t>(stamps.size())};
    std::vector<double> points;
    // Makes 17 points and so 16 steep segments, from x 0.3 to x 128.3, just past the tile's right
    // edge. The fractions keep the points off whole pixels. The list is flat, x then y, hence the
    // halved size in the call.
    for (int i = 0; i <= 16; ++i) {
        points.push_back(i * 8.0 + 0.3);
        points.push_back(i % 2 == 0 ? 4.5 : 123.5);
    }
    for (auto _ : state) {
        t.bitmap.strokePolyline(points.data(), static_cast<int>(points.size() / 2), 0, 0, brush, t.bitmap.bounds(),
                                CColorRef{1.0, shades()}, 200, 0.8);
        benchmark::ClobberMemory();
    }
    pixels(state);
}
BENCHMARK(BM_StrokePolyline);

// --- render passes ----------------------------------------------------------------------------------

class CBenchView : public CView {
public:
    // The creation function of the "bench:view" row. The view's commandMap points into the class
    // record, so the record must outlive the view. The row pairs it with CView's handlers, as this
    // class adds none of its own.
    static CObject* create(CObjectClass* record)
    {
        CBenchView* object = new CBenchView();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    void renderTile(CLinearBitmap& tile, int32_t sectorIndex, const CIntRect& clip) override
    {
        const int32_t columns = sectorMap->columns();
        // Moves the view's window rectangle into the tile's coordinates. Sectors are numbered row
        // by row: with 6 columns, sector 8 is column 2, row 1, with its origin at 256, 128, so a
        // view at 300, 150 lands at 44, 22.
        const CIntRect own{static_cast<int32_t>(windowRect.x) - 128 * (sectorIndex % columns),
                           static_cast<int32_t>(windowRect.y) - 128 * (sectorIndex / columns),
                           static_cast<int32_t>(windowRect.width), static_cast<int32_t>(windowRect.height)};
        // Intersecting with clip keeps the fill inside the part being redrawn. The shade is read
        // from the attribute on each paint, and an opacity below 1 blends it with what lies
        // underneath.
        tile.fillRect(own.intersected(clip), CColorRef{1.0, shades()}, getAttrInt("shade"), 0.9);
    }
};

// Ties class names to creation functions; the names passed to createChild below must appear here.
// The array travels without a count, so the end row has to stay last.
const CFactoryEntry kBenchFactory[] = {
    QOR_FACTORY_ROW("bench:view", &CBenchView::create, &CView::registerHandlers),
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_CLASS("core:timer", CTimer),
    QOR_FACTORY_CLASS("font", CFontObject),
    QOR_FACTORY_CLASS("ui:global-settings", CGlobalSettings),
    QOR_FACTORY_ROW("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers),
    QOR_FACTORY_CLASS("ui:textview", CTextView),
    QOR_FACTORY_CLASS("ui:view", CView),
    QOR_FACTORY_CLASS("ui:window-renderer", CWindowRenderer),
    QOR_FACTORY_CLASS("ui:window-shared-data", CWindowSharedData),
    QOR_FACTORY_END,
};

// The window of BenchWindow.xml with 100 views: a static panel per sector row band, a grid of
// static controls, and 10 dynamic meters over them.
struct BenchWindow {
    // The order matters: window and timer classes, then the application with its factory and
    // resources, and only then the object tree, which is asked for by resource name.
    BenchWindow()
    {
        require("window classes",
                CWindowClass::processClasses().init(CString("Bench LYR-305 "), CWindowProc::uiWindowProc));
        require("timer class", CTimerClass::processClass().init(CString("Bench LYR-305 vst ")));
        CApplication* application = new CApplication();
        require("application", application->init(kBenchFactory, qorUiBenchResources));
        application->finalize();
        require("BenchWindow.xml", CApplication::initRootObject(root, CString("BenchWindow.xml")));
        // Both casts are unchecked, so these paths must name objects of exactly these types in
        // BenchWindow.xml.
        CView* windowRoot = static_cast<CView*>(root->findObjectByPath(CString("ui.main-window")));
        renderer = static_cast<CWindowRenderer*>(root->findObjectByPath(CString("ui.main-window.window-renderer")));
        // Indices 0 to 3 are panels, 4 to 89 controls in rows of 12, and 90 to 99 meters. Index
        // 89, for example, is column 1, row 7, at offset 72, 248.
        for (int i = 0; i < 100; ++i) {
            // A fresh map for each view, so that a meter's is-dynamic or a z-index cannot carry
            // over to the next one.
            CAttrMap arguments;
            const bool meter = i >= 90;
            const bool panel = i < 4;
            auto set = [&](const char* name, double value) { arguments[CString(name)].setDouble(value); };
            if (panel) {
                set("offset-x", 0), set("offset-y", i * 105.0), set("width", 760), set("height", 105);
            } else if (meter) {
                set("offset-x", 20 + (i - 90) * 72.0), set("offset-y", 300), set("width", 12), set("height", 100);
                arguments[CString("is-dynamic")].setFromText("true");
                set("z-index", 2);
            } else {
                set("offset-x", 10 + ((i - 4) % 12) * 62.0), set("offset-y", 10 + ((i - 4) / 12) * 34.0);
                set("width", 50), set("height", 26), set("z-index", 1);
            }
            set("shade", i * 2);
            CView* view = nullptr;
            // All the views share the name "v", so the benchmarks reach them through the views
            // vector and not by path.
            require("a view",
                    windowRoot->createChild(view, CString("bench:view"), CString("v"), false, nullptr, &arguments));
            views.push_back(view);
        }
        // The first pass runs here so that its one-time work stays out of the timed loops.
        renderer->render();
    }
    // The tree goes before the process state it was built on. The library may call a benchmark
    // function several times while it settles the iteration count, so the whole set-up has to be
    // repeatable within one process.
    ~BenchWindow()
    {
        CObject::destroyTree(root);
        CApplication::releaseProcessState();
    }
    CObject* root = nullptr;
    CWindowRenderer* renderer = nullptr;
    std::vector<CView*> views;
};

void BM_RenderPassAllSectorsDirty(benchmark::State& state)
{
    BenchWindow window;
    for (auto _ : state) {
        // The panels alone span 760 x 420 pixels, which touches 6 x 4 sectors of 128.
        for (CView* view : window.views)
            view->invalidate();
        window.renderer->render();
    }
}
BENCHMARK(BM_RenderPassAllSectorsDirty)->Unit(benchmark::kMicrosecond);

void BM_RenderPassOneDynamicView(benchmark::State& state)
{
    BenchWindow window;
    // The last meter, index 99, has offset 668, 300 and size 12 x 100. Measured from the window's
    // corner it crosses the sector edge at y 384, so a pass concerns two sectors.
    CView* meter = window.views.back();
    for (auto _ : state) {
        meter->invalidate();
        window.renderer->render();
    }
}
BENCHMARK(BM_RenderPassOneDynamicView)->Unit(benchmark::kMicrosecond);

// --- text ---------------------------------------------------------------------------------------------

// A font of the skin's size: every printable character a glyph of 7 x 10 pixels advancing 8. The
// bench window has no palette, so the glyphs carry their own colours (4 bytes a pixel) and are
// drawn without a tint; the skin's alpha-only glyphs take the text colour instead.
CFont* benchFont()
{
    CFont* font = new CFont();
    std::vector<uint8_t> pixels(7 * 10 * 4, 255);
    for (int32_t code = 0x20; code < 0x7F; ++code) {
        CImage* glyph = new CImage();
        CImageLayer* layer = new CImageLayer();
        // The space gets an empty image but the same advance of 8 as the other characters.
        const int32_t width = code == ' ' ? 0 : 7;
        layer->encode(1.0, 0, pixels.data(), width, width == 0 ? 0 : 10, 32, 0, -10, 0, 0, 8.0, 4, false);
        glyph->layers.adopt(layer);
        font->setImage(code, glyph);
    }
    font->ascent = 14;
    font->descent = 3;
    return font;
}

// The paragraphs of a preset list: 1,000 names of 20 to 40 characters, some wrapping at 200 pixels.
void fillList(CTextWrapper& doc)
{
    // The longest name, such as "Preset 0999 with a longer name here", has 35 characters: 280
    // pixels at an advance of 8, so it wraps at 200. "Preset 0001 short" has 17 and takes 136.
    // Every third paragraph is a long one, 334 in all.
    char text[64];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(text, sizeof text, "Preset %04d %s", i, i % 3 == 0 ? "with a longer name here" : "short");
        doc.addParagraph(CString(text));
    }
}

// A text view of 200 x 400 pixels in the bench window showing the list.
struct BenchTextWindow : BenchWindow {
    BenchTextWindow()
    {
        CView* windowRoot = static_cast<CView*>(root->findObjectByPath(CString("ui.main-window")));
        CFontObject* fontObject = nullptr;
        // Created under "ui" as "bench-font", which gives the path "ui.bench-font" that the text
        // view's font-name refers to; it therefore has to exist before the view.
        require("the font object",
                root->findObjectByPath(CString("ui"))
                    ->createChild(fontObject, CString("font"), CString("bench-font"), false, nullptr, nullptr));
        fontObject->fonts.setCount(CFontObject::kStyleCount);
        // Each style slot gets a font of its own, so no two slots hold the same pointer.
        for (int style = 0; style < CFontObject::kStyleCount; ++style)
            *fontObject->fonts.at(style) = benchFont();
        CAttrMap arguments;
        // The first entry spells out std::pair, which fixes the type for the plain braced entries
        // after it.
        for (auto [name, value] : {std::pair{"placement", "overlay"},
                                   {"width", "200"},
                                   {"height", "400"},
                                   {"is-text-wrapped", "true"},
                                   {"is-read-only", "true"},
                                   {"font-name", "ui.bench-font"},
                                   {"text-alignment", "left"},
                                   {"text-alignment-v", "top"}})
            arguments[CString(name)].setFromText(value);
        require("the text view",
                windowRoot->createChild(text, CString("ui:textview"), CString("list"), false, nullptr, &arguments));
        fillList(*text->wrapper);
        // The base constructor rendered before the list existed; this pass takes in the filled
        // view ahead of the timing.
        renderer->render();
    }
    CTextView* text = nullptr;
};

void BM_TextListWrapAndMeasure(benchmark::State& state)
{
    // Declared before doc, and so destroyed after it, because doc is given its address.
    CFontObject fontObject;
    fontObject.fonts.setCount(CFontObject::kStyleCount);
    for (int style = 0; style < CFontObject::kStyleCount; ++style)
        *fontObject.fonts.at(style) = benchFont();
    CTextWrapper doc(nullptr);
    doc.setTextWrapped(true);
    doc.setViewWidth(200.0);
    doc.setTextAlignment(CTextWrapper::alignLeft);
    if (CErrorTrace* chain = doc.setFontObject(&fontObject))
        delete chain;
    double width = 0.0, height = 0.0;
    for (auto _ : state) {
        // Without the clear the list would grow by 1,000 paragraphs per iteration. The time
        // includes formatting the names and adding them, not just wrapping and measuring.
        doc.clear();
        fillList(doc);
        doc.measure(width, height);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_TextListWrapAndMeasure)->Unit(benchmark::kMicrosecond);

void BM_TextListTilePaint(benchmark::State& state)
{
    BenchTextWindow window;
    CLinearBitmap tile;
    tile.resize(kTile, kTile);
    for (auto _ : state) {
        // Calls the view directly, bypassing the renderer, so only the text painting of sector 0
        // is timed, with the whole tile as clip.
        window.text->renderTile(tile, 0, CIntRect{0, 0, kTile, kTile});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextListTilePaint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qor

// Expands to main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
