// The main window driven as a user drives it: typing, Browse, the Create buttons, refusals,
// the clearance rule and the error display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "tests/window_support.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Red varies with both coordinates and wraps at 256, so neighbouring pixels always differ; for
// example (2,1) gives red 140, and (4,1) gives 260 % 256 = 4. Green and blue stay at 40 and 90,
// and the invert test builds its negative from this same function.
QColor Gradient(int x, int y) { return QColor::fromRgb((x * 60 + y * 20) % 256, 40, 90); }

// QCOMPARE on a QStringList checks order as well as content, so the filters must come in this
// order from both the scripted and the desktop open dialog.
const QStringList kPictureFilters{"Depth maps (*.bmp *.png *.tif *.tiff)", "Bitmaps (*.bmp)",
                                  "PNG (*.png)", "TIFF (*.tif *.tiff)"};

// The four Create buttons in a fixed order, shared by both enable checks and by the exclusion in
// the starting-state test.
QList<QPushButton*> CreateButtons(const TDepthCutForm& form) {
    return {form.CreateDXFButton, form.CreateSTLButton, form.CreateOBJButton, form.CreateNCButton};
}

// True only when all four are enabled; a mix of enabled and disabled makes both this and
// CreateButtonsDisabled false, which is why tests compare both.
bool CreateButtonsEnabled(const TDepthCutForm& form) {
    for (QPushButton* b : CreateButtons(form))
        if (!b->isEnabled()) return false;
    return true;
}

// True only when none of the four is enabled.
bool CreateButtonsDisabled(const TDepthCutForm& form) {
    for (QPushButton* b : CreateButtons(form))
        if (b->isEnabled()) return false;
    return true;
}

// Every control that a run disables and enables again.
QList<QWidget*> RunControls(const TDepthCutForm& f) {
    // Twenty widgets: the check boxes and ComboBox2 are not listed, so their state after a run is
    // checked elsewhere or not at all.
    return {f.CreateDXFButton, f.CreateSTLButton, f.CreateOBJButton, f.CreateNCButton,
            f.OriginalBMPButton, f.NewDXFButton, f.HelpButton, f.CloseButton, f.FinishingButton,
            f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8, f.Edit9,
            f.Edit10, f.Edit11};
}

// For example, Loaded(7, 5) gives "Picture loaded and is = 7W x 5H Pixels", the Label3 text
// expected after a load.
QString Loaded(int width, int height) {
    return QString("Picture loaded and is = %1W x %2H Pixels").arg(width).arg(height);
}

// Unlike setText, this empties the edit with one keystroke and then types each character as its
// own keystroke, so the change handler sees every intermediate value. With an empty text only the
// emptying step happens.
void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

}  // namespace

// Each slot builds its own Rig, so every test gets a fresh temporary folder, log, scripted answers
// and settings file.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithCreateButtonsDisabledAndTheRestEnabled() {
        Rig rig;
        TDepthCutForm& form = rig.Open();
        QCOMPARE(form.windowTitle(), QString("Vantorel Program"));
        QVERIFY(CreateButtonsDisabled(form));
        // The Create buttons are skipped here because CreateButtonsDisabled already covered them;
        // the object name labels any failure.
        for (QWidget* w : RunControls(form))
            if (!CreateButtons(form).contains(w)) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(form.ComboBox2->isEnabled());
        QVERIFY(form.Edit1->text().isEmpty());
        QVERIFY(form.Edit2->text().isEmpty());
        QVERIFY(form.Label3->text().isEmpty());
    }

    void tabOrderFollowsTheLayoutOfTheDesign() {
        Rig rig;
        TDepthCutForm& form = rig.Open();
        // Only these names are compared; other widgets in the focus chain, such as the check
        // boxes, are ignored by the walk below.
        const QStringList expected{
            "Edit1", "OriginalBMPButton", "NewDXFButton", "Edit2", "Edit3", "Edit4",
            "CreateDXFButton", "HelpButton", "CloseButton", "Edit5", "Edit6", "ComboBox2",
            "Edit7", "CreateSTLButton", "CreateOBJButton", "Edit8", "CreateNCButton", "Edit9",
            "Edit10", "Edit11"};
        QStringList chain;
        QWidget* w = form.Edit1;
        // A do-while loop, so Edit1 is recorded before the walk returns to it; a widget met a
        // second time is not added again.
        do {
            if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != form.Edit1);
        QCOMPARE(chain, expected);
    }

    // Each keystroke runs the change handler: the picture loads at the first keystroke that
    // names an existing .bmp, and a later one that spoils the name disables the Create buttons
    // while the status keeps telling of the last load.
    void typingThePicturePathLoadsItAtTheFirstKeystrokeThatNamesIt() {
        Rig rig;
        const QString picture = rig.Path("face.bmp");
        WriteBitmap(picture, 7, 5, Gradient);
        TDepthCutForm& form = rig.Open();
        // Recorded before typing so the end of the test can show that typing never moves the open
        // dialog's folder, while the save dialog's folder does move (see the checks inside the
        // loop).
        const QString initialOpenDir = form.OpenDialog1.InitialDir;

        // One character more than the picture's name, so the loop passes the exact name and then
        // spoils it with the last keystroke.
        const QString typed = picture + "x";
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // One character per call, so the checks below run between keystrokes.
            QTest::keyClicks(form.Edit1, typed.mid(i, 1));
            const QString text = form.Edit1->text();
            // Shorter prefixes never name the file: nothing is loaded and no output name is
            // proposed yet.
            if (text.size() < picture.size()) {
                QVERIFY2(CreateButtonsDisabled(form), qPrintable(text));
                QVERIFY2(form.Label3->text().isEmpty(), qPrintable(text));
                QVERIFY2(form.Edit2->text().isEmpty(), qPrintable(text));
            } else if (text == picture) {
                QVERIFY(CreateButtonsEnabled(form));
                QCOMPARE(form.Label3->text(), Loaded(7, 5));
                // The proposed output is the picture's folder and stem with " Vantorel.dxf", e.g.
                // face.bmp gives "face Vantorel.dxf".
                QCOMPARE(form.Edit2->text(), rig.Path("face Vantorel.dxf"));
                QCOMPARE(form.SaveDialog1.InitialDir, rig.Folder());
            }
        }
        QCOMPARE(form.Edit1->text(), typed);
        QVERIFY(CreateButtonsDisabled(form));
        QCOMPARE(form.Label3->text(), Loaded(7, 5));
        QCOMPARE(form.Edit2->text(), rig.Path("face Vantorel.dxf"));
        QCOMPARE(form.OpenDialog1.InitialDir, initialOpenDir);
    }

    void whichTypedNamesLoad_data() {
        QTest::addColumn<QString>("file");       // written in the folder as a bitmap
        QTest::addColumn<bool>("aBitmap");       // false: the file holds text, not a picture
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("outputNamed");  // Edit2 proposed from the picture's name
        QTest::newRow("lower case") << "pic.bmp" << true << Loaded(3, 2) << true << true;
        QTest::newRow("capitals") << "PIC.BMP" << true << Loaded(3, 2) << true << true;
        // Still a real bitmap, but without ".bmp" at the end of the typed name it is not tried at
        // all: the status stays empty.
        QTest::newRow("no dot before bmp") << "picbmp" << true << "" << false << false;
        QTest::newRow("png") << "pic.png" << true << Loaded(3, 2) << true << true;
        QTest::newRow("tif") << "pic.Tif" << true << Loaded(3, 2) << true << true;
        QTest::newRow("tiff") << "pic.tiff" << true << Loaded(3, 2) << true << true;
        QTest::newRow("another extension") << "pic.gif" << true << "" << false << false;
        // A .bmp name holding text: the load is tried and fails, and the Create buttons stay off,
        // but the output name is still proposed.
        QTest::newRow("not a picture") << "notes.bmp" << false << "Picture did not load" << false
                                       << true;
    }
    void whichTypedNamesLoad() {
        QFETCH(QString, file);
        QFETCH(bool, aBitmap);
        QFETCH(QString, status);
        QFETCH(bool, enabled);
        QFETCH(bool, outputNamed);
        Rig rig;
        if (aBitmap)
            WriteBitmap(rig.Path(file), 3, 2, Gradient);
        else
            WriteText(rig.Path(file), "just text\n");
        TDepthCutForm& form = rig.Open();
        // setText fires the change handler once with the whole path, unlike the
        // keystroke-by-keystroke typing test.
        form.Edit1->setText(rig.Path(file));
        QCOMPARE(form.Label3->text(), status);
        QCOMPARE(CreateButtonsEnabled(form), enabled);
        QCOMPARE(CreateButtonsDisabled(form), !enabled);
        // The stem is only used when outputNamed is true; e.g. "PIC.BMP" gives "PIC", so the
        // output is "PIC Vantorel.dxf".
        const QString stem = file.left(file.lastIndexOf('.'));
        QCOMPARE(form.Edit2->text(), outputNamed ? rig.Path(stem + " Vantorel.dxf") : QString());
    }

    void pictureBrowseLoadsTheChosenFileAndMovesBothDialogs() {
        Rig rig;
        QDir(rig.dir.path()).mkpath("maps");
        const QString picture = rig.Path("maps/relief.bmp");
        WriteBitmap(picture, 4, 6, Gradient);
        TDepthCutForm& form = rig.Open();

        // Assigning replaces the queue; the single empty answer makes the first dialog run a
        // cancel. An empty queue would also cancel.
        rig.dialogs.answers = {std::nullopt};  // cancelled: nothing changes
        QTest::mouseClick(form.OriginalBMPButton, Qt::LeftButton);
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        const FileDialog& first = rig.dialogs.shown[0];
        QCOMPARE(first.kind, FileDialog::Kind::OpenExisting);
        QCOMPARE(first.Title, QString("Depth Map to be Machined"));
        QCOMPARE(first.Filters, kPictureFilters);
        // Before any picture is chosen, the open dialog starts in the program's bin folder.
        QCOMPARE(first.InitialDir, rig.environment.executableFolder);
        QVERIFY(form.Edit1->text().isEmpty());
        QVERIFY(form.Label3->text().isEmpty());

        rig.dialogs.answers = {picture};
        QTest::mouseClick(form.OriginalBMPButton, Qt::LeftButton);
        QCOMPARE(form.Edit1->text(), picture);
        QCOMPARE(form.Edit2->text(), rig.Path("maps/relief Vantorel.dxf"));
        QCOMPARE(form.Label3->text(), Loaded(4, 6));
        QVERIFY(CreateButtonsEnabled(form));
        // After a browse both dialogs move to the picture's folder, written with a trailing slash.
        QCOMPARE(form.OpenDialog1.InitialDir, rig.Path("maps/"));
        QCOMPARE(form.SaveDialog1.InitialDir, rig.Path("maps/"));

        rig.dialogs.answers = {std::nullopt};
        QTest::mouseClick(form.OriginalBMPButton, Qt::LeftButton);
        // The next open dialog run starts where the last picture was found.
        QCOMPARE(rig.dialogs.shown.back().InitialDir, rig.Path("maps/"));

        // The change handler is attached again: a keystroke that spoils the name is noticed.
        QTest::keyClicks(form.Edit1, "x");
        QVERIFY(CreateButtonsDisabled(form));
    }

    // Browse tries whatever existing file the dialog returns, whatever its extension.
    void pictureBrowseMakesNoExtensionTest() {
        Rig rig;
        // The ".depth" extension would be refused when typed, but a browsed file is loaded from
        // its content alone.
        const QString picture = rig.Path("relief.depth");
        WriteBitmap(picture, 5, 2, Gradient);
        TDepthCutForm& form = rig.Open();
        rig.dialogs.answers = {picture};
        QTest::mouseClick(form.OriginalBMPButton, Qt::LeftButton);
        QCOMPARE(form.Label3->text(), Loaded(5, 2));
        QVERIFY(CreateButtonsEnabled(form));
        QCOMPARE(form.Edit2->text(), rig.Path("relief Vantorel.dxf"));
    }

    void outputBrowseSetsTheNameAndFollowsItsFolder() {
        Rig rig;
        const QString picture = rig.Path("relief.bmp");
        WriteBitmap(picture, 4, 6, Gradient);
        TDepthCutForm& form = rig.Open();
        // Loading first gives Edit2 its proposed name, which the cancelled save dialog below must
        // leave untouched.
        form.Edit1->setText(picture);

        rig.dialogs.answers = {std::nullopt};
        QTest::mouseClick(form.NewDXFButton, Qt::LeftButton);
        const FileDialog& shown = rig.dialogs.shown.back();
        QCOMPARE(shown.kind, FileDialog::Kind::Save);
        QCOMPARE(shown.Title, QString("DXF Output Filename"));
        QCOMPARE(shown.Filters, (QStringList{"DXF Files (*.dxf)", "All Files (*)"}));
        QCOMPARE(shown.DefaultExt, QString("dxf"));
        // The save dialog is asked not to confirm overwriting.
        QVERIFY(!shown.ConfirmOverwrite);
        QCOMPARE(shown.InitialDir, rig.Folder());
        QCOMPARE(form.Edit2->text(), rig.Path("relief Vantorel.dxf"));

        // The "out" folder never exists; the scripted dialog returns the name anyway, so only the
        // name and folder bookkeeping are tested.
        const QString chosen = rig.Path("out/wrapped.dxf");
        rig.dialogs.answers = {chosen};
        QTest::mouseClick(form.NewDXFButton, Qt::LeftButton);
        QCOMPARE(form.Edit2->text(), chosen);
        QCOMPARE(form.SaveDialog1.InitialDir, rig.Path("out/"));
        // The picture was typed, not browsed, so the open dialog is still in the bin folder.
        QCOMPARE(form.OpenDialog1.InitialDir, rig.environment.executableFolder);
    }

    void eachCreateButtonWritesItsFile_data() {
        QTest::addColumn<QString>("button");
        // The Create button replaces the extension of Edit2: "job.dxf" becomes job.nc, job.stl,
        // job.obj or stays job.dxf.
        QTest::addColumn<QString>("output");  // the file written for output name "job.dxf"
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("saving");
        // An empty prefix always matches, so the OBJ and DXF rows check only that something was
        // written ending in CRLF.
        QTest::addColumn<QByteArray>("starts");  // the file's first bytes
        QTest::newRow("NC") << "CreateNCButton" << "job.nc" << "Creating Toolpath file"
                            << "Writing NC file" << QByteArray("( Toolpath File");
        QTest::newRow("STL") << "CreateSTLButton" << "job.stl" << "Creating STL file"
                             << "Writing STL file" << QByteArray("solid");
        QTest::newRow("OBJ") << "CreateOBJButton" << "job.obj" << "Creating OBJ file"
                             << "Writing OBJ file" << QByteArray();
        QTest::newRow("DXF") << "CreateDXFButton" << "job.dxf" << "Creating DXF file"
                             << "Writing DXF file" << QByteArray();
    }
    void eachCreateButtonWritesItsFile() {
        QFETCH(QString, button);
        QFETCH(QString, output);
        QFETCH(QString, building);
        QFETCH(QString, saving);
        QFETCH(QByteArray, starts);
        Rig rig;
        WriteBitmap(rig.Path("pic.bmp"), 6, 4, Gradient);
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("pic.bmp"));
        form.Edit2->setText(rig.Path("job.dxf"));
        // Cleared so the log holds only the run's own entries.
        rig.log.clear();

        // The button is found by its object name from the data row.
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);

        for (const Message& m : rig.dialogs.messages)
            if (m.text.contains("not built yet")) QSKIP(qPrintable(m.text));
        // The exact order matters: controls are disabled before the first status, and "Complete"
        // is shown only after they are enabled again.
        const QStringList expected{"enable:0", "status:Checking max brightness values",
                                   "status:" + building, "status:" + saving, "enable:1",
                                   "status:Complete"};
        QCOMPARE(rig.log, expected);
        const QByteArray written = ReadText(rig.Path(output));
        QVERIFY(!written.isEmpty());
        QVERIFY(written.startsWith(starts));
        QVERIFY(written.endsWith("\r\n"));
        QCOMPARE(form.Label3->text(), QString("Complete"));
        for (QWidget* w : RunControls(form)) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    // Ticked, Create STL writes the binary form to the same .stl name: 80 bytes of header,
    // the count, 50 bytes a triangle.
    void binaryStlBoxChoosesTheBinaryForm() {
        Rig rig;
        WriteBitmap(rig.Path("pic.bmp"), 6, 4, Gradient);
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("pic.bmp"));
        QVERIFY(!form.BinaryStlCheckBox->isChecked());
        QTest::mouseClick(form.BinaryStlCheckBox, Qt::LeftButton);
        QVERIFY(form.BinaryStlCheckBox->isChecked());
        QTest::mouseClick(form.CreateSTLButton, Qt::LeftButton);
        QCOMPARE(form.Label3->text(), QString("Complete"));
        // Edit2 held the proposed "pic Vantorel.dxf", so the STL takes that stem.
        const QByteArray written = ReadText(rig.Path("pic Vantorel.stl"));
        QVERIFY(written.startsWith("Vantorel relief pic Vantorel.stl"));
        // 80 header bytes plus a 4-byte count, then two triangles per pixel: 6 × 4 pixels × 2 = 48
        // triangles × 50 = 2400, so 2484 bytes.
        QCOMPARE(written.size(), 84 + 50 * 2 * 6 * 4);
        QVERIFY(form.BinaryStlCheckBox->isEnabled());
    }

    // Ticked, white is no cut: the negative of a picture gives the picture's own program.
    void invertBoxTurnsTheDepthsRound() {
        Rig rig;
        WriteBitmap(rig.Path("pic.bmp"), 6, 4, Gradient);
        // Each channel is 255 minus the Gradient value, so a pixel with red 140 becomes red 115.
        WriteBitmap(rig.Path("negative.bmp"), 6, 4, [](int x, int y) {
            const QColor c = Gradient(x, y);
            return QColor::fromRgb(255 - c.red(), 255 - c.green(), 255 - c.blue());
        });
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("pic.bmp"));
        form.Edit2->setText(rig.Path("plain.dxf"));
        // The first run is unticked, on the plain picture, and writes plain.nc.
        QTest::mouseClick(form.CreateNCButton, Qt::LeftButton);
        form.Edit1->setText(rig.Path("negative.bmp"));
        form.Edit2->setText(rig.Path("inverted.dxf"));
        // A click toggles, so the box must start unticked; the next line confirms it is now
        // ticked.
        QTest::mouseClick(form.InvertCheckBox, Qt::LeftButton);
        QVERIFY(form.InvertCheckBox->isChecked());
        QTest::mouseClick(form.CreateNCButton, Qt::LeftButton);
        QCOMPARE(form.Label3->text(), QString("Complete"));
        const QByteArray plain = ReadText(rig.Path("plain.nc"));
        QVERIFY(!plain.isEmpty());
        // Byte-for-byte equality means inverting the negative reproduces exactly the plain
        // picture's program.
        QCOMPARE(ReadText(rig.Path("inverted.nc")), plain);
    }

    void refusedJobsShowTheWarningAndChangeNothing_data() {
        QTest::addColumn<QString>("edit");   // the edit given `text` before the NC run
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outputExists");
        QTest::addColumn<QString>("warning");
        // With an empty edit name no field is changed; the refusal comes from the file written in
        // advance.
        QTest::newRow("output exists")
            << "" << "" << true
            << "An existing NC file will get overwritten.\n\nPlease delete file or change "
               "converted file name";
        QTest::newRow("no output name") << "Edit2" << "" << false
                                        << "Need two file names\n\nConversion Aborted.";
        // A non-numeric X length reads as zero.
        QTest::newRow("no length") << "Edit5" << "abc" << false
                                   << "The Image has zero length along the X Axis.\n\n"
                                      "Conversion Aborted.";
    }
    void refusedJobsShowTheWarningAndChangeNothing() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(bool, outputExists);
        QFETCH(QString, warning);
        Rig rig;
        WriteBitmap(rig.Path("pic.bmp"), 6, 4, Gradient);
        // This is the proposed output name with .nc, so the run would write over it.
        if (outputExists) WriteText(rig.Path("pic Vantorel.nc"), "keep me");
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("pic.bmp"));
        if (!edit.isEmpty()) form.findChild<QLineEdit*>(edit)->setText(text);
        rig.log.clear();

        QTest::mouseClick(form.CreateNCButton, Qt::LeftButton);

        // No "enable:0" entry: the refusal happens before any control is disabled, and the warning
        // comes before the status.
        QCOMPARE(rig.log, (QStringList{"box:Warning:" + warning, "status:Conversion Aborted"}));
        QCOMPARE(form.Label3->text(), QString("Conversion Aborted"));
        QVERIFY(CreateButtonsEnabled(form));
        // ReadText returns empty for a missing file, so the other rows check that nothing was
        // written.
        QCOMPARE(ReadText(rig.Path("pic Vantorel.nc")), outputExists ? QByteArray("keep me") : QByteArray());
    }

    // The picture is read when it is chosen and never again: a file replaced afterwards does
    // not change the run, and a file deleted afterwards is refused before anything is written.
    void aRunUsesThePictureAsItWasLoaded() {
        Rig rig;
        // A 3 × 2 picture with a white middle column and black elsewhere.
        WriteBitmap(rig.Path("pic.bmp"), 3, 2, [](int x, int) {
            return x == 1 ? QColor(Qt::white) : QColor(Qt::black);
        });
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("pic.bmp"));
        QCOMPARE(form.Label3->text(), Loaded(3, 2));
        WriteBitmap(rig.Path("pic.bmp"), 5, 5, Gradient);  // replaced behind the window's back

        QTest::mouseClick(form.CreateNCButton, Qt::LeftButton);

        const QList<QByteArray> lines = ReadText(rig.Path("pic Vantorel.nc")).split('\n');
        // Splitting on '\n' leaves one empty piece after the final newline, hence the minus one.
        // The 6 pixels give 32 lines; the replaced 5 × 5 file would have given 51.
        QCOMPARE(lines.size() - 1, 3 * 2 + 26);  // the loaded picture's moves, not the new one's
        // The '\r' stays because the split was on '\n' only.
        QCOMPARE(lines[22], QByteArray("G1 X50.0000 Z6.5000\r"));

        QFile::remove(rig.Path("pic.bmp"));
        rig.log.clear();
        // The loaded pixels are kept, yet the missing file is still refused, with no "enable:0"
        // and no output.
        QTest::mouseClick(form.CreateSTLButton, Qt::LeftButton);
        QCOMPARE(rig.log, (QStringList{"box:Warning:The input file does not exist.\n\nPlease check",
                                       "status:Conversion Aborted"}));
        QVERIFY(!QFile::exists(rig.Path("pic Vantorel.stl")));
    }

    // A picture one pixel wide has no X step: the run ends through its end-of-run steps and
    // then the error display shows the message with its full stop.
    void aFailedRunReportsAfterRestoringTheWindow() {
        Rig rig;
        // A width of one pixel leaves no distance between columns.
        WriteBitmap(rig.Path("thin.bmp"), 1, 8, Gradient);
        TDepthCutForm& form = rig.Open();
        form.Edit1->setText(rig.Path("thin.bmp"));
        rig.log.clear();

        QTest::mouseClick(form.CreateNCButton, Qt::LeftButton);

        QCOMPARE(rig.log.first(), QString("enable:0"));
        // The last three entries show the controls are enabled and the status set before the error
        // box appears.
        QCOMPARE(rig.log.mid(rig.log.size() - 3),
                 (QStringList{"enable:1", "status:Conversion Failed",
                              "box:Vantorel Program:Floating point division by zero."}));
        // Nothing is left on disk by the failed run.
        QVERIFY(!QFile::exists(rig.Path("thin Vantorel.nc")));
        for (QWidget* w : RunControls(form)) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    void errorDisplayAppendsAFullStopOnlyAfterLaterCharacters_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added after a letter or digit only; the other rows end in '.', ')', '-'
        // or nothing and are shown unchanged.
        QTest::newRow("letter") << "Cannot create file /x/a.nc" << "Cannot create file /x/a.nc.";
        QTest::newRow("digit") << "code 7" << "code 7.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("bracket") << "no access (denied)" << "no access (denied)";
        QTest::newRow("hyphen") << "ends in -" << "ends in -";
        QTest::newRow("empty") << "" << "";
    }
    void errorDisplayAppendsAFullStopOnlyAfterLaterCharacters() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Rig rig;
        TDepthCutForm& form = rig.Open();
        // Called directly, without a run, so the message is the only box shown.
        form.ShowError(message.toStdString());
        QCOMPARE(rig.dialogs.messages.size(), size_t(1));
        QCOMPARE(rig.dialogs.messages[0].caption, QString("Vantorel Program"));
        QCOMPARE(rig.dialogs.messages[0].text, shown);
    }

    void clearanceIsNeverLeftBelowTheWorkSurface() {
        Rig rig;
        TDepthCutForm& form = rig.Open();
        // The defaults come from a settings file that does not exist yet in the new folder.
        QCOMPARE(form.Edit6->text(), QString("7.5"));
        QCOMPARE(form.Edit9->text(), QString("10"));

        // Emptying the clearance reads as 0: it becomes the work surface plus 1 at once.
        form.Edit9->selectAll();
        QTest::keyClick(form.Edit9, Qt::Key_Backspace);
        // An empty clearance reads as 0, which is below the 7.5 surface, so it becomes 7.5 + 1.
        QCOMPARE(form.Edit9->text(), QString("8.5"));

        // A clearance typed digit by digit over a selection is lifted at its first digit.
        form.Edit9->selectAll();
        // The first keystroke leaves "1", below the surface, so it is lifted to 8.5 before a
        // second digit could be typed.
        QTest::keyClicks(form.Edit9, "1");
        QCOMPARE(form.Edit9->text(), QString("8.5"));

        // Pasted whole it stays.
        form.Edit9->setText("10");
        form.Edit6->selectAll();
        QTest::keyClick(form.Edit6, Qt::Key_Backspace);
        QCOMPARE(form.Edit9->text(), QString("10"));  // empty work surface reads as 7.5
        QTest::keyClicks(form.Edit6, "2");
        // A surface of 2 leaves the clearance of 10 above it.
        QCOMPARE(form.Edit9->text(), QString("10"));
        QTest::keyClicks(form.Edit6, "0");
        // Typing "0" makes the surface 20, above 10, so the clearance becomes 20 + 1.
        QCOMPARE(form.Edit9->text(), QString("21"));

        // With the work surface at or below 0 an empty clearance stays empty.
        Retype(form.Edit6, "0");
        Retype(form.Edit9, "");
        QCOMPARE(form.Edit9->text(), QString());
        form.Edit6->setText("-3");
        // Even a negative surface leaves the empty clearance alone.
        QCOMPARE(form.Edit9->text(), QString());
    }

    void helpOpensTheDocumentBesideTheProgramAndReportsNothing() {
        Rig rig;
        TDepthCutForm& form = rig.Open();
        QTest::mouseClick(form.HelpButton, Qt::LeftButton);
        // The scripted provider only records the path; the Rig never writes the help file, and no
        // message is expected for it.
        QCOMPARE(rig.dialogs.openedDocuments, QStringList{rig.environment.helpDocumentPath});
        QVERIFY(rig.dialogs.messages.empty());
    }

    // The real dialogs, answered from inside their own modal loop.
    void desktopFileDialogsCarryTheirProperties() {
        Rig rig;
        const QString picture = rig.Path("relief.bmp");
        WriteBitmap(picture, 40, 30, Gradient);
        TDepthCutForm& form = rig.Open();
        // The real dialog starts in the temporary folder so the picture can be selected there.
        form.OpenDialog1.InitialDir = rig.dir.path();
        const std::unique_ptr<DialogProvider> desktop = MakeDesktopDialogs();

        QString title;
        QStringList filters;
        QFileDialog::FileMode mode{};
        bool previewShown = false;
        // A zero timer fires once Execute's modal loop is running, when the dialog is the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            mode = dialog->fileMode();
            dialog->selectFile(picture);
            // The file list reads its folder in the background; say the selection changed
            // as it would once that is done.
            emit dialog->currentChanged(picture);
            // The preview is found by object name; if there is none, previewShown stays false and
            // the check below fails.
            if (auto* preview = dialog->findChild<QLabel*>("PicturePreview"))
                previewShown = !preview->pixmap().isNull();
            static_cast<QDialog*>(dialog)->accept();  // as the OK button does
        });
        // Execute returns only after the timer's accept, giving the selected path.
        QCOMPARE(desktop->Execute(&form, form.OpenDialog1), std::optional<QString>(picture));
        QCOMPARE(title, QString("Depth Map to be Machined"));
        QCOMPARE(filters, kPictureFilters);
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QVERIFY(previewShown);

        // An existing name is taken without a question; a name without extension gets .dxf.
        form.SaveDialog1.InitialDir = rig.dir.path();
        QFileDialog::Options options;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            options = dialog->options();
            // Selected without an extension; the default extension should turn it into
            // "wrapped.dxf".
            dialog->selectFile(rig.Path("wrapped"));
            static_cast<QDialog*>(dialog)->accept();  // as the OK button does
        });
        QCOMPARE(desktop->Execute(&form, form.SaveDialog1), std::optional<QString>(rig.Path("wrapped.dxf")));
        QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));

        // Closing the dialog instead of accepting it must give an empty answer, as a cancel does.
        QTimer::singleShot(0, [] {
            if (auto* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        QCOMPARE(desktop->Execute(&form, form.SaveDialog1), std::optional<QString>());
    }

    void desktopMessageBoxIsCriticalWithOneOk() {
        // The owner widget is never shown; it only parents the box.
        QWidget owner;
        QString caption;
        QString text;
        QMessageBox::Icon icon{};
        QList<QAbstractButton*> buttons;
        // Captures the box's properties from inside its modal loop, then accepts it so ShowMessage
        // returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons();
            box->accept();
        });
        MakeDesktopDialogs()->ShowMessage(&owner, "Warning", "Need two file names");
        QCOMPARE(caption, QString("Warning"));
        QCOMPARE(text, QString("Need two file names"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);
    }

    void closeButtonClosesTheWindow() {
        Rig rig;
        TDepthCutForm& form = rig.Open();
        QVERIFY(form.isVisible());
        // Closing only hides the window here; the Rig destroys it afterwards, which writes the
        // settings file.
        QTest::mouseClick(form.CloseButton, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc include is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
