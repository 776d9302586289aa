/*
 * Runs the built program as a child process and checks its diagnostic command-line modes by exact
 * standard output, standard error and exit code. Each test gets a fresh folder under
 * TAVORN_TEST_TMP, made in SetUp and deleted in TearDown. Inside it, run() sends the child's two
 * streams to files, waits for the child to exit and reads those files back into a ProgramRun. The
 * tests cover argument dispatch against the usage text, the --cdg report on files written with
 * CdgWriter, CDG load failures, and the --scan report, whose expected ids come from
 * LibraryScanner::makeId.
 */
#include "library/LibraryScanner.h"
#include "support/CdgWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the child's output in ArgumentDispatch, so any change to the
// program's usage text must be copied here exactly.
const char* const kUsage = "TAVORN CDG Lirovo\n\n"
                           "Run without arguments to start the graphical application.\n\n"
                           "Diagnostic commands:\n"
                           "  TavornCDGPlayer --scan <karaoke-folder>\n"
                           "  TavornCDGPlayer --cdg <file.cdg> [seconds]\n";

// exitCode keeps -1 when the spawn fails or the child does not exit normally, for example when a
// signal kills it.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps line endings as written. If the file cannot be opened, nothing is inserted and
// the result is empty.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DiagnosticModes : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // The random suffix makes it unlikely that separate test runs share, or delete, the same
        // folder.
        folder = fs::path(TAVORN_TEST_TMP) / ("diagnostics-" + std::to_string(seed()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(folder, ignored);
    }

    // Runs the program with the arguments, no shell involved, and collects both streams.
    ProgramRun run(const std::vector<std::string>& arguments) const {
        const std::string outPath = (folder / "stdout.txt").string();
        const std::string errPath = (folder / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC makes each call overwrite the output of the previous run in the same test. The
        // capture files sit in the test folder, so the scan tests point at a subfolder to keep
        // them out of the scan.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        std::string program = TAVORN_PROGRAM;
        argv.push_back(program.data());
        // posix_spawn wants mutable char pointers, so the arguments are copied into strings that
        // live until the spawn returns.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        ProgramRun result;
        // posix_spawn does no PATH search, so TAVORN_PROGRAM must be a usable path to the
        // executable.
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readAll(outPath);
        result.err = readAll(errPath);
        return result;
    }

    fs::path folder;
};

} // namespace

// Any single argument, even a bare --scan or --cdg with no operand, prints usage and exits 0. Two
// or more arguments without a recognised command exit 2. Matching is case-sensitive, and --cdg=x
// is not recognised. Usage always goes to standard output.
TEST_F(DiagnosticModes, ArgumentDispatch) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"hello"}, 0},
        {{"--scan"}, 0},
        {{"--cdg"}, 0},
        {{"--help"}, 0},
        {{"hello", "world"}, 2},
        {{"--SCAN", "x"}, 2},
        {{"--cdg=x", "y", "z"}, 2},
    };
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0];
        EXPECT_EQ(result.out, kUsage) << c.arguments[0];
        EXPECT_EQ(result.err, "") << c.arguments[0];
    }
}

TEST_F(DiagnosticModes, CdgReport) {
    const fs::path tenSeconds = folder / "ten.cdg";
    // The report below counts 3000 packets as 10 seconds and 54000 as 180, which is 300 packets
    // per second.
    tavorn::test::makeShowcaseStream(3000).save(tenSeconds, 5);
    const fs::path threeMinutes = folder / "long.cdg";
    tavorn::test::CdgWriter().padding(54000).save(threeMinutes);
    const std::string file = tenSeconds.string();
    const std::string loaded = "CDG loaded: 3000 packets, 10 seconds.\n";

    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--cdg", file}, loaded + "Rendered frame at 0 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "10"}, loaded + "Rendered frame at 10 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "12.5", "ignored"}, loaded + "Rendered frame at 12.5 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "  7.25xyz"}, loaded + "Rendered frame at 7.25 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "no number"}, loaded + "Rendered frame at 0 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "-3"}, loaded + "Rendered frame at -3 seconds: 64800 pixels.\n"},
        {{"--cdg", file, "nan"}, loaded + "Rendered frame at nan seconds: 64800 pixels.\n"},
        {{"--cdg", file, "infinity"}, loaded + "Rendered frame at inf seconds: 64800 pixels.\n"},
        {{"--cdg", threeMinutes.string()},
         "CDG loaded: 54000 packets, 180 seconds.\nRendered frame at 0 seconds: 64800 pixels.\n"},
    };
    // The seconds argument is read leniently. Leading spaces are skipped, trailing text after the
    // number is dropped, text with no number gives 0, and negative, nan and infinity values pass
    // through. Extra arguments are ignored. The pixel count is the same at every time.
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments.back();
        EXPECT_EQ(result.out, c.out) << c.arguments.back();
        EXPECT_EQ(result.err, "") << c.arguments.back();
    }
}

TEST_F(DiagnosticModes, CdgLoadErrorsGoToStandardErrorWithExitCode1) {
    const fs::path tiny = folder / "tiny.cdg";
    // A file that exists but that the program rejects as too small, unlike the missing file below.
    tavorn::test::CdgWriter().save(tiny, 23);
    struct Case {
        fs::path file;
        const char* err;
    } cases[] = {
        {folder / "missing.cdg", "Unable to open CDG file.\n"},
        {tiny, "The CDG file is empty or too small.\n"},
    };
    for (const Case& c : cases) {
        // A valid seconds argument is given, so only the load step differs. Nothing reaches
        // standard output before the failure.
        const ProgramRun result = run({"--cdg", c.file.string(), "1"});
        EXPECT_EQ(result.exitCode, 1) << c.file;
        EXPECT_EQ(result.out, "") << c.file;
        EXPECT_EQ(result.err, c.err) << c.file;
    }
}

TEST_F(DiagnosticModes, ScanReport) {
    const fs::path library = folder / "karaoke";
    fs::create_directories(library / "sub");
    // The pair in sub matches although the names differ in case. orphan.mp3 has no CDG partner, so
    // it is not counted.
    for (const char* name :
         {"Abba - Waterloo.mp3", "Abba - Waterloo.cdg", "sub/Lonely.MP3", "sub/lonely.cdg", "orphan.mp3"}) {
        std::ofstream(library / name) << "x";
    }
    const std::string lonelyId =
        tavorn::library::LibraryScanner::makeId(library / "sub" / "Lonely.MP3", library / "sub" / "lonely.cdg");
    const std::string abbaId =
        tavorn::library::LibraryScanner::makeId(library / "Abba - Waterloo.mp3", library / "Abba - Waterloo.cdg");

    ProgramRun result = run({"--scan", library.string(), "ignored", "too"});
    EXPECT_EQ(result.exitCode, 0);
    // Each line is the id, then the MP3 file's stem. The expected order lists the sub pair first.
    EXPECT_EQ(result.out,
              "Found 2 MP3+CDG song pair(s).\n" + lonelyId + " | Lonely\n" + abbaId + " | Abba - Waterloo\n");
    EXPECT_EQ(result.err, "");

    // A root that does not exist is reported as zero pairs with exit code 0, not as a failure.
    result = run({"--scan", (folder / "missing").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Found 0 MP3+CDG song pair(s).\n");

    // A root whose status cannot be read at all (a name longer than the system allows).
    result = run({"--scan", (folder / std::string(300, 'n')).string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Only the prefix is checked, because this test does not fix the rest of the message.
    EXPECT_EQ(result.err.rfind("Library scan failed: ", 0), 0u) << result.err;
}
