/*
 * Passes each kind of source to its compiler and writes the bytes that come back. compileSkin is
 * the entry: without a cache folder it renders straight into the output folder. With one it hashes
 * the inputs into a digest, renders into a cache entry of that name if there is no complete one,
 * and then copies the entry's files out. The entry's outputs.txt is both the list of files to copy
 * and the mark of a complete entry.
 */
#include "CSkinCompiler.h"

#include "CBrushCompiler.h"
#include "CFontCompiler.h"
#include "CImageSetCompiler.h"
#include "CPaletteCompiler.h"
#include "CSkinText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace skinc {

namespace {

// Two 64-bit FNV-1a sums with different starting values: a 128-bit digest for cache keys.
class CDigest {
public:
    void add(const std::string& bytes)
    {
        // The length in front keeps the boundaries between pieces: "ab" then "c" feeds "2:ab1:c",
        // while "a" then "bc" feeds "1:a2:bc". Without it both would feed "abc" and share a
        // digest.
        const std::string length = std::to_string(bytes.size()) + ":";
        feed(length);
        feed(bytes);
    }
    std::string hex() const
    {
        // Two sums of 16 hex digits each, and the terminating null.
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(m_a),
                      static_cast<unsigned long long>(m_b));
        return text;
    }

private:
    void feed(const std::string& bytes)
    {
        // The byte must be unsigned: a negative char would be sign-extended and flip the upper
        // bits of the sums as well.
        for (unsigned char c : bytes) {
            m_a = (m_a ^ c) * 0x100000001b3ULL;
            m_b = (m_b ^ c) * 0x100000001b3ULL;
        }
    }
    uint64_t m_a = 0xcbf29ce484222325ULL;
    uint64_t m_b = 0x84222325cbf29ce4ULL;
};

// Names of the files of a folder with that extension, without it, sorted.
std::vector<std::string> stems(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> out;
    // A missing folder counts as an empty one, so the skin just gets no outputs of that kind.
    if (!fs::is_directory(folder))
        return out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            out.push_back(entry.path().stem().string());
    // Directory iteration has no defined order; sorting keeps the order of rendering and of the
    // returned list the same between runs.
    std::sort(out.begin(), out.end());
    return out;
}

// The faces fonts.txt names.
std::vector<std::string> faceFiles(const std::string& fontsText)
{
    std::vector<std::string> faces;
    for (const CSkinLine& line : readSkinText(fontsText))
        if (line.word(0) == "font")
            faces.push_back(line.word(2));
    // std::unique drops only neighbouring duplicates, so the sort has to come first. A face used
    // by several fonts is then hashed once.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// Paths go in relative to the Gfx folder, so equal sources in two different places give the same
// digest. The name is added along with the content, so renaming a file changes the digest too.
std::string digestOf(const CSkinOptions& options)
{
    CDigest digest;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(options.gfxFolder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), options.gfxFolder).generic_string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        digest.add(file);
        digest.add(readFileBytes(options.gfxFolder + "/" + file));
    }
    // Only faces that fonts.txt names are hashed; others in the face folder can change without a
    // new render.
    for (const std::string& face : faceFiles(options.gfxFolder + "/Fonts/fonts.txt")) {
        digest.add(face);
        digest.add(readFileBytes(options.faceFolder + "/" + face));
    }
    // Hashing the tool itself makes a changed compiler miss the entries of the earlier one.
    if (!options.toolPath.empty())
        digest.add(readFileBytes(options.toolPath));
    return digest.hex();
}

// The relative path may hold subfolders, as in "Palettes/x.pal"; they are created first because
// writeFileBytes creates none.
void writeOutput(const std::string& folder, const std::string& relative, const std::vector<unsigned char>& bytes)
{
    const fs::path path = fs::path(folder) / relative;
    fs::create_directories(path.parent_path());
    writeFileBytes(path.string(), bytes);
}

std::vector<unsigned char> asBytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Renders everything into folder; returns the relative paths written.
std::vector<std::string> render(const CSkinOptions& options, const std::string& folder)
{
    std::vector<std::string> written;
    // The path is recorded only after the write succeeded, so the list names no file that failed.
    const auto keep = [&](const std::string& relative, const std::vector<unsigned char>& bytes) {
        writeOutput(folder, relative, bytes);
        written.push_back(relative);
    };
    const std::string gfx = options.gfxFolder;
    for (const std::string& set : stems(gfx + "/Imagesets", ".txt"))
        keep("Imagesets/" + set + ".is", compileImageSet(gfx + "/Imagesets", set));
    for (const CFontFile& font : compileFonts(gfx + "/Fonts/fonts.txt", options.faceFolder))
        keep("Fonts/" + font.name + ".fnt", font.bytes);
    for (const std::string& scheme : stems(gfx + "/Palettes", ".txt"))
        if (scheme != "names")
            keep("Palettes/" + scheme + ".pal", compilePalette(gfx + "/Palettes", scheme));
    keep("Brushes/brushes.bs", compileBrushes(gfx + "/Brushes/brushes.txt"));
    return written;
}

} // namespace

std::vector<std::string> compileSkin(const CSkinOptions& options)
{
    if (options.cacheFolder.empty())
        return render(options, options.outputFolder);

    const fs::path entry = fs::path(options.cacheFolder) / digestOf(options);
    const fs::path list = entry / "outputs.txt";
    // Tests for the list, not for the folder, since only the list shows that the entry was
    // finished.
    if (!fs::exists(list)) {
        // Rendered into a folder of its own, listed last: an interrupted run leaves no entry.
        const fs::path partial = fs::path(options.cacheFolder) / (entry.filename().string() + ".part");
        // Leftovers of an interrupted run would otherwise be renamed into the entry along with the
        // new files.
        fs::remove_all(partial);
        const std::vector<std::string> written = render(options, partial.string());
        std::string names;
        for (const std::string& name : written)
            names += name + "\n";
        writeOutput(partial.string(), "outputs.txt", asBytes(names));
        std::error_code error;
        fs::rename(partial, entry, error);
        // A failed rename is accepted when the entry has its list by now, as when another run put
        // it there; the copy below then reads that entry.
        if (error && !fs::exists(list))
            throw CSkinError(entry.string() + ": error: " + error.message());
        // Does nothing after a successful rename; after a failed one it drops the rendering that
        // was not needed.
        fs::remove_all(partial);
    }
    std::vector<std::string> copied;
    for (const CSkinLine& line : readSkinText(list.string())) {
        const std::string& name = line.word(0);
        const std::string bytes = readFileBytes((entry / name).string());
        writeOutput(options.outputFolder, name, asBytes(bytes));
        copied.push_back(name);
    }
    return copied;
}

} // namespace skinc
