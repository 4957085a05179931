// EditorSnapshot: writes a PNG of one editor window as the product draws it (CEditorSnapshot.h).
//   EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]
//                  [--set NAME=VALUE]... [--popup TEMPLATE --opener VIEW | --font-sample]
//                  [--hover VIEW] [--press VIEW] [--offline]
// Prints the written file's path; on failure the error lines, and the exit status is 1 (2 for a
// wrong command line). Run by `./build.sh snapshot` under Wine in a prefix of its own, so the
// settings it writes stay there.
#include "CEditorSnapshot.h"

#include "Core/CErrorTrace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]\n"
                 "                      [--set NAME=VALUE]...   (a user setting, such as ui-textures=false)\n"
                 "                      [--popup TEMPLATE --opener VIEW]   (a popup opened from a view under \"ui\")\n"
                 "                      [--font-sample]   (a window of text in every font of the skin)\n"
                 "                      [--hover VIEW] [--press VIEW]   (the pointer over, or the left button\n"
                 "                       held down on, a view under \"ui\", such as main-window.c.swap.button;\n"
                 "                       with --popup a view of the popup, which stands under its opener)\n"
                 "                      [--offline]   (the host renders offline)\n");
    return 2;
}

void print(const qor::CString& text, FILE* to)
{
    for (int i = 0; i < text.length(); ++i)
        std::fputc(static_cast<int>(text.charAt(i) < 0x80 ? text.charAt(i) : '?'), to);
    std::fputc('\n', to);
}

} // namespace

int main(int argc, char** argv)
{
    qor::CEditorSnapshotOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--outline") == 0) {
            options.outline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--offline") == 0) {
            options.offline = true;
            continue;
        }
        if (std::strcmp(argv[i], "--font-sample") == 0) {
            options.fontSample = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        if (std::strcmp(argv[i], "--set") == 0) {
            const char* text = argv[++i];
            const char* equals = std::strchr(text, '=');
            if (equals == nullptr || equals == text)
                return usage();
            qor::CString name, value;
            name.assignUtf8(std::string(text, equals).c_str());
            value.assignUtf8(equals + 1);
            options.settings.emplace_back(name, value);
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
        else if (std::strcmp(argv[i], "--hover") == 0)
            target = &options.hover;
        else if (std::strcmp(argv[i], "--press") == 0)
            target = &options.press;
        if (target == nullptr)
            return usage();
        target->assignUtf8(argv[++i]);
    }
    if (options.popup.isEmpty() != options.opener.isEmpty() || (options.fontSample && !options.popup.isEmpty()))
        return usage();
    qor::CString written;
    qor::CErrorTrace* chain = qor::CEditorSnapshot::run(options, written);
    if (chain == nullptr) {
        print(written, stdout);
        return 0;
    }
    for (int i = 0; i < chain->count(); ++i)
        print(chain->line(i), stderr);
    delete chain;
    return 1;
}
