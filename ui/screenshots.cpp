// vantorel-screenshots: the README's pictures of the window and its 3D view, made from the
// bundled sample as a user would see them: the picture chosen, the fields typed, the 3D view
// opened with a tool, then its simulation. Run under an X server (scripts/screenshot.sh).
// Usage: vantorel-screenshots SAMPLE.bmp OUTPUT_FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "ui/depth_cut_form.h"
#include "ui/dialogs.h"
#include "ui/preview_window.h"

using namespace vantorel;

namespace {

// Waits for the view to show the backplot or the simulation it was just asked for.
bool Settled(PreviewWindow& preview, const char* statusStart) {
    return QTest::qWaitFor(
        [&] { return !preview.Busy() && preview.Status->text().startsWith(statusStart); }, 120000);
}

bool Save(QWidget& widget, const QString& path) {
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantorel-screenshots SAMPLE.bmp OUTPUT_FOLDER\n");
        return 64;
    }
    const QString sample = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    // A program folder of its own, so the window shows a first start.
    QTemporaryDir folder;
    const std::unique_ptr<DialogProvider> dialogs = MakeDesktopDialogs();
    FormEnvironment environment = ProgramEnvironment(*dialogs);
    environment.executableFolder = folder.path();
    environment.settingsPath = folder.path() + "/Data.ini";
    TDepthCutForm form(environment);
    form.show();
    form.Edit1->setText(sample);
    form.Edit5->setText("125");
    form.Edit6->setText("10");
    form.Edit7->setText("1.5");
    form.Edit9->setText("12");
    form.PreviewButtonClick();
    PreviewWindow& preview = *form.Preview;
    preview.resize(900, 560);
    preview.move(form.x() + form.width() + 20, form.y());
    if (!QTest::qWaitForWindowExposed(&preview)) return 1;

    preview.ToolEdit->setText("ball:2");
    preview.StepoverEdit->setText("1");
    if (!Settled(preview, "Toolpath for")) return 1;
    bool saved = Save(form, out.filePath("window-3d-form.png"));
    saved = Save(preview, out.filePath("window-3d-view.png")) && saved;

    preview.SimulateCheck->setChecked(true);
    if (!Settled(preview, "Simulated:")) return 1;
    saved = Save(preview, out.filePath("window-3d-deviation.png")) && saved;
    form.close();
    return saved ? 0 : 1;
}
