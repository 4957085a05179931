// What drawing costs the editor, measured side by side with anchors in the same run:
//   window: render passes of the product's main window, built from the module's own description
//           and skin as the editor builds it (start-up, the tree of "UserInterface.xml" under a
//           root whose "ParentWindow" is a host window of the benchmark's own, the window shown and
//           painted once), on the native window layer, which needs no display. Per UI scale
//           (0.8, 1.0, 1.25): a pass with every sector dirty (the root view invalidated, so every
//           tile loses its background and is drawn whole) and a pass that redraws one dynamic view
//           over its cached background, beside a memcpy of all the window's tiles; each against
//           the 33.3 ms frame of the 30 fps render timer. The dynamic view is the first visible
//           dynamic view of the tree; when the description has none, the correlation read-out's
//           meter is made dynamic (with its subtree) for the run, and the output says so.
//   layers: drawImageLayer over a whole 128 x 128 tile (4 bytes per pixel, 2 bytes tinted, each
//           drawn opaque and at partial strength) in Mpixel/s, beside a memcpy of the tile's bytes
//           and pixman's OVER of an a8r8g8b8 source holding the same pixels as the 4-byte layer
//           onto the same tile (and OVER through a solid 50 % mask, partial strength's peer).
//
//   meter:  the editor's meters moving at 30 fps, fed through the editor's exchange: each frame one
//           reply (the correlation of ten bands, the output level of both channels, the level
//           difference; every value moves, under the entries the listeners name) and the
//           exchange's timer tick. First the main window (the correlation read-out, the output
//           level read-outs, the difference), then the correlation meter window opened from it
//           (density display on): per window the tiles and pixels a frame redraws and the views
//           drawn in them, then one exchange tick and the tick followed by the window's render
//           pass, beside a memcpy of that window's tiles; each against the 33.3 ms frame. The
//           stand-in for the audio side gives no correlation scale, so the bench sets the meters'
//           range to the full scale (-1 to 1); a frame that redraws no tile, or in which the
//           correlation meter draws nothing, stops the run.
//
//   bench_render [batches] [window|layers|meter]      (default 15, all three)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so a
// busy machine slows them alike. The settings the window reads are written to a temporary folder,
// never to the user's own. Figures: docs/performance.md.
#include "BenchContender.h"
#include "BenchFail.h"
#include "BenchTile.h"

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Module/AppInit.h"
#include "Module/CEditorStandIn.h"
#include "Core/CAttrMap.h"
#include "Core/CMemoryReader.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowRenderer.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace qor {
namespace {

using bench::Contender;

constexpr double kFrameMs = 1000.0 / 30.0;
constexpr const char* kReadOutMeter = "ui.main-window.c.meters.correlation-meter.meter-box.object0.level-meter";

[[noreturn]] void fail(const char* what, CErrorTrace* chain)
{
    bench::fail("bench_render", what, chain);
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? std::string("?") : one;
}

// --- the main window ------------------------------------------------------------------------

// Points both settings stores at a temporary folder for the run.
class TemporarySettings {
public:
    TemporarySettings()
    {
        folder = std::filesystem::temp_directory_path() / ("qor-bench-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        roots.perUser = CString((folder / "user").c_str());
        roots.allUsers = CString((folder / "all").c_str());
        roots.module = CString((folder / "module").c_str());
        CGlobalData.setFolderRoots(&roots);
        CLocalData.setFolderRoots(&roots);
    }
    ~TemporarySettings()
    {
        CGlobalData.setFolderRoots(nullptr);
        CLocalData.setFolderRoots(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    std::filesystem::path folder;
    CApplicationData::CFolderRoots roots;
};

CView* firstDynamicView(CView* view)
{
    if (view->isDynamic && view->isAreaVisible)
        return view;
    for (int i = 0; i < view->children.count(); ++i) {
        if (auto* child = dynamic_cast<CView*>(view->children.getAs<CObject>(i)))
            if (CView* found = firstDynamicView(child))
                return found;
    }
    return nullptr;
}

void markDynamic(CView* view, bool dynamic = true)
{
    view->isDynamic = dynamic;
    for (int i = 0; i < view->children.count(); ++i)
        if (auto* child = dynamic_cast<CView*>(view->children.getAs<CObject>(i)))
            markDynamic(child, dynamic);
}

void unmarkDynamic(CView* view)
{
    markDynamic(view, false);
}

int countViews(const CView* view)
{
    int count = 1;
    for (int i = 0; i < view->children.count(); ++i)
        if (const auto* child = dynamic_cast<const CView*>(view->children.getAs<CObject>(i)))
            count += countViews(child);
    return count;
}

// Pumps the thread's messages until the renderer's window has been painted (10 s at most).
void pumpUntilPainted(CWindowRenderer* renderer)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        platform::pumpThreadMessages();
        platform::PixelRect update;
        if (renderer->renderPassCount > 0 && renderer->windowHandle != nullptr &&
            !platform::getUpdateRect(renderer->windowHandle, update))
            return;
        if (std::chrono::steady_clock::now() >= end)
            fail("the first paint (10 s)", nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The main window at one UI scale, open and painted once, as the editor opens it in a host.
class MainWindow {
public:
    explicit MainWindow(const char* scale)
    {
        CLocalData.writeStringValue(CString("ui-scale"), CString(scale), nullptr);
        if (CErrorTrace* chain = AppInit())
            fail("start-up", chain);
        uint32_t error = 0;
        host =
            platform::createWindow(CWindowClass::processClasses().uiClassName(), 0,
                                   platform::kStylePopup | platform::kStyleClipSiblings, 0, 0, 16, 16, nullptr, error);
        if (host == nullptr)
            fail("the host window", nullptr);
        if (CErrorTrace* chain = CApplication::initRootObject(root, CString()))
            fail("the editor's root", chain);
        CAttrValue parent;
        parent.setPointer(host);
        if (CErrorTrace* chain = root->setAttributeValue(CString("ParentWindow"), parent, true))
            fail("the host window's binding", chain);
        if (CErrorTrace* chain = standIn->attach(root))
            fail("the audio side's stand-in", chain);
        if (CErrorTrace* chain = root->loadFromResource(CString("UserInterface.xml"), false))
            fail("UserInterface.xml", chain);
        renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString("ui.main-window.window-renderer")));
        if (renderer == nullptr || renderer->rootView == nullptr)
            fail("finding ui.main-window", nullptr);
        double width = 0.0, height = 0.0;
        renderer->getContentSize(width, height);
        platform::setWindowPos(host, 0, 0, roundHalfAwayToInt32(width), roundHalfAwayToInt32(height),
                               platform::kPosNoZOrder | platform::kPosNoActivate);
        platform::showWindow(host, platform::kShow);
        pumpUntilPainted(renderer);

        meter = firstDynamicView(renderer->rootView);
        if (meter == nullptr) {
            meter = dynamic_cast<CView*>(root->findObjectByPath(CString(kReadOutMeter)));
            if (meter == nullptr)
                fail("finding a dynamic view", nullptr);
            markDynamic(meter);
            meterMarked = true;
        }
        // A whole pass, so that the backgrounds under the dynamic view are cached without it.
        renderAllDirty();
        renderAllDirty();
    }
    ~MainWindow()
    {
        CObject::destroyTree(root);
        standIn.reset();
        platform::pumpThreadMessages();
        platform::destroyWindow(host);
        finalizeApplication();
        CApplication::releaseProcessState();
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void renderAllDirty()
    {
        renderer->rootView->invalidate();
        render();
    }
    void renderMeter()
    {
        meter->invalidate();
        render();
    }

    CWindowRenderer* renderer = nullptr;
    CView* meter = nullptr;
    bool meterMarked = false;
    CObject* root = nullptr;

private:
    void render()
    {
        if (CErrorTrace* chain = renderer->render())
            fail("a render pass", chain);
    }
    platform::WindowHandle host = nullptr;
    std::unique_ptr<CEditorStandIn> standIn = std::make_unique<CEditorStandIn>(); // outlives the tree
};

void runWindow(int batches)
{
    TemporarySettings settings;
    std::printf("Main window render pass, best of %d batches; frame of the render timer %.1f ms\n", batches, kFrameMs);
    std::printf("%-6s %-11s %6s %7s  %-38s %9s %9s %9s\n", "scale", "window", "views", "sectors", "pass", "ms",
                "of frame", "/ memcpy");
    for (const char* scale : {"0.8", "1.0", "1.25"}) {
        MainWindow window(scale);
        CSectorMap* map = window.renderer->sectorMap;
        const size_t bytes = size_t(map->sectorCount()) * CSectorMap::kSectorSize * CSectorMap::kSectorSize * 4;
        std::vector<uint8_t> from(bytes, 1), to(bytes);
        Contender copy{[&] {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" ::"r"(to.data()) : "memory");
        }};
        Contender all{[&] { window.renderAllDirty(); }};
        Contender meter{[&] { window.renderMeter(); }};
        bench::measure({&copy, &all, &meter}, batches);

        double width = 0.0, height = 0.0;
        window.renderer->getContentSize(width, height);
        char size[32];
        std::snprintf(size, sizeof size, "%.0f x %.0f", width, height);
        char sectors[32];
        std::snprintf(sectors, sizeof sectors, "%d x %d", map->columns(), map->sectorCount() / map->columns());
        const int views = countViews(window.renderer->rootView);
        std::string meterName;
        for (int i = 0; i < window.meter->fullName.length(); ++i)
            meterName.push_back(static_cast<char>(window.meter->fullName.charAt(i)));
        std::printf("%-6s the dynamic view: %s%s\n", scale, meterName.c_str(),
                    window.meterMarked ? " (made dynamic: the description has none)" : "");
        const struct {
            const char* name;
            const Contender* contender;
        } rows[] = {{"memcpy of the window's tiles (anchor)", &copy},
                    {"every sector dirty", &all},
                    {"one dynamic view over its background", &meter}};
        for (const auto& row : rows)
            std::printf("%-6s %-11s %6d %7s  %-38s %9.4f %8.2f%% %9.2f\n", scale, size, views, sectors, row.name,
                        row.contender->best * 1e3, 100.0 * row.contender->best * 1e3 / kFrameMs,
                        row.contender->best / copy.best);
    }
}

// --- the correlation meter --------------------------------------------------------------------

// Little-endian bytes of a "viz-data" reply, as the audio side's collector writes them.
class ReplyWriter {
public:
    void f64(double v) { put(&v, sizeof v); }
    void i32(int32_t v) { put(&v, sizeof v); }
    void str(const char* text)
    {
        i32(static_cast<int32_t>(std::strlen(text)));
        put(text, std::strlen(text));
    }
    // One Meter record: channel, group, band, time, export slot, level, peak.
    void meter(int32_t channel, int32_t band, double time, double level)
    {
        i32(CAudioVizData::kKindMeter);
        i32(CAudioVizDataMeter::kBodyBytes);
        i32(channel);
        i32(0);
        i32(band);
        f64(time);
        i32(-1);
        f64(level);
        f64(level);
    }
    std::vector<uint8_t> bytes;

private:
    void put(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};

constexpr int kCorrelationBands = 10;

std::string text8(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.charAt(i)));
    return out;
}

// The first meter listener under `object` whose full name ends with `suffix`.
CLevelMeterListener* findListener(CObject* object, const std::string& suffix)
{
    if (auto* listener = dynamic_cast<CLevelMeterListener*>(object)) {
        const std::string name = text8(listener->fullName);
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return listener;
    }
    for (int i = 0; i < object->children.count(); ++i)
        if (CLevelMeterListener* found = findListener(object->children.getAs<CObject>(i), suffix))
            return found;
    return nullptr;
}

// The entries the editor's meters listen to, as their listeners name them, so that the replies
// follow the description.
struct MeterEntries {
    std::string correlation, output, difference;
};

// The reply of one 30 fps frame at packet time t: the correlation of every band, the output level
// of both channels and the level difference, all stamped at t (delivered at once). Every value
// moves from one frame to the next.
std::vector<uint8_t> frameReply(const MeterEntries& entries, double t)
{
    ReplyWriter w;
    w.f64(t);
    w.i32(kCorrelationBands);
    w.str(entries.correlation.c_str());
    for (int band = 0; band < kCorrelationBands; ++band)
        w.meter(0, band, t, std::sin(t * 3.1 + band * 0.7));
    w.i32(2);
    w.str(entries.output.c_str());
    for (int channel = 0; channel < 2; ++channel)
        w.meter(channel, 0, t, 0.25 + 0.2 * std::sin(t * 5.0 + channel));
    w.i32(1);
    w.str(entries.difference.c_str());
    w.meter(0, 0, t, 0.1 * std::sin(t * 2.0));
    w.i32(0);
    return std::move(w.bytes);
}

void renderOnce(CWindowRenderer* renderer)
{
    if (CErrorTrace* chain = renderer->render())
        fail("a render pass", chain);
}

// What `frames` frames redraw: tiles per frame, and each view drawn with the tiles it took per
// frame. Frames that redraw nothing measure nothing: the run stops.
void printRedrawn(CWindowRenderer* renderer, const std::function<void()>& frame, int frames, const CView* meter)
{
    std::vector<CView*> drawn;
    renderer->drawnViews = &drawn;
    const int64_t before = renderer->drawnSectorCount;
    const int64_t pixelsBefore = renderer->drawnPixelCount;
    for (int i = 0; i < frames; ++i)
        frame();
    renderer->drawnViews = nullptr;
    const int64_t tiles = renderer->drawnSectorCount - before;
    if (tiles == 0)
        fail("moving the meters (the frames redrew no tile)", nullptr);
    std::printf("  per frame: %.2f tiles redrawn, %.0f pixels in them; views drawn (tiles per frame):\n",
                double(tiles) / frames, double(renderer->drawnPixelCount - pixelsBefore) / frames);
    std::map<std::string, int> byName;
    for (CView* view : drawn)
        ++byName[text8(view->fullName)];
    for (const auto& [name, count] : byName)
        std::printf("  %6.2f  %s\n", double(count) / frames, name.c_str());
    if (std::find(drawn.begin(), drawn.end(), meter) == drawn.end())
        fail("moving the meters (the correlation meter drew nothing)", nullptr);
}

void printRows(const char* title, const std::vector<std::pair<const char*, const Contender*>>& rows)
{
    std::printf("%s\n", title);
    std::printf("%-52s %9s %9s %9s\n", "", "ms", "of frame", "/ memcpy");
    const double anchor = rows.front().second->best;
    for (const auto& [name, contender] : rows)
        std::printf("%-52s %9.4f %8.2f%% %9.2f\n", name, contender->best * 1e3,
                    100.0 * contender->best * 1e3 / kFrameMs, contender->best / anchor);
}

Contender memcpyOfTiles(CWindowRenderer* renderer)
{
    CSectorMap* map = renderer->sectorMap;
    const size_t bytes = size_t(map->sectorCount()) * CSectorMap::kSectorSize * CSectorMap::kSectorSize * 4;
    auto from = std::make_shared<std::vector<uint8_t>>(bytes, 1);
    auto to = std::make_shared<std::vector<uint8_t>>(bytes);
    return Contender{[from, to] {
        std::memcpy(to->data(), from->data(), from->size());
        asm volatile("" ::"r"(to->data()) : "memory");
    }};
}

// A window's frame beside its exchange tick and the memcpy of its tiles, measured and printed.
void measureFrame(CWindowRenderer* renderer, const std::function<void()>& tick, const std::function<void()>& frame,
                  int batches, const char* window, const char* tickRow, const char* frameRow)
{
    Contender copy = memcpyOfTiles(renderer);
    Contender exchangeTick{tick};
    Contender whole{frame};
    bench::measure({&copy, &exchangeTick, &whole}, batches);
    char title[128];
    std::snprintf(title, sizeof title, "%s, best of %d batches", window, batches);
    printRows(title, {{"memcpy of the window's tiles (anchor)", &copy}, {tickRow, &exchangeTick}, {frameRow, &whole}});
}

void runMeter(int batches)
{
    TemporarySettings settings;
    MainWindow main("1.0");
    auto* opener =
        dynamic_cast<CView*>(main.root->findObjectByPath(CString("ui.main-window.c.meters.correlation-meter")));
    auto* exchange = dynamic_cast<CVizExchange*>(main.root->findObjectByPath(CString("ui.viz-exchange")));
    if (opener == nullptr || exchange == nullptr)
        fail("finding the correlation meter's opener and the exchange", nullptr);
    // The window benchmark's stand-in dynamic view is drawn here as the description has it.
    if (main.meterMarked)
        unmarkDynamic(main.meter);
    CLevelMeterListener* mainCorrelation =
        findListener(main.root, ".meter-box.object0.level-meter.level-meter-listener");
    CLevelMeterListener* output = findListener(main.root, ".output-level.level-meter-base.listener");
    CLevelMeterListener* difference = findListener(main.root, ".difference.level-meter-base.listener");
    if (mainCorrelation == nullptr || output == nullptr || difference == nullptr)
        fail("finding the main window's meter listeners", nullptr);
    const MeterEntries entries{text8(mainCorrelation->vizName), text8(output->vizName), text8(difference->vizName)};
    // The band count comes from the instance's band frequencies, and the meters' range from its
    // correlation scale; the stand-in has neither (its range stays empty: the meters draw nothing).
    mainCorrelation->setBandCount(kCorrelationBands, true);
    auto* range = dynamic_cast<CMinMax*>(main.root->findObjectByPath(CString("ui.meter-min-max-corr")));
    if (range == nullptr)
        fail("finding the correlation meters' range", nullptr);
    if (CErrorTrace* chain = range->setAttributeText(CString("min"), CString("-1"), true))
        fail("the correlation meters' range", chain);
    if (CErrorTrace* chain = range->setAttributeText(CString("max"), CString("1"), true))
        fail("the correlation meters' range", chain);

    double t = 1.0;
    auto tick = [&] {
        t += 1.0 / 30.0;
        const std::vector<uint8_t> reply = frameReply(entries, t);
        CMemoryReader in(reply.data(), static_cast<int32_t>(reply.size()));
        if (CErrorTrace* chain = exchange->onVizData(in))
            fail("a reply", chain);
        if (CErrorTrace* chain = exchange->onTimer())
            fail("the exchange's tick", chain);
    };

    // The main window, its meters moving: the correlation read-out, the output level read-outs and
    // the level difference.
    CWindowRenderer* mainRenderer = main.renderer;
    const auto mainFrame = [&] {
        tick();
        renderOnce(mainRenderer);
    };
    for (int i = 0; i < 60; ++i)
        mainFrame();
    double width = 0.0, height = 0.0;
    mainRenderer->getContentSize(width, height);
    std::printf("Main window at UI scale 1.0 (%.0f x %.0f, %d sectors), meters moving, %d bands\n", width, height,
                mainRenderer->sectorMap->sectorCount(), kCorrelationBands);
    auto* readOut = dynamic_cast<CView*>(main.root->findObjectByPath(CString(kReadOutMeter)));
    if (readOut == nullptr)
        fail("finding the correlation read-out's meter", nullptr);
    printRedrawn(mainRenderer, mainFrame, 30, readOut);
    measureFrame(mainRenderer, tick, mainFrame, batches, "Main window", "exchange tick, three listeners",
                 "exchange tick and the main window's render pass");

    CAttrMap args;
    args[CString("popup-tag")].setFromText("ui:win-correlation-meter");
    if (CErrorTrace* chain = opener->runEvent(CString("popup-toggle"), args))
        fail("opening the correlation meter window", chain);
    auto* renderer = dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName));
    if (renderer == nullptr || renderer->rootView == nullptr)
        fail("finding the correlation meter window", nullptr);
    pumpUntilPainted(renderer);
    auto* meter =
        dynamic_cast<CView*>(renderer->rootView->findObjectByPath(CString(".c.meter-box.object0.level-meter")));
    if (meter == nullptr)
        fail("finding the level meter", nullptr);
    if (CErrorTrace* chain = meter->setAttributeText(CString("is-density-mode"), CString("true"), true))
        fail("the density display", chain);
    auto* listener = dynamic_cast<CLevelMeterListener*>(meter->findObjectByPath(CString(".level-meter-listener")));
    if (listener == nullptr || text8(listener->vizName) != entries.correlation)
        fail("finding the correlation listener", nullptr);
    listener->setBandCount(kCorrelationBands, true);

    // The correlation meter window alone (the main window is not drawn in these frames).
    const auto meterFrame = [&] {
        tick();
        renderOnce(renderer);
    };
    // Enough frames for the density display to have weights everywhere.
    for (int i = 0; i < 60; ++i)
        meterFrame();
    renderer->getContentSize(width, height);
    std::printf("Correlation meter window at UI scale 1.0 (%.0f x %.0f, %d sectors), density on, %d bands\n", width,
                height, renderer->sectorMap->sectorCount(), kCorrelationBands);
    printRedrawn(renderer, meterFrame, 30, meter);
    measureFrame(renderer, tick, meterFrame, batches, "Correlation meter window", "exchange tick, four listeners",
                 "exchange tick and the meter window's render pass");
}

// --- layers over one tile ---------------------------------------------------------------------

// The pixels of the 4-byte layer of BenchTile.h as premultiplied a8r8g8b8 (pixman's form).
std::vector<uint32_t> premultipliedLayer()
{
    const std::vector<uint8_t> data = bench::tileLayer(4);
    std::vector<uint32_t> out(bench::kTilePixels, 0);
    for (int r = 0; r < bench::kTile; ++r) {
        uint32_t at = 0;
        std::memcpy(&at, data.data() + 2 + 4 * r, 4);
        int column = 0;
        while (column < bench::kTile) {
            const uint32_t header = data[at] | uint32_t(data[at + 1]) << 8;
            at += 2;
            const uint32_t kind = header & 3;
            const int length = int(header >> 3);
            for (int px = 0; px < length && kind != 0; ++px) {
                const uint8_t* s = data.data() + at + px * (kind == 1 ? 4 : 3);
                const uint32_t a = kind == 1 ? s[3] : 255;
                const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
                out[size_t(r * bench::kTile + column + px)] = a << 24 | pre(s[2]) << 16 | pre(s[1]) << 8 | pre(s[0]);
            }
            at += uint32_t(length) * (kind == 0 ? 0 : (kind == 1 ? 4 : 3));
            column += length;
        }
    }
    return out;
}

void runLayers(int batches)
{
    CLinearBitmap tile;
    CLinearBitmap source;
    tile.resize(bench::kTile, bench::kTile);
    source.resize(bench::kTile, bench::kTile);
    std::memset(tile.pixels(), 40, bench::kTilePixels * 4);
    std::memset(source.pixels(), 200, bench::kTilePixels * 4);
    const CColorRef color{1.0, bench::tileShades()};
    const std::vector<uint8_t> layer4 = bench::tileLayer(4);
    const std::vector<uint8_t> layer2 = bench::tileLayer(2);
    const CImageLayerRef ref4{layer4.data(), int32_t(layer4.size()), 4, 0, 0, bench::kTile, bench::kTile};
    const CImageLayerRef ref2{layer2.data(), int32_t(layer2.size()), 2, 0, 0, bench::kTile, bench::kTile};

    std::vector<uint32_t> premultiplied = premultipliedLayer();
    pixman_image_t* over =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, bench::kTile, bench::kTile, premultiplied.data(), bench::kTile * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, bench::kTile, bench::kTile,
                                                      reinterpret_cast<uint32_t*>(tile.pixels()), tile.stride());
    const pixman_color_t half{0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    if (over == nullptr || target == nullptr || mask == nullptr)
        fail("pixman's images", nullptr);

    const auto touch = [&] { asm volatile("" ::"r"(tile.pixels()) : "memory"); };
    Contender copy{[&] {
        std::memcpy(tile.pixels(), source.pixels(), bench::kTilePixels * 4);
        touch();
    }};
    Contender pixmanOver{[&] {
        pixman_image_composite32(PIXMAN_OP_OVER, over, nullptr, target, 0, 0, 0, 0, 0, 0, bench::kTile, bench::kTile);
        touch();
    }};
    Contender pixmanHalf{[&] {
        pixman_image_composite32(PIXMAN_OP_OVER, over, mask, target, 0, 0, 0, 0, 0, 0, bench::kTile, bench::kTile);
        touch();
    }};
    const auto drawing = [&](const CImageLayerRef& ref, double opacity) {
        return Contender{[&tile, &ref, color, opacity, touch] {
            tile.drawImageLayer(ref, 0, 0, tile.bounds(), color, opacity, false);
            touch();
        }};
    };
    Contender full4 = drawing(ref4, 1.0);
    Contender half4 = drawing(ref4, 0.5);
    Contender full2 = drawing(ref2, 1.0);
    Contender half2 = drawing(ref2, 0.5);
    bench::measure({&copy, &pixmanOver, &pixmanHalf, &full4, &half4, &full2, &half2}, batches);
    pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(over);

    std::printf("Layer drawing over a 128 x 128 tile, best of %d batches; pixman %s\n", batches,
                pixman_version_string());
    std::printf("%-52s %9s %9s %9s %9s\n", "operation", "us", "Mpixel/s", "/ memcpy", "/ OVER");
    const struct {
        const char* name;
        const Contender* contender;
    } rows[] = {
        {"memcpy of the tile's bytes (anchor)", &copy},
        {"pixman OVER, a8r8g8b8 onto the tile (anchor)", &pixmanOver},
        {"pixman OVER through a solid 50 % mask", &pixmanHalf},
        {"drawImageLayer, 4 bytes, opaque drawing", &full4},
        {"drawImageLayer, 4 bytes, strength 0.5", &half4},
        {"drawImageLayer, 2 bytes tinted, opaque drawing", &full2},
        {"drawImageLayer, 2 bytes tinted, strength 0.5", &half2},
    };
    for (const auto& row : rows)
        std::printf("%-52s %9.2f %9.0f %9.1f %9.2f\n", row.name, row.contender->best * 1e6,
                    bench::kTilePixels / row.contender->best / 1e6, row.contender->best / copy.best,
                    row.contender->best / pixmanOver.best);
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    int batches = 15;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "window") == 0 || std::strcmp(argv[i], "layers") == 0 ||
            std::strcmp(argv[i], "meter") == 0)
            only = argv[i];
        else if (std::atoi(argv[i]) > 0)
            batches = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: bench_render [batches] [window|layers|meter]\n");
            return 2;
        }
    }
    std::printf("load average (1 min) at start: %s\n", qor::loadAverage().c_str());
    if (only.empty() || only == "layers")
        qor::runLayers(batches);
    if (only.empty() || only == "window")
        qor::runWindow(batches);
    if (only.empty() || only == "meter")
        qor::runMeter(batches);
    std::printf("load average (1 min) at end: %s\n", qor::loadAverage().c_str());
    return 0;
}
