// Loading pictures from anywhere: every bitmap layout gives its true colours, and damaged,
// truncated or foreign files never crash, never take much memory and are refused with a
// reason whenever the decoder could not make every pixel from the file. The files come from
// scripts/make-bmp-corpus.py; valgrind checks the accepted ones pixel by pixel (picture_touch).

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "io/picture_file.h"

namespace vantorel {
namespace {

using testing::TempFolder;

// The corpus folder comes from a build-time macro; the manifest and every case's file path are
// built from it.
const std::string kCorpus = VANTOREL_BMP_CORPUS;

// One parsed line of the manifest. Which fields are filled depends on the kind, and Corpus also
// reads a "brightness" kind that fills only the brightness list.
struct CorpusFile {
    std::string kind;  // "valid", "refuse" or "survive"
    std::string name;
    // Only "valid" lines set these. The tolerance is the largest per-channel difference Near
    // accepts between a decoded and an expected colour.
    int width = 0, height = 0, tolerance = 0;
    std::vector<std::uint32_t> colours;  // valid: row by row, top row first
    std::string reason;                  // refuse: words the problem must contain
    std::vector<std::uint32_t> brightness;  // brightness: R + G + B of each pixel, 16 bits

    // The manifest's file names are relative to the corpus folder.
    std::string Path() const { return kCorpus + "/" + name; }
};

// googletest uses this to print a failing parameter, so a case is shown by its file name rather
// than by the struct's bytes.
void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.name; }

// Reads the manifest line by line. The first two words of each line are the kind and the name; the
// rest of the line is parsed by kind. An empty kind keeps every line, and an unreadable manifest
// gives an empty list, so a suite instantiated from it has no cases.
std::vector<CorpusFile> Corpus(const std::string& kind = "") {
    std::vector<CorpusFile> files;
    std::ifstream manifest(kCorpus + "/manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream in(line);
        CorpusFile file;
        in >> file.kind >> file.name;
        if (file.kind == "valid") {
            std::string hexes;
            in >> file.width >> file.height >> file.tolerance >> hexes;
            std::istringstream list(hexes);
            for (std::string hex; std::getline(list, hex, ',');) {
                // Each colour is read as six hex digits, with the top byte passed first. For
                // example "ff8000" gives 0xff8000, split as 0xff, 0x80 and 0x00, so Rgb(255, 128,
                // 0). A word that is not hex makes stoul throw.
                const auto rgb = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
                file.colours.push_back(Rgb(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff));
            }
        } else if (file.kind == "refuse") {
            // The reason is the rest of the line after the leading whitespace, so it may hold
            // spaces.
            std::getline(in >> std::ws, file.reason);
        } else if (file.kind == "brightness") {
            // Brightness values are decimal and comma-separated, one per pixel in row order.
            std::string values;
            in >> values;
            std::istringstream list(values);
            for (std::string value; std::getline(list, value, ',');)
                file.brightness.push_back(static_cast<std::uint32_t>(std::stoul(value)));
        }
        if (kind.empty() || file.kind == kind) files.push_back(file);
    }
    return files;
}

// googletest case names may hold only letters, digits and underscores. The extension after the
// last dot is dropped and every other character becomes '_'; for example "16bit-565-bitfields.bmp"
// becomes "16bit_565_bitfields". A name with no dot is kept whole.
std::string CaseName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name = info.param.name.substr(0, info.param.name.rfind('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// ru_maxrss is the peak resident size of the whole process so far, in kilobytes on Linux. It only
// grows, so a difference measures how far a load raised the peak above every earlier one, and a
// load that stays under an earlier peak shows zero.
long PeakMemoryKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Loads a file and checks that doing so did not take much more memory than the file is big.
PictureLoad LoadSparingly(const std::string& path) {
    const long before = PeakMemoryKb();
    PictureLoad load = LoadPictureFile(path);
    // 64 * 1024 kilobytes is the 64 MB limit. The check records a failure but still returns the
    // load, so the caller's own checks run as well.
    EXPECT_LT(PeakMemoryKb() - before, 64 * 1024) << "peak memory grew by more than 64 MB";
    return load;
}

// Prints the low byte first, then the middle byte, then the top byte.
std::string ChannelText(std::uint32_t c) {
    return "(" + std::to_string(c & 0xff) + "," + std::to_string((c >> 8) & 0xff) + "," +
           std::to_string(c >> 16) + ")";
}

// Compares the three low bytes one at a time and ignores the top byte. For example, 0x102030 and
// 0x112030 with tolerance 1 differ by 1 in one byte only, so they count as near.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) >
            tolerance)
            return false;
    return true;
}

class ValidBitmap : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(ValidBitmap, GivesTheColoursItHolds) {
    const CorpusFile& file = GetParam();
    const PictureLoad load = LoadPictureFile(file.Path());
    ASSERT_TRUE(load.picture) << load.problem;
    EXPECT_EQ(load.problem, "");
    bool wide = false;
    // A valid file that is also listed under "brightness" is a 16-bit one, so its channel maximum
    // must be 65535 instead of 255. The manifest is re-read for every case.
    for (const CorpusFile& sixteen : Corpus("brightness")) wide = wide || sixteen.name == file.name;
    EXPECT_EQ(load.picture->ChannelMaximum(), wide ? 65535 : 255);
    ASSERT_EQ(load.picture->Width(), file.width);
    ASSERT_EQ(load.picture->Height(), file.height);
    for (int row = 0; row < file.height; ++row)
        for (int column = 0; column < file.width; ++column) {
            // The expected colours are indexed row by row, matching the order in which the
            // manifest lists them.
            const std::uint32_t expected = file.colours[row * file.width + column];
            const std::uint32_t got = load.picture->Colour(column, row);
            EXPECT_TRUE(Near(got, expected, file.tolerance))
                << "pixel " << column << "," << row << ": " << ChannelText(got) << " instead of "
                << ChannelText(expected);
        }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ValidBitmap, ::testing::ValuesIn(Corpus("valid")), CaseName);

// Every pixel's brightness on the range of 16 bits a channel, not only the upper 8 bits.
class SixteenBitPicture : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(SixteenBitPicture, KeepsEveryBitOfEachChannel) {
    const CorpusFile& file = GetParam();
    // The brightness is the sum of the three channels, up to 3 × 65535 = 196605 per pixel, which
    // is why it is held in 32 bits.
    const PictureLoad load = LoadPictureFile(file.Path());
    ASSERT_TRUE(load.picture) << load.problem;
    EXPECT_EQ(load.picture->ChannelMaximum(), 65535);
    const int width = load.picture->Width();
    // This guards the indexing of file.brightness below; a short list would otherwise be read past
    // its end.
    ASSERT_EQ(file.brightness.size(), static_cast<std::size_t>(width * load.picture->Height()));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int j = 0; j < load.picture->Height(); ++j) {
        // Each call fills exactly Width() values for row j into the buffer.
        load.picture->ReadBrightnessRow(j, row.data());
        for (int i = 0; i < width; ++i)
            EXPECT_EQ(row[i], file.brightness[j * width + i]) << "pixel " << i << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SixteenBitPicture, ::testing::ValuesIn(Corpus("brightness")),
                         CaseName);

class RefusedPicture : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(RefusedPicture, IsRefusedWithItsReason) {
    const CorpusFile& file = GetParam();
    // The memory check applies to refusals too, since a damaged header must not make the decoder
    // reserve a huge buffer.
    const PictureLoad load = LoadSparingly(file.Path());
    // googletest evaluates the streamed message only when the expectation fails, that is, when a
    // picture exists, so the dereference is reached only then.
    EXPECT_FALSE(load.picture) << "read as " << load.picture->Width() << " x "
                               << load.picture->Height();
    // The manifest's words need only appear somewhere in the problem text, not match it whole.
    EXPECT_NE(load.problem.find(file.reason), std::string::npos)
        << "the reason given: \"" << load.problem << "\"";
}

INSTANTIATE_TEST_SUITE_P(Corpus, RefusedPicture, ::testing::ValuesIn(Corpus("refuse")), CaseName);

// Damage the decoder repairs on its own (a run that overshoots its row is clipped, a missing
// palette entry becomes black) may give a picture; valgrind proves its pixels are defined.
class DamagedPicture : public ::testing::TestWithParam<CorpusFile> {};

// Either outcome is allowed, but it must be consistent: a picture comes with no problem and a
// positive size, and a refusal always gives a reason.
TEST_P(DamagedPicture, GivesAPictureOrAReason) {
    const PictureLoad load = LoadSparingly(GetParam().Path());
    if (load.picture) {
        EXPECT_EQ(load.problem, "");
        EXPECT_GT(load.picture->Width(), 0);
        EXPECT_GT(load.picture->Height(), 0);
    } else {
        EXPECT_NE(load.problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedPicture, ::testing::ValuesIn(Corpus("survive")), CaseName);

TEST(PictureFile, BytesInMemoryLoadExactlyAsTheFile) {
    // Corpus() with no kind covers every manifest entry, refused ones included, so the problem
    // texts must also agree between the two paths. An ASSERT failure in the loop ends the whole
    // test at the first mismatching file.
    for (const CorpusFile& file : Corpus()) {
        SCOPED_TRACE(file.name);
        const std::string bytes = testing::ReadFile(file.Path());
        const PictureLoad fromFile = LoadPictureFile(file.Path());
        const PictureLoad fromBytes =
            LoadPictureBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        EXPECT_EQ(fromBytes.problem, fromFile.problem);
        // Compares whether each load has a picture, not the pointers themselves.
        ASSERT_EQ(!fromBytes.picture, !fromFile.picture);
        if (!fromFile.picture) continue;
        ASSERT_EQ(fromBytes.picture->Width(), fromFile.picture->Width());
        ASSERT_EQ(fromBytes.picture->Height(), fromFile.picture->Height());
        for (int row = 0; row < fromFile.picture->Height(); ++row)
            for (int column = 0; column < fromFile.picture->Width(); ++column)
                ASSERT_EQ(fromBytes.picture->Colour(column, row), fromFile.picture->Colour(column, row));
    }
}

// A bitmap cut anywhere before its last byte misses pixel data (or more), which the decoder
// would make up from stray memory: every cut of an uncompressed layout is refused.
TEST(PictureFile, UncompressedBitmapCutAnywhereIsRefused) {
    for (const char* name : {"1bit.bmp", "4bit.bmp", "8bit-short-palette.bmp", "16bit-555.bmp",
                             "16bit-565-bitfields.bmp", "24bit.bmp", "24bit-top-down.bmp",
                             "32bit.bmp", "os2-24bit.bmp", "os2-8bit.bmp", "v5-24bit.bmp"}) {
        const std::string bytes = testing::ReadFile(kCorpus + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        // Tries every strict prefix, from the empty one up to one byte short of the full file, so
        // the number of loads grows with the file size.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const PictureLoad load = LoadPictureBytes(QByteArray(bytes.data(), static_cast<qsizetype>(size)));
            EXPECT_FALSE(load.picture) << name << " cut to " << size << " bytes was read";
            EXPECT_NE(load.problem, "") << name << " cut to " << size << " bytes";
        }
    }
}

TEST(PictureFile, RunLengthBitmapCutAnywhereGivesAWholePictureOrAReason) {
    for (const char* name : {"8bit-rle8.bmp", "4bit-rle4.bmp"}) {
        const std::string bytes = testing::ReadFile(kCorpus + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const PictureLoad load = LoadPictureBytes(QByteArray(bytes.data(), static_cast<qsizetype>(size)));
            if (load.picture) {
                // A cut that still decodes must give the full 5 by 3 size of these two files; a
                // smaller picture would mean rows were dropped silently.
                EXPECT_EQ(load.picture->Width(), 5) << name << " cut to " << size;
                EXPECT_EQ(load.picture->Height(), 3) << name << " cut to " << size;
            } else {
                EXPECT_NE(load.problem, "") << name << " cut to " << size;
            }
        }
    }
}

// A PNG or TIFF cut anywhere gives the whole picture (the cut fell in what follows the
// pixels) or a reason: never a picture with pixels made up.
TEST(PictureFile, PngAndTiffCutAnywhereGiveTheWholePictureOrAReason) {
    for (const char* name :
         {"png-8bit-rgb.png", "png-8bit-grey.png", "png-16bit-rgb.png", "png-16bit-grey.png",
          "tiff-8bit-rgb.tif", "tiff-8bit-grey.tif", "tiff-16bit-rgb.tif", "tiff-16bit-grey.tif"}) {
        const std::string bytes = testing::ReadFile(kCorpus + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        // The uncut file is loaded once as the reference. Its rows are compared by brightness,
        // which covers both 8-bit and 16-bit files.
        const PictureLoad whole = LoadPictureFile(kCorpus + "/" + name);
        ASSERT_TRUE(whole.picture) << name;
        const int width = whole.picture->Width(), height = whole.picture->Height();
        // Both row buffers hold one row and are reused for every cut and every row.
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(width)), got(expected);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const PictureLoad load =
                LoadPictureBytes(QByteArray(bytes.data(), static_cast<qsizetype>(size)));
            if (!load.picture) {
                EXPECT_NE(load.problem, "") << name << " cut to " << size;
                continue;
            }
            ASSERT_EQ(load.picture->Width(), width) << name << " cut to " << size;
            ASSERT_EQ(load.picture->Height(), height) << name << " cut to " << size;
            for (int j = 0; j < height; ++j) {
                whole.picture->ReadBrightnessRow(j, expected.data());
                load.picture->ReadBrightnessRow(j, got.data());
                ASSERT_EQ(got, expected) << name << " cut to " << size << ", row " << j;
            }
        }
    }
}

// A pipe or a device named like a picture would be read for ever, or wait for a writer.
TEST(PictureFile, OnlyARegularFileIsRead) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "folder.bmp").c_str(), 0700), 0);
    // Unlike RefusedPicture, the problem text must match exactly here, and a missing file gives a
    // different text from a file of the wrong type.
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {folder / "pipe.bmp", "it is not a regular file"},
        {folder / "folder.bmp", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {folder / "missing.bmp", "cannot open the picture file"},
    };
    for (const auto& c : cases) {
        const PictureLoad load = LoadPictureFile(c.path);
        EXPECT_FALSE(load.picture) << c.path;
        EXPECT_EQ(load.problem, c.problem) << c.path;
    }
}

TEST(PictureFile, CommandLineNamesThePictureAndTheReason) {
    TempFolder folder;
    const std::string picture = folder / "cut.bmp";
    testing::WriteFile(picture, testing::ReadFile(kCorpus + "/pixels-cut-short.bmp"));
    // The picture path is single-quoted for the shell. Standard output is discarded, standard
    // error goes to "err", and standard input is empty so the tool cannot wait on a terminal.
    const std::string command = VANTOREL_BINARY_DIR "/cli/vantorel-cli -f nc '" + picture +
                                "' >/dev/null 2>'" + (folder / "err") + "' </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status; a tool killed by a signal fails here rather than showing
    // a garbled exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testing::ReadFile(folder / "err"),
              "Picture did not load: " + picture + ": the bitmap's pixel data is cut short\n");
    // The folder should hold only cut.bmp and err, so any third entry means an output file was
    // made.
    EXPECT_EQ(testing::FolderEntries(folder.Path()).size(), 2u) << "an output was written";
}

// Runs the tool inside the folder, so relative names in the arguments resolve there. It returns
// the exit code, or -1 when the tool did not exit normally.
int RunCli(const std::string& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder +
                                "' && " VANTOREL_BINARY_DIR "/cli/vantorel-cli -q " + arguments +
                                " >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same picture as a bitmap, a PNG and a TIFF of 8 bits a channel, in colour and in grey,
// gives the very same files in every format.
TEST(PictureFile, PngAndTiffOfEightBitsGiveTheBitmapsFiles) {
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        QImage image(37, 23, format);
        for (int j = 0; j < image.height(); ++j)
            for (int i = 0; i < image.width(); ++i)
                image.setPixelColor(i, j, QColor((i * 7 + j * 3) % 256, (i * j) % 256, j * 11));
        ColourTable picture(image.width(), image.height());
        for (int j = 0; j < image.height(); ++j)
            for (int i = 0; i < image.width(); ++i) {
                const QRgb c = image.pixel(i, j);
                // Copying the stored pixels means the bitmap holds exactly what the PNG and TIFF
                // files will hold.
                picture.SetColour(i, j, Rgb(qRed(c), qGreen(c), qBlue(c)));
            }
        TempFolder bmp, png, tiff;
        testing::WriteBitmap(bmp / "face.bmp", picture);
        ASSERT_TRUE(image.save(QString::fromStdString(png / "face.png"), "PNG"));
        ASSERT_TRUE(image.save(QString::fromStdString(tiff / "face.tif"), "TIFF"));
        ASSERT_EQ(RunCli(bmp.Path(), "-f all face.bmp"), 0);
        ASSERT_EQ(RunCli(png.Path(), "-f all face.png"), 0);
        // The TIFF run names its output explicitly, with the same base name that the file names
        // read below require from the other two runs.
        ASSERT_EQ(RunCli(tiff.Path(), "-f all --output 'face Vantorel.dxf' face.tif"), 0);
        ASSERT_EQ(RunCli(png.Path(), "-f stlb -o binary.dxf face.png"), 0);
        ASSERT_EQ(RunCli(bmp.Path(), "-f stlb -o binary.dxf face.bmp"), 0);
        for (const char* name :
             {"face Vantorel.nc", "face Vantorel.stl", "face Vantorel.obj", "face Vantorel.dxf"}) {
            const std::string expected = testing::ReadFile(bmp / name);
            ASSERT_FALSE(expected.empty()) << name;
            EXPECT_EQ(testing::ReadFile(png / name), expected) << name << " from the PNG";
            EXPECT_EQ(testing::ReadFile(tiff / name), expected) << name << " from the TIFF";
        }
        EXPECT_EQ(testing::ReadFile(png / "binary.stl"), testing::ReadFile(bmp / "binary.stl"));
    }
}

// A 16-bit grey ramp keeps its levels: far more than 256 cut depths, and the brightest
// pixel at the full depth of cut.
TEST(PictureFile, SixteenBitRampGivesMoreThan256DepthsDownToTheFullDepth) {
    QImage ramp(2000, 2, QImage::Format_Grayscale16);
    for (int j = 0; j < ramp.height(); ++j) {
        auto* line = reinterpret_cast<quint16*>(ramp.scanLine(j));
        for (int i = 0; i < ramp.width(); ++i)
            line[i] = static_cast<quint16>(i * 65535 / (ramp.width() - 1));
    }
    for (const char* kind : {"PNG", "TIFF"}) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        // The file is named ramp.pic, so its extension says nothing of the format, yet the tool is
        // expected to load it.
        ASSERT_TRUE(ramp.save(QString::fromStdString(folder / "ramp.pic"), kind));
        ASSERT_EQ(RunCli(folder.Path(), "-f nc --work-surface 10 --depth 3 -o ramp.dxf ramp.pic"),
                  0);
        const std::string program = testing::ReadFile(folder / "ramp.nc");
        std::set<double> depths;
        // The regex captures the Z value of each G1 move that begins a line with an X coordinate.
        // The set removes repeated depths.
        const std::regex z(R"(\nG1 X[-0-9.]+ Z([0-9.]+))");
        for (auto m = std::sregex_iterator(program.begin(), program.end(), z);
             m != std::sregex_iterator(); ++m)
            depths.insert(std::stod((*m)[1]));
        // More than 256 distinct depths cannot come from channels cut down to 8 bits.
        EXPECT_GT(depths.size(), 256u);
        ASSERT_FALSE(depths.empty());
        EXPECT_EQ(*depths.begin(), 7);  // the work surface less the full depth
        // The depths in "7.0000" and "10.0000" parse to exact doubles, so comparing them for
        // equality is sound.
        EXPECT_EQ(*depths.rbegin(), 10);
        EXPECT_NE(program.find("\nG1 X100.0000 Z7.0000"), std::string::npos);  // the last column
    }
}

}  // namespace
}  // namespace vantorel
