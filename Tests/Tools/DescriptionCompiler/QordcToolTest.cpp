// The qordc command: what a build sees of it (exit status, the message on stderr, the output file)
// and the same bytes from every run.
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

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Qordc : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qordc-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override { fs::remove_all(dir); }

    // Runs qordc with the arguments (each quoted); returns its exit status, stderr in `errors`.
    int run(const std::vector<std::string>& arguments, std::string& errors) const
    {
        std::string command = std::string("'") + QORDC_PATH + "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        const fs::path errorFile = dir / "stderr.txt";
        command += " 2>'" + errorFile.string() + "'";
        const int status = std::system(command.c_str());
        errors = readAll(errorFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

const std::string kFixtures = std::string(QOR_TEST_SOURCE_DIR) + "/Tests/Tools/Fixtures/";

TEST_F(Qordc, SameBytesEveryRunAsTheBuildMade)
{
    std::string errors;
    const fs::path first = dir / "first.bin";
    const fs::path second = dir / "second.bin";
    ASSERT_EQ(run({kFixtures + "Small.xml", first.string()}, errors), 0) << errors;
    ASSERT_EQ(run({kFixtures + "Small.xml", second.string()}, errors), 0) << errors;
    EXPECT_TRUE(errors.empty()) << errors;
    const std::string bytes = readAll(first);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, readAll(second));
    EXPECT_EQ(bytes, readAll(QOR_FIXTURE_SMALL_BIN));
    EXPECT_FALSE(fs::exists(dir / "first.bin.tmp"));
}

TEST_F(Qordc, MalformedSourceFailsNamingFileAndLine)
{
    const fs::path output = dir / "out.bin";
    std::ofstream(output) << "stale output of an earlier run";
    std::string errors;
    EXPECT_EQ(run({kFixtures + "Malformed.xml", output.string()}, errors), 1);
    EXPECT_NE(errors.find("Malformed.xml:6:5: error: malformed XML: Start-end tags mismatch"), std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(output)) << "a refused source leaves no output behind";
}

TEST_F(Qordc, UnreadableSourceAndUnwritableOutputFail)
{
    std::string errors;
    const std::string missing = (dir / "missing.xml").string();
    EXPECT_EQ(run({missing, (dir / "out.bin").string()}, errors), 1);
    EXPECT_NE(errors.find(missing + ": error: cannot read the source"), std::string::npos) << errors;

    const std::string unwritable = (dir / "no-such-folder" / "out.bin").string();
    EXPECT_EQ(run({kFixtures + "Small.xml", unwritable}, errors), 1);
    EXPECT_NE(errors.find(unwritable + ": error: cannot write the output"), std::string::npos) << errors;
}

TEST_F(Qordc, WrongArgumentsAreAUsageError)
{
    std::string errors;
    EXPECT_EQ(run({}, errors), 2);
    EXPECT_NE(errors.find("usage: qordc <source.xml> <output.bin>"), std::string::npos) << errors;
    EXPECT_EQ(run({kFixtures + "Small.xml"}, errors), 2);
    EXPECT_EQ(run({kFixtures + "Small.xml", (dir / "a").string(), (dir / "b").string()}, errors), 2);
}

} // namespace
