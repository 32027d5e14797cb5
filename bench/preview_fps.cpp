// vantorel-preview-fps: how fast the 3D view turns and follows a field on the renderer at
// hand (under Xvfb, Mesa's llvmpipe): a 2000 x 2000 picture, its relief built as the window
// builds it, then frames drawn while the camera turns.
// Usage: xvfb-run -a -s "-screen 0 1280x1024x24" vantorel-preview-fps [SIDE [FRAMES [W H]]]

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "preview/relief_scene.h"
#include "tests/fake_host.h"
#include "ui/relief_view.h"

using namespace vantorel;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int side = argc > 1 ? std::stoi(argv[1]) : 2000;
    const int frames = argc > 2 ? std::stoi(argv[2]) : 120;
    const int width = argc > 4 ? std::stoi(argv[3]) : 1200;
    const int height = argc > 4 ? std::stoi(argv[4]) : 800;

    ColourTable picture(side, side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double wave = std::sin(c * 0.02) * std::cos(r * 0.03);
            const auto grey = static_cast<std::uint32_t>(127.5 * (1 + wave));
            picture.SetColour(c, r, Rgb(grey, grey, grey));
        }
    testing::FakeHost host(picture);
    host.Set(Field::ImageLength, "125");
    host.Set(Field::WorkSurface, "10");
    host.Set(Field::DepthofCut, "1.5");

    using Clock = std::chrono::steady_clock;
    const auto built0 = Clock::now();
    std::string problem;
    const WrapParameters parameters = *PreviewParameters(host, &problem);
    Scene scene = ReliefScene(*PreviewGrid(picture, parameters), parameters);
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built0).count();
    const std::size_t triangles = scene.triangles.size() / 3;
    const std::size_t coarseTriangles = scene.coarseTriangles.size() / 3;

    ReliefView view;
    view.resize(width, height);
    view.show();
    view.SetScene(std::move(scene));
    // A window not yet on the screen draws nothing.
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.update();  // the first frame uploads the scene
    QCoreApplication::processEvents();

    // Frames per second while the mouse turns the view (the coarse surface) and with the view
    // still (the full one).
    auto rate = [&](bool turning) {
        view.SetTurning(turning);
        const long before = view.Frames();
        const auto start = Clock::now();
        // Each frame asked for as the mouse asks for it, and drawn by the event loop.
        for (int k = 1; k <= frames; ++k) {
            view.Camera().Rotate(6, 0);
            view.update();
            while (view.Frames() < before + k && Clock::now() - start < std::chrono::seconds(120))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        view.makeCurrent();
        QOpenGLContext::currentContext()->functions()->glFinish();
        view.doneCurrent();
        return (view.Frames() - before) /
               std::chrono::duration<double>(Clock::now() - start).count();
    };
    const double turning = rate(true);
    const double still = rate(false);
    view.makeCurrent();
    std::printf("picture %d x %d: relief built in %.0f ms (%zu triangles, %zu while turning)\n",
                side, side, buildMs, triangles, coarseTriangles);
    std::printf("renderer: %s\n",
                reinterpret_cast<const char*>(
                    QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER)));
    std::printf("%d x %d: %.1f frames per second turning, %.1f with the full surface\n", width,
                height, turning, still);
    return 0;
}
