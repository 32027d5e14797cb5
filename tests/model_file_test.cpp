// Reading models: every format the reader takes (STL, OBJ, PLY, OFF) gives the same welded cube,
// and damaged or hostile files are refused with their reason or read without harm (the corpus comes
// from scripts/make-model-corpus.py).

#include "io/model_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/test_files.h"

namespace vantorel {
namespace {

const std::string kCorpus = VANTOREL_MODEL_CORPUS;

struct CorpusFile {
    std::string kind, name;
    std::size_t triangles = 0, points = 0, dropped = 0;
    std::string reason;
};

void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.name; }

std::vector<CorpusFile> Corpus(const std::string& kind) {
    std::vector<CorpusFile> files;
    std::ifstream manifest(kCorpus + "/manifest.txt");
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream in(line);
        CorpusFile file;
        in >> file.kind >> file.name;
        if (file.kind == "valid") in >> file.triangles >> file.points >> file.dropped;
        if (file.kind == "refuse") std::getline(in >> std::ws, file.reason);
        if (file.kind == kind) files.push_back(file);
    }
    return files;
}

std::string CaseName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class ValidModel : public ::testing::TestWithParam<CorpusFile> {};
TEST_P(ValidModel, ReadsTheCube) {
    const CorpusFile& file = GetParam();
    const ModelLoad load = LoadModelFile(kCorpus + "/" + file.name);
    ASSERT_TRUE(load.mesh) << load.problem;
    EXPECT_TRUE(load.problem.empty());
    EXPECT_EQ(load.mesh->triangles.size(), file.triangles);
    EXPECT_EQ(load.mesh->points.size(), file.points);
    EXPECT_EQ(load.dropped, file.dropped);
    const MeshBox box = BoxOf(*load.mesh);
    EXPECT_EQ(box.low.x, 0);
    EXPECT_EQ(box.high.x, 1);
    EXPECT_EQ(box.high.y, 1);
    EXPECT_EQ(box.high.z, 1);
    // The same bytes from memory give the same model.
    const std::string bytes = testing::ReadFile(kCorpus + "/" + file.name);
    const ModelLoad again = LoadModelBytes(bytes, file.name.substr(file.name.rfind('.') + 1));
    ASSERT_TRUE(again.mesh);
    EXPECT_EQ(again.mesh->triangles, load.mesh->triangles);
}
INSTANTIATE_TEST_SUITE_P(Corpus, ValidModel, ::testing::ValuesIn(Corpus("valid")), CaseName);

class RefusedModel : public ::testing::TestWithParam<CorpusFile> {};
TEST_P(RefusedModel, SaysWhy) {
    const CorpusFile& file = GetParam();
    const ModelLoad load = LoadModelFile(kCorpus + "/" + file.name);
    EXPECT_FALSE(load.mesh);
    EXPECT_NE(load.problem.find(file.reason), std::string::npos) << load.problem;
}
INSTANTIATE_TEST_SUITE_P(Corpus, RefusedModel, ::testing::ValuesIn(Corpus("refuse")), CaseName);

class HostileModel : public ::testing::TestWithParam<CorpusFile> {};
TEST_P(HostileModel, IsReadOrRefusedWithAReason) {
    const ModelLoad load = LoadModelFile(kCorpus + "/" + GetParam().name);
    if (!load.mesh) {
        EXPECT_FALSE(load.problem.empty());
        return;
    }
    EXPECT_FALSE(CheckMesh(*load.mesh).has_value());
}
INSTANTIATE_TEST_SUITE_P(Corpus, HostileModel, ::testing::ValuesIn(Corpus("survive")), CaseName);

TEST(ModelFileTest, RefusesMoreTrianglesThanMemoryAllowsBeforeReadingThem) {
    const std::string cube = testing::ReadFile(kCorpus + "/cube-binary.stl");
    const std::string text = testing::ReadFile(kCorpus + "/cube-ascii.stl");
    const std::string obj = testing::ReadFile(kCorpus + "/cube-quads.obj");
    const std::string ply = testing::ReadFile(kCorpus + "/cube-binary.ply");
    for (const auto& [bytes, extension] : {std::pair{cube, "stl"}, std::pair{text, "stl"},
                                           std::pair{obj, "obj"}, std::pair{ply, "ply"}}) {
        SCOPED_TRACE(extension);
        const ModelLoad load = LoadModelBytes(bytes, extension, ModelLimits{11});
        EXPECT_FALSE(load.mesh);
        EXPECT_NE(load.problem.find("more than this machine's memory allows (at most 11)"),
                  std::string::npos)
            << load.problem;
        EXPECT_TRUE(LoadModelBytes(bytes, extension, ModelLimits{12}).mesh);
    }
}

TEST(ModelFileTest, TellsModelsFromPicturesByName) {
    for (const char* name : {"a.stl", "b.STL", "dir.x/c.obj", "d.Ply", "f.off"})
        EXPECT_TRUE(IsModelFileName(name)) << name;
    for (const char* name : {"a.bmp", "stl", "dir.stl/picture", "a.png", "a.stl.png", "a.3mf"})
        EXPECT_FALSE(IsModelFileName(name)) << name;
    EXPECT_NE(LoadModelFile("/nonexistent/model.stl").problem.find("cannot open"),
              std::string::npos);
    EXPECT_NE(LoadModelFile("/tmp").problem.find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
