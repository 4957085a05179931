// EditorSnapshot: writes a PNG of one editor window as the product draws it (CEditorSnapshot.h).
//   EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]
//                  [--set NAME=VALUE]... [--param BRIDGE=VALUE]... [--step BRIDGE=VALUE]...
//                  [--popup TEMPLATE --opener VIEW | --font-sample]
//                  [--hover VIEW] [--press VIEW] [--offline] [--reopen] [--rect VIEW]...
// Prints the written file's path, then for each --rect "VIEW X Y WIDTH HEIGHT" (the view's rectangle
// in its window's client area, pixels at the run's scale); on failure the error lines, and the exit
// status is 1 (2 for a wrong command line). Run by `./build.sh snapshot` under Wine in a prefix of
// its own, so the settings it writes stay there.
// With --popup-source LIST the popup gets LIST as "popup-text-source" (a popup list's items), and
// with --popup-arg NAME=VALUE any other argument that the opener would hand it.
//   EditorSnapshot --all [--output FOLDER] [--outline] [--set NAME=VALUE]...
// writes every picture of the review (CSnapshotSet.h): the main window and each popup in every
// scheme at every scale, one path a line, going on after a failure (its lines, then the status 1
// at the end); `EditorSnapshot --list` prints what --all draws, one window a line.
#include "CEditorSnapshot.h"
#include "CSnapshotSet.h"

#include "Core/CErrorTrace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: EditorSnapshot --all [--output FOLDER] [--outline] [--set NAME=VALUE]...\n"
                         "                      (every window and popup in the five schemes at the three scales)\n"
                         "       EditorSnapshot --list   (what --all draws)\n");
    std::fprintf(stderr,
                 "usage: EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]\n"
                 "                      [--set NAME=VALUE]...   (a user setting, such as ui-textures=false)\n"
                 "                      [--param BRIDGE=VALUE]...   (a parameter typed into its bridge under \"ui\",\n"
                 "                       such as corrscale-bridge=1; BRIDGE@GROUP=VALUE for another group,\n"
                 "                       such as phaseinv-bridge@1=1, the right channel)\n"
                 "                      [--step BRIDGE=VALUE]...   (the same as an undo step of its own, an\n"
                 "                       entry of the history's list, such as pan-bridge=10)\n"
                 "                      [--popup TEMPLATE --opener VIEW]   (a popup opened from a view under \"ui\")\n"
                 "                      [--popup-source LIST]   (a popup list's items, such as ui.ui-scale-titles)\n"
                 "                      [--popup-arg NAME=VALUE]...   (more of the popup's arguments, such as\n"
                 "                       title-message=TEXT or popup-max-item-count=2)\n"
                 "                      [--font-sample]   (a window of text in every font of the skin)\n"
                 "                      [--hover VIEW] [--press VIEW]   (the pointer over, or the left button\n"
                 "                       held down on, a view under \"ui\", such as main-window.c.swap.button;\n"
                 "                       with --popup a view of the popup, which stands under its opener)\n"
                 "                      [--offline]   (the host renders offline)\n"
                 "                      [--reopen]   (the editor closed and opened again after the parameters,\n"
                 "                       as a host reopens it or loads a project: drawn from the stored state)\n"
                 "                      [--rect VIEW]...   (print where a view under \"ui\" stands in its window)\n");
    return 2;
}

void print(const qor::CString& text, FILE* to)
{
    for (int i = 0; i < text.length(); ++i)
        std::fputc(static_cast<int>(text.charAt(i) < 0x80 ? text.charAt(i) : '?'), to);
    std::fputc('\n', to);
}

// One run; prints the written path or the error lines. False on failure.
bool draw(const qor::CEditorSnapshotOptions& options)
{
    qor::CString written;
    std::vector<qor::CViewRect> rects;
    qor::CEditorSnapshotOptions withRects = options;
    withRects.rects = &rects;
    qor::CErrorTrace* chain = qor::CEditorSnapshot::run(withRects, written);
    if (chain == nullptr) {
        print(written, stdout);
        for (const qor::CViewRect& rect : rects) {
            for (int i = 0; i < rect.view.length(); ++i)
                std::fputc(static_cast<int>(rect.view.charAt(i) < 0x80 ? rect.view.charAt(i) : '?'), stdout);
            std::printf(" %.3f %.3f %.3f %.3f\n", rect.x, rect.y, rect.width, rect.height);
        }
        return true;
    }
    for (int i = 0; i < chain->count(); ++i)
        print(chain->line(i), stderr);
    delete chain;
    return false;
}

void listSubjects()
{
    for (const qor::CSnapshotSubject& subject : qor::CSnapshotSet::subjects()) {
        if (subject.popup == nullptr)
            std::printf("main-window\n");
        else if (subject.textSource == nullptr)
            std::printf("%s (opened by %s)\n", subject.popup, subject.opener);
        else
            std::printf("%s (opened by %s, listing %s)\n", subject.popup, subject.opener, subject.textSource);
    }
}

// Every subject in every scheme at every scale, with the options' output folder, outline and
// settings.
int drawAll(qor::CEditorSnapshotOptions options)
{
    bool failed = false;
    for (const qor::CSnapshotSubject& subject : qor::CSnapshotSet::subjects()) {
        options.popup.assignUtf8(subject.popup != nullptr ? subject.popup : "");
        options.opener.assignUtf8(subject.opener != nullptr ? subject.opener : "");
        options.popupTextSource.assignUtf8(subject.textSource != nullptr ? subject.textSource : "");
        for (const char* scheme : qor::CSnapshotSet::schemes()) {
            for (const char* scale : qor::CSnapshotSet::scales()) {
                options.scheme.assignUtf8(scheme);
                options.scale.assignUtf8(scale);
                if (!draw(options)) {
                    std::fprintf(stderr, "(%s, %s, %s)\n", subject.popup != nullptr ? subject.popup : "main-window",
                                 scheme, scale);
                    failed = true;
                }
            }
        }
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qor::CEditorSnapshotOptions options;
    bool all = false;
    bool single = false; // an option that names one picture
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) {
            if (argc != 2)
                return usage();
            listSubjects();
            return 0;
        }
        if (std::strcmp(argv[i], "--all") == 0) {
            all = true;
            continue;
        }
        if (std::strcmp(argv[i], "--outline") == 0) {
            options.outline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--offline") == 0) {
            options.offline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--reopen") == 0) {
            options.reopen = true;
            continue;
        }
        if (std::strcmp(argv[i], "--font-sample") == 0) {
            options.fontSample = true;
            single = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        if (std::strcmp(argv[i], "--rect") == 0) {
            options.rectViews.emplace_back();
            options.rectViews.back().assignUtf8(argv[++i]);
            single = true;
            continue;
        }
        if (std::strcmp(argv[i], "--set") == 0 || std::strcmp(argv[i], "--popup-arg") == 0 ||
            std::strcmp(argv[i], "--param") == 0 || std::strcmp(argv[i], "--step") == 0) {
            const bool setting = std::strcmp(argv[i], "--set") == 0;
            auto& list = setting                                ? options.settings
                         : std::strcmp(argv[i], "--param") == 0 ? options.params
                         : std::strcmp(argv[i], "--step") == 0  ? options.steps
                                                                : options.popupArgs;
            const char* text = argv[++i];
            const char* equals = std::strchr(text, '=');
            if (equals == nullptr || equals == text)
                return usage();
            qor::CString name, value;
            name.assignUtf8(std::string(text, equals).c_str());
            value.assignUtf8(equals + 1);
            list.emplace_back(name, value);
            single = single || !setting;
            continue;
        }
        qor::CString* target = nullptr;
        if (std::strcmp(argv[i], "--window") == 0)
            target = &options.window;
        else if (std::strcmp(argv[i], "--scale") == 0)
            target = &options.scale;
        else if (std::strcmp(argv[i], "--scheme") == 0)
            target = &options.scheme;
        else if (std::strcmp(argv[i], "--output") == 0)
            target = &options.outputFolder;
        else if (std::strcmp(argv[i], "--popup") == 0)
            target = &options.popup;
        else if (std::strcmp(argv[i], "--opener") == 0)
            target = &options.opener;
        else if (std::strcmp(argv[i], "--popup-source") == 0)
            target = &options.popupTextSource;
        else if (std::strcmp(argv[i], "--hover") == 0)
            target = &options.hover;
        else if (std::strcmp(argv[i], "--press") == 0)
            target = &options.press;
        if (target == nullptr)
            return usage();
        single = single || target != &options.outputFolder;
        target->assignUtf8(argv[++i]);
    }
    if (all)
        return single ? usage() : drawAll(options);
    if (options.popup.isEmpty() != options.opener.isEmpty() || (options.fontSample && !options.popup.isEmpty()))
        return usage();
    return draw(options) ? 0 : 1;
}
