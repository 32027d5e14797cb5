#include "cli/preview_output.h"

#include <QImage>
#include <charconv>
#include <iostream>

#include "core/output_file.h"
#include "core/toolpath_settings.h"
#include "io/sim_pictures.h"
#include "preview/backplot.h"
#include "preview/camera.h"
#include "preview/relief_scene.h"
#include "preview/soft_renderer.h"

namespace vantorel {

std::optional<PreviewSize> ParsePreviewSize(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    PreviewSize size;
    auto read = [&text](std::size_t from, std::size_t to, int& value) {
        const char* end = text.data() + to;
        const auto [stop, error] = std::from_chars(text.data() + from, end, value);
        return from < to && error == std::errc() && stop == end && value >= 16 && value <= 8000;
    };
    if (!read(0, x, size.width) || !read(x + 1, text.size(), size.height)) return std::nullopt;
    return size;
}

std::optional<std::string> CheckPreview(const CommandLine& line) {
    if (!IsExistingFile(line.picture)) return "the picture \"" + line.picture + "\" does not exist";
    if (line.previewSize && !ParsePreviewSize(*line.previewSize))
        return "the preview's size (--preview-size \"" + *line.previewSize +
               "\") must be WIDTHxHEIGHT in pixels, each 16 to 8000, e.g. 1200x800";
    if (IsPathTaken(*line.preview))
        return "\"" + *line.preview + "\" exists; the preview never writes over a file";
    return std::nullopt;
}

int WritePreview(const CommandLine& line, const RunHost& host, const ToolpathSettings* toolpath) {
    const PreviewSize size =
        line.previewSize ? *ParsePreviewSize(*line.previewSize) : PreviewSize{};
    std::string problem;
    const std::optional<WrapParameters> parameters = PreviewParameters(host, &problem);
    if (!parameters) {
        std::cerr << "vantorel-cli: no preview: " << problem << "; nothing written\n";
        return kExitRefused;
    }
    return SaveOrReport([&]() -> int {
        const auto grid = PreviewGrid(host.LoadedPicture(), *parameters);
        Scene scene = ReliefScene(*grid, *parameters);
        if (toolpath) {
            const std::optional<Job> job =
                JobFor(*grid, *parameters, *toolpath, &problem, {}, host.MachineChoice());
            if (!job) {
                std::cerr << "vantorel-cli: no preview: " << problem << "; nothing written\n";
                return kExitRefused;
            }
            AddJobLines(scene, *job, *parameters);
        }
        OrbitCamera camera;
        camera.Fit(scene.Extent(),
                   static_cast<float>(size.width) / static_cast<float>(size.height));
        std::vector<std::uint32_t> pixels = RenderScene(scene, camera, size.width, size.height);
        const QImage image(reinterpret_cast<const uchar*>(pixels.data()), size.width, size.height,
                           size.width * 4, QImage::Format_RGB32);
        std::unique_ptr<OutputFile> out = CreateOutputFile(*line.preview);
        out->Write(PngBytes(image));
        out->Commit();
        std::cout << *line.preview << '\n';
        return kExitWritten;
    });
}

}  // namespace vantorel
