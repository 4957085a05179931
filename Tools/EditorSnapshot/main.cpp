// EditorSnapshot: writes a PNG of one editor window as the product draws it (CEditorSnapshot.h).
//   EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]
// Prints the written file's path; on failure the error lines, and the exit status is 1 (2 for a
// wrong command line). Run by `./build.sh snapshot` under Wine in a prefix of its own, so the
// settings it writes stay there.
#include "CEditorSnapshot.h"

#include "Core/CErrorTrace.h"

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: EditorSnapshot [--window NAME] [--scale S] [--scheme NAME] [--output FOLDER] [--outline]\n");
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
        if (i + 1 >= argc)
            return usage();
        qor::CString* target = nullptr;
        if (std::strcmp(argv[i], "--window") == 0)
            target = &options.window;
        else if (std::strcmp(argv[i], "--scale") == 0)
            target = &options.scale;
        else if (std::strcmp(argv[i], "--scheme") == 0)
            target = &options.scheme;
        else if (std::strcmp(argv[i], "--output") == 0)
            target = &options.outputFolder;
        if (target == nullptr)
            return usage();
        target->assignUtf8(argv[++i]);
    }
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
