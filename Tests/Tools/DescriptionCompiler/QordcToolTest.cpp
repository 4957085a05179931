// The qordc command: what a build sees of it (exit status, the message on stderr, the output file)
// and the same bytes from every run.
#include "CDescriptionCompiler.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the real command through the shell, in a temporary folder made anew for each test, and
// judges it by its exit status, its stderr and the files it leaves. Outputs are compared with the
// files compiled during the build, with each other, or with what the compiler class gives in the
// test process. Exit status 0 means success, 1 a source or output that failed, and 2 a wrong
// number of arguments. The fixture's run() carries out each call, and its error text replaces that
// of the call before.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a test that compares two files has
    // to make sure that one of them has content.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test an empty folder of its own and the means to run the command in it.
class Qordc : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("qordc-test-" + std::to_string(::getpid()));
        // Removes what an aborted earlier process with the same number may have left.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override { fs::remove_all(dir); }

    // Runs qordc with the arguments (each quoted); returns its exit status, stderr in `errors`.
    int run(const std::vector<std::string>& arguments, std::string& errors) const
    {
        // Single quotes keep blanks and '#' from the shell, as in the output name "first #1.bin".
        // The path and the arguments must therefore contain no apostrophe.
        std::string command = std::string("'") + QORDC_PATH + "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        const fs::path errorFile = dir / "stderr.txt";
        command += " 2>'" + errorFile.string() + "'";
        const int status = std::system(command.c_str());
        errors = readAll(errorFile);
        // std::system returns a wait status, from which the exit status has to be extracted. The
        // value -1 stands for a shell that did not end normally and matches no expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

const std::string kFixtures = std::string(QOR_TEST_SOURCE_DIR) + "/Tests/Tools/Fixtures/";

// Repeats the compilation in separate processes, so that anything varying from one process to the
// next would show in the bytes.
TEST_F(Qordc, SameBytesEveryRunAsTheBuildMade)
{
    std::string errors;
    const fs::path first = dir / "first.bin";
    const fs::path second = dir / "second.bin";
    ASSERT_EQ(run({kFixtures + "Small.xml", first.string()}, errors), 0) << errors;
    ASSERT_EQ(run({kFixtures + "Small.xml", second.string()}, errors), 0) << errors;
    EXPECT_TRUE(errors.empty()) << errors;
    const std::string bytes = readAll(first);
    // Needed before the comparisons, because missing files would read as equal empty strings.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, readAll(second));
    EXPECT_EQ(bytes, readAll(QOR_FIXTURE_SMALL_BIN));
    // No temporary file may stay beside the finished output.
    EXPECT_FALSE(fs::exists(dir / "first.bin.tmp"));
}

TEST_F(Qordc, MalformedSourceFailsNamingFileAndLine)
{
    const fs::path output = dir / "out.bin";
    // The unnamed stream is closed at the end of this statement, so the old file is complete
    // before the command runs.
    std::ofstream(output) << "stale output of an earlier run";
    std::string errors;
    EXPECT_EQ(run({kFixtures + "Malformed.xml", output.string()}, errors), 1);
    EXPECT_NE(errors.find("Malformed.xml:6:5: error: malformed XML: Start-end tags mismatch"), std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(output)) << "a refused source leaves no output behind";
}

// Both faults end with status 1 and name the path concerned without a line, as they have no
// position in a source.
TEST_F(Qordc, UnreadableSourceAndUnwritableOutputFail)
{
    std::string errors;
    const std::string missing = (dir / "missing.xml").string();
    EXPECT_EQ(run({missing, (dir / "out.bin").string()}, errors), 1);
    EXPECT_NE(errors.find(missing + ": error: cannot read the source"), std::string::npos) << errors;

    // The parent folder does not exist, and the command is expected to fail and not to create it.
    const std::string unwritable = (dir / "no-such-folder" / "out.bin").string();
    EXPECT_EQ(run({kFixtures + "Small.xml", unwritable}, errors), 1);
    EXPECT_NE(errors.find(unwritable + ": error: cannot write the output"), std::string::npos) << errors;
}

TEST_F(Qordc, SplitSourceGivesTheOneFilesBytesAndListsItsFiles)
{
    const std::string small = readAll(QOR_FIXTURE_SMALL_BIN);
    EXPECT_EQ(readAll(QOR_FIXTURE_SPLIT_BIN), small) << "the build's compilation of the split source";
    const std::string parts = kFixtures + "Split/";
    // The part of the dependency file after the target: the top source and its included files,
    // each on a continued line.
    const std::string expectedDepfile = "\\\n  " + kFixtures + "Split.xml \\\n  " + parts + "whatsnew.xml \\\n  " +
                                        parts + "Parts/history.xml \\\n  " + parts + "Parts/plugin.xml\n";
    // The build's dependency file, so that Ninja compiles again when an included file changes.
    const std::string built = readAll(std::string(QOR_FIXTURE_SPLIT_BIN) + ".d");
    EXPECT_EQ(built, std::string(QOR_FIXTURE_SPLIT_BIN) + ": " + expectedDepfile);
    for (const char* name : {"first", "second"}) {
        // The blank and the '#' in the name are there for the dependency file, where both need a
        // backslash before them.
        const fs::path output = dir / (std::string(name) + " #1.bin");
        const fs::path depfile = dir / (std::string(name) + ".d");
        std::string errors;
        ASSERT_EQ(run({kFixtures + "Split.xml", output.string(), depfile.string()}, errors), 0) << errors;
        EXPECT_EQ(readAll(output), small);
        EXPECT_EQ(readAll(depfile), (dir / name).string() + "\\ \\#1.bin: " + expectedDepfile);
    }
}

// The text of a description file with every include replaced by the children of the fragment it
// names, read from the folder of the file that holds the include (a fragment may include again, as
// the dialog windows include their common status line); `includes` counts the includes replaced.
std::string inlinedText(const fs::path& file, int& includes)
{
    const std::string opening = "<include file=\"";
    std::string text = readAll(file);
    // Starts each search behind the text just inserted, which the recursive call has already freed
    // of includes.
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        const std::size_t nameAt = at + opening.size();
        const std::size_t end = text.find("\"/>", nameAt);
        if (end == std::string::npos) {
            // A non-fatal failure, because the fatal assertions of GoogleTest cannot be used in a
            // function that returns a value; the caller checks HasFailure() afterwards.
            ADD_FAILURE() << "an include without its end in " << file;
            return {};
        }
        const fs::path included = file.parent_path() / text.substr(nameAt, end - nameAt);
        // Inlines the included file first, with paths taken from its own folder. The recursion
        // ends only because the descriptions contain no include cycle.
        const std::string part = inlinedText(included, includes);
        const std::size_t open = part.find("<fragment>");
        const std::size_t close = part.rfind("</fragment>");
        if (open == std::string::npos || close == std::string::npos) {
            ADD_FAILURE() << "no fragment in " << included;
            return {};
        }
        // The 10 is the length of "<fragment>", so the cut starts right behind the opening tag and
        // leaves out the prologue and both tags.
        const std::string children = part.substr(open + 10, close - open - 10);
        // The replaced stretch reaches from the '<' to the end of the three characters that close
        // the include, hence end + 3.
        text.replace(at, end + 3 - at, children);
        at += children.size();
        ++includes;
    }
    return text;
}

// The product's user interface, split per window, compiles to the bytes of the same description with
// every include replaced by the children of the fragment it names.
TEST_F(Qordc, UserInterfaceCompilesAsItsInlinedText)
{
    const std::string folder = std::string(QOR_TEST_SOURCE_DIR) + "/Resources/Descriptions/";
    int includes = 0;
    const std::string text = inlinedText(folder + "UserInterface.xml", includes);
    ASSERT_FALSE(HasFailure());
    // Makes sure the comparison means something: if the includes were spelled differently, the
    // search would find none.
    EXPECT_GE(includes, 1);
    std::vector<std::uint8_t> expected;
    qordc::SDiagnostic diagnostic;
    // A source in memory may hold no include, so one that was left in the text would be refused
    // here.
    ASSERT_TRUE(qordc::CDescriptionCompiler::compile(text, expected, diagnostic)) << diagnostic.message;

    for (const char* name : {"first.bin", "second.bin"}) {
        std::string errors;
        ASSERT_EQ(run({folder + "UserInterface.xml", (dir / name).string()}, errors), 0) << errors;
        const std::string bytes = readAll(dir / name);
        EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
    }
}

// Lets two files on disk include each other and expects the fault in the second, where the cycle
// closes.
TEST_F(Qordc, IncludeFaultNamesTheIncludedFile)
{
    fs::create_directories(dir / "Parts");
    std::ofstream(dir / "Top.xml") << "<r>\n  <include file=\"Parts/a.xml\"/>\n</r>\n";
    std::ofstream(dir / "Parts" / "a.xml") << "<fragment>\n  <include file=\"../Top.xml\"/>\n</fragment>\n";
    std::string errors;
    EXPECT_EQ(run({(dir / "Top.xml").string(), (dir / "out.bin").string(), (dir / "out.d").string()}, errors), 1);
    // Column 18 is the first character of the path: two blanks, then <include file=" with its 15
    // characters come before it.
    EXPECT_NE(errors.find((dir / "Parts" / "a.xml").string() +
                          ":2:18: error: an include cycle: Top.xml -> Parts/a.xml -> Top.xml"),
              std::string::npos)
        << errors;
    // Neither the output nor the dependency file may exist after a refusal, or a build could take
    // them for valid results.
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
    EXPECT_FALSE(fs::exists(dir / "out.d"));
}

// Tries none, one and four arguments, around the two or three that the command takes; status 2
// sets these apart from a failed compilation.
TEST_F(Qordc, WrongArgumentsAreAUsageError)
{
    std::string errors;
    EXPECT_EQ(run({}, errors), 2);
    EXPECT_NE(errors.find("usage: qordc <source.xml> <output.bin> [<output.d>]"), std::string::npos) << errors;
    EXPECT_EQ(run({kFixtures + "Small.xml"}, errors), 2);
    EXPECT_EQ(run({kFixtures + "Small.xml", (dir / "a").string(), (dir / "b").string(), (dir / "c").string()}, errors),
              2);
}

} // namespace
