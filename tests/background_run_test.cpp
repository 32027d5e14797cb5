// Runs off the window's thread: the window answers during a run, Cancel leaves no file and
// the window as a finished run leaves it, and a closed window waits for its run to end.

#include "ui/background_run.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QtTest>
#include <functional>

#include "tests/window_support.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// The window with its status texts and enabling logged, and a hook told of each status text
// while the run waits for it to be shown.
class WatchedForm final : public TDepthCutForm {
  public:
    WatchedForm(FormEnvironment environment, QStringList& log)
        : TDepthCutForm(std::move(environment)), log_(log) {}

    std::function<void(const QString&)> onStatus;

    void SetStatus(const std::string& text) override {
        const QString status = QString::fromStdString(text);
        log_ << "status:" + status;
        TDepthCutForm::SetStatus(text);
        if (onStatus) onStatus(status);
    }
    void SetControlsEnabled(bool enabled) override {
        log_ << (enabled ? "enable:1" : "enable:0");
        TDepthCutForm::SetControlsEnabled(enabled);
    }

  private:
    QStringList& log_;
};

QList<QWidget*> RunControls(const TDepthCutForm& f) {
    return {f.CreateDXFButton,
            f.CreateSTLButton,
            f.CreateOBJButton,
            f.CreateNCButton,
            f.OriginalBMPButton,
            f.NewDXFButton,
            f.HelpButton,
            f.CloseButton,
            f.Edit1,
            f.Edit2,
            f.Edit3,
            f.Edit4,
            f.Edit5,
            f.Edit6,
            f.Edit7,
            f.Edit8,
            f.Edit9,
            f.Edit10,
            f.Edit11};
}

// A picture big enough that each output takes many pieces.
void WriteBigPicture(const QString& path) {
    WriteBitmap(path, 700, 500, [](int x, int y) { return QColor::fromRgb(x % 256, y % 256, 30); });
}

}  // namespace

class BackgroundRunTest : public QObject {
    Q_OBJECT

  private slots:
    // Cancel pressed while the file is being built: the run ends through its end-of-run
    // steps with its own status text, no box, every control enabled again and no file, not
    // even the temporary one.
    void cancelLeavesNoFileAndEnablesTheControlsAgain_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("building");
        QTest::newRow("STL") << "CreateSTLButton"
                             << "Creating STL file";
        QTest::newRow("NC") << "CreateNCButton"
                            << "Creating Toolpath file";
        QTest::newRow("DXF") << "CreateDXFButton"
                             << "Creating DXF file";
    }
    void cancelLeavesNoFileAndEnablesTheControlsAgain() {
        QFETCH(QString, button);
        QFETCH(QString, building);
        Rig rig;
        WriteBigPicture(rig.Path("big.bmp"));
        WatchedForm form(rig.environment, rig.log);
        form.show();
        form.Edit1->setText(rig.Path("big.bmp"));
        rig.log.clear();

        bool answeredDuringTheRun = false;
        form.onStatus = [&](const QString& status) {
            if (status != building) return;
            // The window is live: the Cancel button takes a real click while the run holds
            // every other control disabled.
            answeredDuringTheRun = form.Runner->CancelButton->isEnabled() &&
                                   !form.CreateSTLButton->isEnabled() && !form.Edit7->isEnabled();
            QTest::mouseClick(form.Runner->CancelButton, Qt::LeftButton);
        };
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);

        QVERIFY(answeredDuringTheRun);
        QCOMPARE(rig.log,
                 (QStringList{"enable:0", "status:Checking max brightness values",
                              "status:" + building, "enable:1", "status:Conversion Cancelled"}));
        QVERIFY(rig.dialogs.messages.empty());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"big.bmp"});
        for (QWidget* w : RunControls(form)) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!form.Runner->CancelButton->isEnabled());

        // The next run is not cancelled: it writes its file whole.
        form.onStatus = nullptr;
        rig.log.clear();
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(rig.log.last(), QString("status:Complete"));
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // While a run waits on the window, the window's events are handled: timers fire, and
    // once the file is built the progress bar shows it whole; at the end it is back at rest.
    void theWindowAnswersAndShowsProgressDuringARun() {
        Rig rig;
        WriteBigPicture(rig.Path("big.bmp"));
        WatchedForm form(rig.environment, rig.log);
        form.show();
        form.Edit1->setText(rig.Path("big.bmp"));
        rig.log.clear();

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        int progressWhenBuilt = -1;
        form.onStatus = [&](const QString& status) {
            // A click that reaches a Create handler during a run starts nothing.
            if (status == "Checking max brightness values") form.CreateNCButtonClick();
            if (status != "Writing OBJ file") return;
            timer.start(1);
            QTest::qWait(150);
            progressWhenBuilt = form.Runner->ProgressBar->value();
        };
        QTest::mouseClick(form.CreateOBJButton, Qt::LeftButton);
        timer.stop();
        QCOMPARE(rig.log, (QStringList{"enable:0", "status:Checking max brightness values",
                                       "status:Creating OBJ file", "status:Writing OBJ file",
                                       "enable:1", "status:Complete"}));
        QVERIFY(!QFile::exists(rig.Path("big Vantorel.nc")));
        QVERIFY(ticks > 0);
        QCOMPARE(progressWhenBuilt, form.Runner->ProgressBar->maximum());
        QCOMPARE(form.Runner->ProgressBar->value(), 0);
    }

    // Closing the window during a run cancels it; the window closes once the run has ended.
    void closingDuringARunCancelsItAndClosesAfterwards() {
        Rig rig;
        WriteBigPicture(rig.Path("big.bmp"));
        WatchedForm form(rig.environment, rig.log);
        form.show();
        form.Edit1->setText(rig.Path("big.bmp"));
        form.onStatus = [&](const QString& status) {
            if (status == "Creating STL file") form.close();
        };
        QTest::mouseClick(form.CreateSTLButton, Qt::LeftButton);
        QCOMPARE(rig.log.last(), QString("status:Conversion Cancelled"));
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"big.bmp"});
    }
};

QTEST_MAIN(BackgroundRunTest)
#include "background_run_test.moc"
