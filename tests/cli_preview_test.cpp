// vantorel-cli --preview end to end: a PNG of the asked size showing the relief (and the
// toolpath with a tool), different for another depth, and refusals that write nothing.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "tests/cli_run.h"

namespace vantorel {
namespace {

using testing::CliResult;
using testing::RunCli;
using testing::TempFolder;

// A dome in the middle of the picture, black at its edges.
ColourTable Dome(int width, int height) { return testing::Bump(width, height, 4); }

const std::vector<std::string> kJob = {"--length", "30",          "--work-surface",
                                       "8",        "--clearance", "10"};

std::vector<std::string> With(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kJob.begin(), kJob.end());
    arguments.push_back("dome.bmp");
    return arguments;
}

// Pixels unlike the top-left one (the background), and pixels where two pictures differ.
long Drawn(const QImage& image) {
    long drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != image.pixel(0, 0);
    return drawn;
}
long Differing(const QImage& a, const QImage& b) {
    long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}

TEST(CommandLinePreview, DrawsTheReliefAtTheAskedSizeAndFollowsTheDepth) {
    TempFolder folder;
    testing::WriteBitmap(folder / "dome.bmp", Dome(60, 40));

    const CliResult shallow = RunCli(folder, With({"--preview", "shallow.png", "--depth", "0.5"}));
    ASSERT_EQ(shallow.exitCode, 0) << shallow.err;
    EXPECT_EQ(shallow.out, "shallow.png\n");
    const QImage first(QString::fromStdString(folder / "shallow.png"));
    EXPECT_EQ(first.size(), QSize(1200, 800));
    EXPECT_GT(Drawn(first), 1200 * 800 / 5);
    // A preview alone writes no conversion output.
    EXPECT_EQ(testing::FolderEntries(folder.Path()).size(), 2u);

    const CliResult deep = RunCli(folder, With({"--preview", "deep.png", "--depth", "3"}));
    ASSERT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_GT(Differing(first, QImage(QString::fromStdString(folder / "deep.png"))), 1000);

    const CliResult small =
        RunCli(folder, With({"--preview=small.png", "--preview-size", "320x200"}));
    ASSERT_EQ(small.exitCode, 0) << small.err;
    EXPECT_EQ(QImage(QString::fromStdString(folder / "small.png")).size(), QSize(320, 200));
}

TEST(CommandLinePreview, DrawsTheToolpathOverTheReliefAndWritesTheNcFileWhenAsked) {
    TempFolder folder;
    testing::WriteBitmap(folder / "dome.bmp", Dome(60, 40));
    const CliResult result = RunCli(
        folder, With({"--preview", "path.png", "--tool", "ball:2", "--stepover", "1", "-f", "nc"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "dome Vantorel.nc\npath.png\n");
    const QImage image(QString::fromStdString(folder / "path.png"));
    long feed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            feed += c.red() > 200 && c.green() > 150 && c.blue() < 90;
        }
    EXPECT_GT(feed, 2000);
}

// With --simulate the NC program is written (and simulated) although no -f is given.
TEST(CommandLinePreview, GoesWithASimulation) {
    TempFolder folder;
    testing::WriteBitmap(folder / "dome.bmp", Dome(24, 16));
    const CliResult result = RunCli(
        folder, With({"--preview", "p.png", "--tool", "ball:2", "--stepover", "1", "--simulate"}));
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.err;
    EXPECT_EQ(result.out,
              "dome Vantorel.nc\np.png\ndome Vantorel.deviation.png\n"
              "dome Vantorel.carved.png\n");
}

TEST(CommandLinePreview, RefusesAndWritesNothing) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"taken",
         {"--preview", "taken.png"},
         1,
         "\"taken.png\" exists; the preview never writes over a file"},
        {"bad size",
         {"--preview", "p.png", "--preview-size", "800"},
         1,
         "must be WIDTHxHEIGHT in pixels"},
        {"tiny", {"--preview", "p.png", "--preview-size", "8x8"}, 1, "each 16 to 8000"},
        {"size alone", {"--preview-size", "800x600"}, 64, "--preview-size goes with --preview"},
        {"no length",
         {"--preview", "p.png", "--length", "0"},
         1,
         "The length along X must be above 0 mm"},
        {"clearance",
         {"--preview", "p.png", "--tool", "ball:2", "--clearance", "8.5", "--depth", "-3"},
         1,
         "clearance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        testing::WriteBitmap(folder / "dome.bmp", Dome(20, 10));
        testing::WriteFile(folder / "taken.png", "keep me");
        const CliResult result = RunCli(folder, With(c.arguments));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(testing::FolderEntries(folder.Path()).size(), 2u);
        EXPECT_EQ(testing::ReadFile(folder / "taken.png"), "keep me");
    }
}

}  // namespace
}  // namespace vantorel
