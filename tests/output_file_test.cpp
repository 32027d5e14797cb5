// An output file appears whole or not at all, and never replaces another file. Each fault is
// made real: a file-size limit, a kill in the middle of a write, a folder we may not write.
// The cases run with the unnamed temporary file and with the named one the program falls
// back to where the file system has no unnamed files.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "core/conversion_run.h"
#include "core/run_error.h"
#include "tests/fake_host.h"
#include "tests/test_files.h"
#include "writers/formats.h"

namespace vantorel {
namespace {

using testing::TempFolder;

ColourTable Gradient(int width, int height) {
    ColourTable picture(width, height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) picture.SetColour(i, j, Rgb(i % 256, j % 256, (i + j) % 256));
    return picture;
}

// Runs `body` in a child process and returns its exit status (or 128 + signal).
template <typename Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

enum class Temporary { Unnamed, Named };

class OutputFile : public ::testing::TestWithParam<Temporary> {
protected:
    void SetUp() override {
        output_file_detail::unnamedFilesAllowedForTesting = GetParam() == Temporary::Unnamed;
    }
    void TearDown() override { output_file_detail::unnamedFilesAllowedForTesting = true; }
    bool Named() const { return GetParam() == Temporary::Named; }
};

INSTANTIATE_TEST_SUITE_P(Temporary, OutputFile,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) {
                             return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

bool IsOurTemporary(const std::string& name) {
    return name.starts_with(".") && name.find(".vantorel-unfinished-") != std::string::npos;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(OutputFile, CommitsWholeAndNeverOverTakenName) {
    TempFolder folder;
    {
        auto file = CreateOutputFile(folder / "a.txt");
        file->Write("hello\r\n");
        // Only the hidden one, or nothing at all.
        EXPECT_EQ(testing::FolderEntries(folder.Path()).size(), Named() ? 1u : 0u);
        EXPECT_FALSE(testing::Exists(folder / "a.txt"));
        file->Commit();
    }
    EXPECT_EQ(testing::ReadFile(folder / "a.txt"), "hello\r\n");

    auto second = CreateOutputFile(folder / "a.txt");
    second->Write("other");
    EXPECT_THROW(second->Commit(), TargetExists);
    second.reset();
    EXPECT_EQ(testing::ReadFile(folder / "a.txt"), "hello\r\n");
    EXPECT_EQ(testing::FolderEntries(folder.Path()), std::vector<std::string>{"a.txt"});
}

TEST_P(OutputFile, AbandonedFileLeavesNothing) {
    TempFolder folder;
    {
        auto file = CreateOutputFile(folder / "b.stl");
        file->Write(std::string(3 << 20, 'x'));
    }
    EXPECT_TRUE(testing::FolderEntries(folder.Path()).empty());
}

TEST_P(OutputFile, DiskFullInTheMiddleOfARunLeavesNoFile) {
    TempFolder folder;
    const ColourTable picture = Gradient(300, 300);  // about 7 MB of G-code
    testing::WriteBitmap(folder / "pic.bmp", picture);
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{256 << 10, 256 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        testing::FakeHost host(picture);
        host.Set(Field::PicturePath, folder / "pic.bmp");
        host.Set(Field::OutputName, folder / "job.dxf");
        if (ConversionRun(host, NcFormat()) != RunOutcome::Failed) return 1;
        const std::string expected = "error:Cannot write file " + folder / "job.nc" + ": File too large";
        return host.events.back() == expected ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::FolderEntries(folder.Path()), std::vector<std::string>{"pic.bmp"});
}

// A drop box: a folder we may write in but not list still takes a whole file.
TEST_P(OutputFile, FolderThatCanBeWrittenButNotListed) {
    TempFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    ASSERT_EQ(::mkdir((folder / "box").c_str(), 0333), 0);
    ASSERT_EQ(::chmod((folder / "box").c_str(), 0333), 0);
    const int status = InChild([&] {
        if (::geteuid() == 0) {
            // The superuser lists any folder: the box is given to nobody, who runs the save.
            if (::chown((folder / "box").c_str(), 65534, 65534) != 0) return 3;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
        }
        auto file = CreateOutputFile(folder / "box/job.nc");
        file->Write("whole");
        file->Commit();
        return 0;
    });
    EXPECT_EQ(status, 0);
    ::chmod((folder / "box").c_str(), 0755);
    EXPECT_EQ(testing::FolderEntries(folder / "box"), std::vector<std::string>{"job.nc"});
    EXPECT_EQ(testing::ReadFile(folder / "box/job.nc"), "whole");
}

class OutputFileNamed : public ::testing::Test {
protected:
    void SetUp() override { output_file_detail::unnamedFilesAllowedForTesting = false; }
    void TearDown() override { output_file_detail::unnamedFilesAllowedForTesting = true; }
};

TEST_F(OutputFileNamed, KilledInTheMiddleOfAWriteLeavesOnlyAHiddenRecognisableFile) {
    TempFolder folder;
    const ColourTable picture = Gradient(2000, 2000);  // about 120 MB of G-code
    testing::WriteBitmap(folder / "pic.bmp", picture);
    const pid_t child = ::fork();
    if (child == 0) {
        testing::FakeHost host(picture);
        host.Set(Field::PicturePath, folder / "pic.bmp");
        host.Set(Field::OutputName, folder / "job.dxf");
        ConversionRun(host, NcFormat());
        ::_exit(0);
    }
    // Wait until the temporary file has grown, then kill the writer without warning.
    std::string temporary;
    for (int wait = 0; wait < 3000 && temporary.empty(); ++wait) {
        for (const std::string& name : testing::FolderEntries(folder.Path())) {
            struct stat info {};
            if (name != "pic.bmp" && ::stat((folder / name).c_str(), &info) == 0 && info.st_size > (1 << 20))
                temporary = name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(temporary.empty()) << "the run never started writing";
    EXPECT_FALSE(testing::Exists(folder / "job.nc"));
    EXPECT_EQ(temporary.front(), '.');
    EXPECT_TRUE(temporary.starts_with(".job.nc.vantorel-unfinished-")) << temporary;
}

// A run killed at any moment, before, during or after its write and its flush, leaves no file
// under the name or the whole file; whatever it leaves besides, the next run removes.
TEST_P(OutputFile, KilledAtAnyMomentLeavesNoFileOrTheWholeFileAndTheNextRunCleansUp) {
    TempFolder folder;
    const ColourTable picture = Gradient(300, 300);  // about 7 MB of G-code
    testing::WriteBitmap(folder / "pic.bmp", picture);
    auto run = [&](const std::string& name) {
        testing::FakeHost host(picture);
        host.Set(Field::PicturePath, folder / "pic.bmp");
        host.Set(Field::OutputName, folder / name);
        return ConversionRun(host, NcFormat()) == RunOutcome::Completed;
    };
    // A whole run first: the bytes a whole file holds, and how long a run takes to write them.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(InChild([&] { return run("whole.dxf") ? 0 : 1; }), 0);
    const auto runTime = std::chrono::steady_clock::now() - started;
    const std::string whole = testing::ReadFile(folder / "whole.nc");
    ASSERT_GT(whole.size(), 1000000u);
    ::unlink((folder / "whole.nc").c_str());

    std::mt19937 random(14);
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 5 / 4);
    int partial = 0, complete = 0;
    for (int kill = 0; kill < 25; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(run("job.dxf") ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (testing::Exists(folder / "job.nc")) {
            ASSERT_EQ(testing::ReadFile(folder / "job.nc"), whole) << "kill " << kill;
            ::unlink((folder / "job.nc").c_str());
            ++complete;
        } else {
            ++partial;
        }
        for (const std::string& name : testing::FolderEntries(folder.Path())) {
            if (name != "pic.bmp") {
                EXPECT_TRUE(Named() && IsOurTemporary(name)) << name << " after kill " << kill;
            }
        }
    }
    ASSERT_TRUE(run("job.dxf"));
    EXPECT_EQ(Sorted(testing::FolderEntries(folder.Path())),
              (std::vector<std::string>{"job.nc", "pic.bmp"}));
    EXPECT_EQ(testing::ReadFile(folder / "job.nc"), whole);
    RecordProperty("killed_before_the_name", partial);
    RecordProperty("killed_after_the_name", complete);
}

// The clean-up removes only what is plainly a leftover of ours: a file of the temporary
// file's exact form, of our user, that no live run holds.
TEST(OutputFileCleanUp, RemovesOnlyAbandonedTemporaryFilesOfOurs) {
    TempFolder folder;
    std::vector<std::string> kept{
        ".job.nc.vantorel-unfinished-abc",      // the suffix is not ours
        ".job.nc.vantorel-unfinished-abcdefg",  // nor is this
        ".job.nc.vantorel-unfinished-abc-de",   // nor this
        "job.nc.vantorel-unfinished-abcdef",    // not hidden
        ".vantorel-unfinished-abcdef",          // no name before the marker
        ".held.vantorel-unfinished-abcdef",     // a live run holds it
        ".theirs.vantorel-unfinished-abcdef",   // another user's
        ".folder.vantorel-unfinished-abcdef",   // a folder
        ".link.vantorel-unfinished-abcdef",     // a link to a file of the user's
        "notes.txt",
    };
    for (const std::string& name : kept)
        if (name != ".folder.vantorel-unfinished-abcdef" &&
            name != ".link.vantorel-unfinished-abcdef")
            testing::WriteFile(folder / name, "mine");
    ::mkdir((folder / ".folder.vantorel-unfinished-abcdef").c_str(), 0755);
    ::symlink("notes.txt", (folder / ".link.vantorel-unfinished-abcdef").c_str());
    // Only the superuser can give a file away.
    if (::chown((folder / ".theirs.vantorel-unfinished-abcdef").c_str(), 65534, 65534) != 0) {
        ::unlink((folder / ".theirs.vantorel-unfinished-abcdef").c_str());
        std::erase(kept, ".theirs.vantorel-unfinished-abcdef");
    }
    const int held = ::open((folder / ".held.vantorel-unfinished-abcdef").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    testing::WriteFile(folder / ".job.nc.vantorel-unfinished-Ab3xZ9", "left by a killed run");
    testing::WriteFile(folder / ".other.stl.vantorel-unfinished-000000", "and another");

    auto file = CreateOutputFile(folder / "new.txt");
    file->Write("new");
    file->Commit();
    file.reset();
    ::close(held);

    std::vector<std::string> expected = kept;
    expected.push_back("new.txt");
    EXPECT_EQ(Sorted(testing::FolderEntries(folder.Path())), Sorted(expected));
    EXPECT_EQ(testing::ReadFile(folder / "notes.txt"), "mine");
}

TEST_P(OutputFile, FolderThatCannotBeWritten) {
    TempFolder folder;
    const ColourTable picture = Gradient(4, 4);
    testing::WriteBitmap(folder / "pic.bmp", picture);
    ::chmod(folder.Path().c_str(), 0555);
    ::chmod((folder / "pic.bmp").c_str(), 0644);
    const int status = InChild([&] {
        // Permissions do not stop the superuser: run as nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
        testing::FakeHost host(picture);
        host.Set(Field::PicturePath, folder / "pic.bmp");
        host.Set(Field::OutputName, folder / "job.dxf");
        if (ConversionRun(host, NcFormat()) != RunOutcome::Failed) return 1;
        return host.events.back() == "error:Cannot create file " + folder / "job.nc" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::FolderEntries(folder.Path()), std::vector<std::string>{"pic.bmp"});
}

}  // namespace
}  // namespace vantorel
