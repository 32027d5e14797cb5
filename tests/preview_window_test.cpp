// The 3D view on a real X server with Mesa's software OpenGL: it shows the relief, follows
// the fields, turns and zooms with the mouse, and draws a tool's path and its simulation.

#include "ui/preview_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QtTest>
#include <fstream>

#include "core/tool.h"
#include "core/toolpath_settings.h"
#include "preview/relief_scene.h"
#include "tests/analytic_models.h"
#include "tests/fake_host.h"
#include "tests/window_support.h"
#include "ui/relief_view.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

QColor Dome(int x, int y) {
    const double u = (x - 40) / 80.0, v = (y - 30) / 60.0;
    const int level = std::max(0, static_cast<int>(255 * (1 - 5 * (u * u + v * v))));
    return QColor(level, level, level);
}

QRgb Background() {
    return qRgb(static_cast<int>(std::lround(kBackground[0] * 255)),
                static_cast<int>(std::lround(kBackground[1] * 255)),
                static_cast<int>(std::lround(kBackground[2] * 255)));
}

// The share of the view's pixels that are not background, and how many pixels of two
// pictures differ.
double DrawnShare(const QImage& image) {
    long drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += (image.pixel(x, y) & 0xFFFFFF) != (Background() & 0xFFFFFF);
    return static_cast<double>(drawn) / (image.width() * image.height());
}
long Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}
long PixelsLike(const QImage& image, const std::function<bool(QColor)>& like) {
    long count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += like(image.pixelColor(x, y));
    return count;
}

void Drag(QWidget* view, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(view, button, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     button, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, button, Qt::NoModifier, to);
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

    // The window with the dome loaded and its 3D view open and drawn.
    struct Opened {
        Rig rig;
        TDepthCutForm* form = nullptr;
        PreviewWindow* preview = nullptr;
    };
    void Open(Opened& o) {
        WriteBitmap(o.rig.Path("dome.bmp"), 80, 60, Dome);
        o.form = &o.rig.Open();
        o.form->Edit1->setText(o.rig.Path("dome.bmp"));
        o.form->Edit5->setText("40");
        o.form->Edit6->setText("10");
        QTest::mouseClick(o.form->PreviewButton, Qt::LeftButton);
        o.preview = o.form->Preview;
        QVERIFY(o.preview && o.preview->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(o.preview));
        QTRY_VERIFY_WITH_TIMEOUT(!o.preview->Busy(), 60000);
    }
    // Changes something and waits for the view to follow, its background work included.
    template <typename Change>
    static bool Follow(PreviewWindow* preview, Change&& change) {
        QSignalSpy shown(preview, &PreviewWindow::SceneShown);
        change();
        return shown.wait(5000) && QTest::qWaitFor([&] { return !preview->Busy(); }, 60000);
    }

  private slots:
    void showsTheReliefAndFollowsTheDepth() {
        Opened o;
        Open(o);
        const QImage first = o.preview->View->grabFramebuffer();
        QVERIFY2(DrawnShare(first) > 0.15, qPrintable(QString::number(DrawnShare(first))));
        QVERIFY(o.preview->Status->text().contains("80 x 60 pixels"));

        QVERIFY(Follow(o.preview, [&] { o.form->Edit7->setText("4"); }));
        QVERIFY(Differing(first, o.preview->View->grabFramebuffer()) > 500);

        // A field that cannot be wrapped says why and shows nothing.
        QVERIFY(Follow(o.preview, [&] { o.form->Edit5->setText("0"); }));
        QCOMPARE(o.preview->Status->text(), QString("The length along X must be above 0 mm"));
        QCOMPARE(DrawnShare(o.preview->View->grabFramebuffer()), 0.0);
    }

    void theMouseTurnsAndZoomsAndResetReturns() {
        Opened o;
        Open(o);
        ReliefView* view = o.preview->View;
        const QImage home = view->grabFramebuffer();
        const QPoint centre(view->width() / 2, view->height() / 2);

        Drag(view, Qt::LeftButton, centre, centre + QPoint(120, 40));
        const QImage turned = view->grabFramebuffer();
        QVERIFY(Differing(home, turned) > 2000);

        QWheelEvent wheel(QPointF(centre), view->mapToGlobal(QPointF(centre)), QPoint(),
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        const QImage zoomed = view->grabFramebuffer();
        QVERIFY(Differing(turned, zoomed) > 2000);
        QVERIFY(DrawnShare(zoomed) > DrawnShare(turned));  // closer: the relief fills more

        Drag(view, Qt::RightButton, centre, centre + QPoint(-80, 0));
        QVERIFY(Differing(zoomed, view->grabFramebuffer()) > 2000);

        // A field change keeps the view the user chose; Reset goes back to the framed one.
        QTest::mouseClick(o.preview->ResetButton, Qt::LeftButton);
        QCOMPARE(Differing(home, view->grabFramebuffer()), 0L);
    }

    void drawsTheToolpathAndTheSimulatedCarving() {
        Opened o;
        Open(o);
        const QImage relief = o.preview->View->grabFramebuffer();
        auto feed = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 90; };
        QCOMPARE(PixelsLike(relief, feed), 0L);

        QVERIFY(Follow(o.preview, [&] { o.preview->ToolEdit->setText("ball:3"); }));
        const QImage path = o.preview->View->grabFramebuffer();
        QVERIFY2(o.preview->Status->text().startsWith("Toolpath for a 3 mm ball nose"),
                 qPrintable(o.preview->Status->text()));
        QVERIFY(PixelsLike(path, feed) > 500);

        QVERIFY(Follow(o.preview, [&] { o.preview->SimulateCheck->setChecked(true); }));
        QVERIFY2(o.preview->Status->text().startsWith("Simulated:"),
                 qPrintable(o.preview->Status->text()));
        const QImage carved = o.preview->View->grabFramebuffer();
        auto green = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
        QVERIFY(PixelsLike(carved, green) > 500);

        // A finer stepover draws more passes, up to the hundred of an operation the view
        // draws so that the relief stays in sight between them.
        QVERIFY(Follow(o.preview, [&] { o.preview->SimulateCheck->setChecked(false); }));
        QVERIFY(Follow(o.preview, [&] { o.preview->StepoverEdit->setText("3"); }));
        const QImage coarse = o.preview->View->grabFramebuffer();
        QVERIFY(Follow(o.preview, [&] { o.preview->StepoverEdit->setText("1.5"); }));
        QVERIFY(PixelsLike(o.preview->View->grabFramebuffer(), feed) > PixelsLike(coarse, feed));

        // A tool the program does not know is named back.
        QVERIFY(Follow(o.preview, [&] { o.preview->ToolEdit->setText("drill:3"); }));
        QVERIFY(o.preview->Status->text().contains("drill"));
    }

    // A tool chosen for the job (as the main window's finishing settings give it) is drawn
    // when the 3D view names none of its own.
    void drawsTheToolTheJobNamesWhenNoneIsTyped() {
        ColourTable colours(80, 60);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const QColor c = Dome(x, y);
                colours.SetColour(x, y, Rgb(c.red(), c.green(), c.blue()));
            }
        struct Job final : testing::FakeHost {
            using FakeHost::FakeHost;
            ToolpathSettings settings;
            const ToolpathSettings* Toolpath() const override { return &settings; }
        } job(colours);
        job.Set(Field::ImageLength, "40");
        job.Set(Field::WorkSurface, "10");
        job.settings.tool = *ParseTool("flat:2");
        job.settings.stepover = 1;
        QWidget owner;
        PreviewWindow preview(job, {}, &owner);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_VERIFY_WITH_TIMEOUT(!preview.Busy(), 60000);
        QVERIFY2(preview.Status->text().startsWith("Toolpath for a 2 mm flat end"),
                 qPrintable(preview.Status->text()));
    }

    // A model chosen with Model... is shown in place of the picture, with its toolpath and
    // its simulated carving.
    void showsTheModelItsToolpathAndItsCarving() {
        Rig rig;
        {
            const Mesh cone = Cone(0, 12, 5, 3, 5, 48);
            std::ofstream out(rig.Path("cone.stl").toStdString(), std::ios::binary);
            out << std::string(80, ' ');
            const auto count = static_cast<std::uint32_t>(cone.triangles.size());
            out.write(reinterpret_cast<const char*>(&count), 4);
            for (const auto& t : cone.triangles) {
                float record[12] = {};
                for (int k = 0; k < 3; ++k)
                    for (int d = 0; d < 3; ++d) {
                        const MeshPoint& q = cone.points[t[static_cast<std::size_t>(k)]];
                        record[3 + 3 * k + d] = static_cast<float>(d == 0   ? q.x
                                                                   : d == 1 ? q.y
                                                                            : q.z);
                    }
                out.write(reinterpret_cast<const char*>(record), sizeof record);
                out.write("\0\0", 2);
            }
        }
        TDepthCutForm& form = rig.Open();
        form.Edit9->setText("8");
        rig.dialogs.answers.push_back(rig.Path("cone.stl"));
        QTest::mouseClick(form.ModelButton, Qt::LeftButton);
        QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
        PreviewWindow* preview = form.Preview;
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->Busy(), 60000);
        QVERIFY2(preview->Status->text().startsWith("480 triangles"),
                 qPrintable(preview->Status->text()));
        QVERIFY(DrawnShare(preview->View->grabFramebuffer()) > 0.1);

        auto feed = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 90; };
        QVERIFY(Follow(preview, [&] { preview->ToolEdit->setText("ball:2"); }));
        QVERIFY2(preview->Status->text().contains("over the model"),
                 qPrintable(preview->Status->text()));
        QVERIFY(PixelsLike(preview->View->grabFramebuffer(), feed) > 500);
        // Passes close enough that the cusps between them stand within the tolerance.
        QVERIFY(Follow(preview, [&] { preview->StepoverEdit->setText("0.1"); }));
        QVERIFY(Follow(preview, [&] { preview->SimulateCheck->setChecked(true); }));
        QVERIFY2(preview->Status->text().startsWith("Simulated:"),
                 qPrintable(preview->Status->text()));
        auto green = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
        QVERIFY(PixelsLike(preview->View->grabFramebuffer(), green) > 500);
    }
};

QTEST_MAIN(PreviewWindowTest)
#include "preview_window_test.moc"
