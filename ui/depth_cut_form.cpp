/*
 * The main window that turns a depth-map picture or a 3D model into DXF, STL, OBJ or NC output. It
 * lays out its controls at fixed pixel positions, fills its fields, rotary axis, finishing and
 * machine settings from the settings file when created, and writes them back when destroyed. A
 * picture path, whether typed or chosen, fills the output name and loads the picture, which
 * enables the Create buttons; a model that loads and is placed enables only Create NC. Each Create
 * button hands its run to the BackgroundRunner, which reads fields through this window as its
 * RunHost and reports back through it. Every handler runs inside Guarded, so an exception becomes
 * an error box.
 */
#include "ui/depth_cut_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "core/clearance_rule.h"
#include "core/file_names.h"
#include "core/number_text.h"
#include "io/model_file.h"
#include "io/picture_file.h"
#include "io/settings_file.h"
#include "ui/app_paths.h"
#include "ui/background_run.h"
#include "ui/machine_dialog.h"
#include "ui/preview_window.h"
#include "writers/formats.h"
#include "writers/writer_job.h"

namespace vantorel {

// Set by the constructor and cleared by the destructor only while it still points at that window,
// so a later form replaces it and the earlier one's destruction leaves it alone.
TDepthCutForm* DepthCutForm = nullptr;

namespace {

// The window is laid out in pixels at 96 dots per inch; the outer size 564 x 521 leaves this
// client area inside a 4-pixel frame and a 23-pixel title bar.
constexpr int kClientWidth = 556;
// The bottom of the original controls; the window is resized to this plus kStripHeight, 494 + 32 =
// 526 pixels high.
constexpr int kClientHeight = 494;
// The strip the window grows by, below the original controls, for what was added since.
constexpr int kStripTop = kClientHeight;
// Holds 3D View, Model..., the progress bar and Cancel, each placed 3 or 6 pixels below kStripTop.
constexpr int kStripHeight = 32;

// Both conversions go through UTF-8. ToQ reads exactly size() bytes, so a string_view need not end
// in a null.
std::string ToStd(const QString& text) { return text.toStdString(); }
QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The depth maps the window opens, by their extension (the loader goes by the content).
constexpr const char* kPictureFilter = "Depth maps (*.bmp *.png *.tif *.tiff)";

// Compares exactly, dot included, so the caller must lower-case first: ".TIF" only matches after
// LowerCase, and ".jpg" is refused.
bool IsPictureExtension(const std::string& lowerCaseExtension) {
    for (const char* extension : {".bmp", ".png", ".tif", ".tiff"})
        if (lowerCaseExtension == extension) return true;
    return false;
}

// A function-local static 0 by 0 table, built on first use, so LoadedPicture can hand out a
// reference even when no picture is loaded.
const ColourTable& EmptyPicture() {
    static const ColourTable empty(0, 0);
    return empty;
}

}  // namespace

// The dialog provider is kept as a pointer, so it must outlive the form built from this
// environment.
FormEnvironment ProgramEnvironment(DialogProvider& dialogs) {
    FormEnvironment environment;
    environment.executableFolder = ExecutableFolder();
    environment.settingsPath = SettingsPathFor(environment.executableFolder);
    environment.helpDocumentPath = HelpDocumentPathFor(environment.executableFolder);
    environment.dialogs = &dialogs;
    return environment;
}

// Order matters here: the Create buttons must exist before SetCreateButtonsEnabled, the dialogs
// must be set up before FormCreate fills InitialDir, and centring comes last, once the size is
// final.
TDepthCutForm::TDepthCutForm(FormEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    DepthCutForm = this;
    setObjectName("DepthCutForm");
    setWindowTitle(kApplicationTitle);
    // The layout was drawn for an 8-point MS Sans Serif. The nearest faces a Linux desktop has
    // are wider, so half a point less keeps every label within its room.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arimo",
                                                 "DejaVu Sans Condensed", "DejaVu Sans"});
    // Together with the substitutions above, a face missing on the system falls back to the first
    // listed face that is present.
    QFont font("MS Sans Serif");
    font.setPointSizeF(7.5);
    setFont(font);
    // 556 by 526: the original client area plus the added strip.
    resize(kClientWidth, kClientHeight + kStripHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    CreateControls();
    PreviewButton = new QPushButton("3D View", this);
    PreviewButton->setObjectName("PreviewButton");
    PreviewButton->setGeometry(8, kStripTop + 3, 100, 25);
    PreviewButton->setAutoDefault(false);
    connect(PreviewButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { PreviewButtonClick(); }); });
    ModelButton = new QPushButton("Model...", this);
    ModelButton->setObjectName("ModelButton");
    ModelButton->setGeometry(112, kStripTop + 3, 75, 25);
    ModelButton->setAutoDefault(false);
    ModelButton->setToolTip("Carve a 3D model (STL, OBJ, PLY, OFF, 3MF) instead of the picture");
    connect(ModelButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { ModelButtonClick(); }); });
    // The form is passed twice: as the widget that carries the bar and Cancel button, and as the
    // RunHost the run reads from and reports to. The runner is parented to the form and filters
    // its close events.
    Runner = new BackgroundRunner(*this, *this, QRect(195, kStripTop + 6, 261, 20),
                                  QRect(464, kStripTop + 3, 75, 25));
    // Nothing is loaded yet. FormCreate may enable the buttons again through Edit1Change.
    SetCreateButtonsEnabled(false);

    OpenDialog1.kind = FileDialog::Kind::OpenExisting;
    OpenDialog1.Title = "Depth Map to be Machined";
    OpenDialog1.Filters =
        QStringList{kPictureFilter, "Bitmaps (*.bmp)", "PNG (*.png)", "TIFF (*.tif *.tiff)"};
    OpenDialog1.DefaultExt = "bmp";
    OpenDialog1.PicturePreview = true;
    ModelDialog.kind = FileDialog::Kind::OpenExisting;
    ModelDialog.Title = "3D Model to be Carved";
    ModelDialog.Filters = QStringList{"3D models (*.stl *.obj *.ply *.off *.3mf)", "STL (*.stl)",
                                      "3MF (*.3mf)", "All Files (*)"};
    ModelDialog.DefaultExt = "stl";
    SaveDialog1.kind = FileDialog::Kind::Save;
    SaveDialog1.Title = "DXF Output Filename";
    SaveDialog1.Filters = QStringList{"DXF Files (*.dxf)", "All Files (*)"};
    SaveDialog1.DefaultExt = "dxf";
    // Without this the dialog would ask a question the run's own check makes redundant.
    SaveDialog1.ConfirmOverwrite = false;  // the runs refuse to overwrite instead

    // Edit1's change handler is already connected, so a saved picture path set here loads that
    // picture at once.
    FormCreate();

    // The window's top-left is put at the area's centre less half the window's size, 278 by 263
    // pixels. Without a primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// destroyed_ keeps the settings from being written twice if FormDestroy has already run.
TDepthCutForm::~TDepthCutForm() {
    if (!destroyed_) FormDestroy();
    if (DepthCutForm == this) DepthCutForm = nullptr;
}

void TDepthCutForm::CreateControls() {
    auto label = [this](const char* name, const char* text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    // Sized a second time because the underlined font can change the label's width.
    auto heading = [&](const char* name, const char* text, int left, int top) {
        QLabel* l = label(name, text, left, top);
        QFont underlined = l->font();
        underlined.setUnderline(true);
        l->setFont(underlined);
        l->adjustSize();
    };
    // Right-aligned in a fixed width; `wrap` lets it break onto a second line.
    auto fitted = [&](const char* name, const char* text, int left, int top, int width, bool wrap) {
        QLabel* l = label(name, text, left, top);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setWordWrap(wrap);
        l->setGeometry(left, top, width, wrap ? l->heightForWidth(width) : l->sizeHint().height());
    };
    auto edit = [this](const char* name, const char* text, int left, int top, int width) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        e->setGeometry(left, top, width, 21);
        return e;
    };
    auto button = [this](const char* name, const char* text, int left, int top, int width,
                         int height) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(left, top, width, height);
        b->setAutoDefault(false);
        return b;
    };

    label("Label1", "Depth Map Picture File", 13, 8);
    label("Label2", "New DXF File (extension is changed for other file formats)", 13, 54);
    Label3 = label("Label3", "", 8, 96);
    // A single-line strip across the window, one font height plus 2 pixels, so a long status text
    // is cut off at the edge instead of moving other controls.
    Label3->setGeometry(8, 96, 529, Label3->fontMetrics().height() + 2);
    heading("Label7", "Wrapping Information", 8, 123);
    heading("Label6", "Location of Image on Wrapped Surface", 8, 148);
    fitted("Label4", "Bottom Left X (mm)", 8, 175, 97, false);
    fitted("Label5", "Angle Picture is wrapped (Degrees)", 234, 167, 90, true);
    label("Label9", "Length of Image in X Axis (mm)", 184, 204);
    heading("Label14", "Work Information", 8, 232);
    label("Label11", "Rotary Axis Name", 16, 260);
    fitted("Label10", "Z Value of nominal work surface (mm)", 20, 284, 117, true);
    fitted("Label12", "Max Depth of Cut (mm)", 342, 284, 67, true);
    label("Label8", "Feed Rate (mm/min)", 40, 324);
    label("Label13", "Clearance Height (mm)", 296, 332);
    label("Label15", "G Code Header", 16, 356);
    label("Label16", "G Code Footer", 16, 380);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 116, 529, 2);

    // Created in tab order.
    Edit1 = edit("Edit1", "", 13, 28, 444);
    OriginalBMPButton = button("OriginalBMPButton", "Browse", 469, 28, 65, 20);
    NewDXFButton = button("NewDXFButton", "Browse", 469, 73, 65, 20);
    Edit2 = edit("Edit2", "", 13, 73, 444);
    Edit3 = edit("Edit3", "0.0", 112, 171, 105);
    Edit4 = edit("Edit4", "360", 336, 171, 121);
    CreateDXFButton = button("CreateDXFButton", "Create DXF", 8, 416, 73, 25);
    HelpButton = button("HelpButton", "Help", 464, 432, 75, 25);
    CloseButton = button("CloseButton", "Close", 232, 432, 75, 25);
    Edit5 = edit("Edit5", "100", 336, 200, 121);
    Edit6 = edit("Edit6", "7.5", 152, 288, 121);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setEditable(false);
    ComboBox2->addItem("A");
    // "A" is the only entry. Index -1 leaves the box blank until FormCreate picks the saved axis.
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setGeometry(112, 256, 121, 21);
    Edit7 = edit("Edit7", "1", 416, 288, 121);
    CreateSTLButton = button("CreateSTLButton", "Create STL", 8, 448, 73, 25);
    CreateOBJButton = button("CreateOBJButton", "Create OBJ", 96, 416, 73, 25);
    Edit8 = edit("Edit8", "200", 152, 320, 121);
    CreateNCButton = button("CreateNCButton", "Create NC", 96, 448, 73, 25);
    Edit9 = edit("Edit9", "10", 416, 320, 121);
    Edit10 = edit("Edit10", "", 112, 352, 425);
    Edit11 = edit("Edit11", "", 112, 376, 425);
    // Added to the original layout in the free room between Close and Help.
    FinishingButton = button("FinishingButton", "Finishing...", 328, 432, 75, 25);
    FinishingButton->setToolTip("Tool-compensated finishing: the cutter, its passes, tolerance");

    const QList<QWidget*> tabOrder{
        Edit1, OriginalBMPButton, NewDXFButton, Edit2,           Edit3,
        Edit4, CreateDXFButton,   HelpButton,   CloseButton,     Edit5,
        Edit6, ComboBox2,         Edit7,        CreateSTLButton, CreateOBJButton,
        Edit8, CreateNCButton,    Edit9,        Edit10,          Edit11};
    // Links each control to the next in the list, 19 pairs for 20 controls.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    setTabOrder(Edit11, FinishingButton);

    // Added controls, after the original ones in the tab order.
    BinaryStlCheckBox = new QCheckBox("Binary STL", this);
    BinaryStlCheckBox->setObjectName("BinaryStlCheckBox");
    BinaryStlCheckBox->adjustSize();
    // Under Create STL, within the client area.
    BinaryStlCheckBox->move(8, std::min(476, kClientHeight - BinaryStlCheckBox->height()));
    BinaryStlCheckBox->setToolTip(
        "Create STL writes the same triangles as a binary STL, about a "
        "fifth of the size");
    InvertCheckBox = new QCheckBox("White = no cut", this);
    InvertCheckBox->setObjectName("InvertCheckBox");
    InvertCheckBox->adjustSize();
    InvertCheckBox->move(416, 258);  // above the depth of cut, which it turns round
    InvertCheckBox->setToolTip("White pixels are not cut and black ones are cut to the full depth");
    setTabOrder(Edit11, InvertCheckBox);
    setTabOrder(InvertCheckBox, BinaryStlCheckBox);

    // Beside the rotary axis' name, in the room left of the check box: the machine the NC
    // programs are written for.
    // Its label opens the machine's other options.
    MachineButton = new QPushButton("Machine...", this);
    MachineButton->setObjectName("MachineButton");
    MachineButton->setFlat(true);
    MachineButton->setAutoDefault(false);
    MachineButton->setGeometry(236, 256, 52, 21);
    MachineButton->setToolTip(
        "The machine's options: the axis the rotary turns about, mm or inch, and the Y "
        "port's length per turn for a rotary wired to grbl's Y");
    MachineBox = new QComboBox(this);
    MachineBox->setObjectName("MachineBox");
    MachineBox->setEditable(false);
    // The profiles are listed in MachineProfiles' order. FormCreate finds the saved one again by
    // its name.
    for (const MachineProfile& profile : MachineProfiles()) MachineBox->addItem(ToQ(profile.name));
    MachineBox->setGeometry(290, 256, 118, 21);
    MachineBox->setToolTip(
        "The controller the NC programs are written for; each program's "
        "header says what it must be set to");
    setTabOrder(BinaryStlCheckBox, MachineButton);
    setTabOrder(MachineButton, MachineBox);

    // Hints that say what each field is for.
    Edit3->setToolTip("X coordinate of the picture's left edge, in mm");
    Edit4->setToolTip("Angle round the rotary axis through which the picture's height is wrapped");
    Edit5->setToolTip("Length of the picture along the X axis, first to last column, in mm");
    Edit6->setToolTip("Radius of the uncut work: the Z value at which a black pixel lies");
    Edit7->setToolTip("Depth cut at the brightest pixel of the picture, in mm");
    Edit9->setToolTip("Z of the retract plane; never below the work surface");
    CreateOBJButton->setToolTip("Create Wavefront OBJ file");

    // Connected through a stored handle so the browse handlers can detach it while they set the
    // path themselves.
    AttachEdit1Change();
    // Editing either the work surface or the clearance runs the same check, which may raise the
    // clearance.
    connect(Edit6, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit6Change(); }); });
    connect(Edit9, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit6Change(); }); });
    // Wraps each member handler in Guarded, so an exception from any button ends in an error box.
    auto click = [this](QPushButton* b, void (TDepthCutForm::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    click(OriginalBMPButton, &TDepthCutForm::OriginalBMPButtonClick);
    click(NewDXFButton, &TDepthCutForm::NewDXFButtonClick);
    click(CreateDXFButton, &TDepthCutForm::CreateDXFButtonClick);
    click(CreateSTLButton, &TDepthCutForm::CreateSTLButtonClick);
    click(CreateOBJButton, &TDepthCutForm::CreateOBJButtonClick);
    click(CreateNCButton, &TDepthCutForm::CreateNCButtonClick);
    click(HelpButton, &TDepthCutForm::HelpButtonClick);
    click(CloseButton, &TDepthCutForm::CloseButtonClick);
    click(FinishingButton, &TDepthCutForm::FinishingButtonClick);
    click(MachineButton, &TDepthCutForm::MachineButtonClick);
    // Fires when FormCreate changes the selection, but not when the index stays the same, which is
    // why FormCreate also calls TakeMachine itself.
    connect(MachineBox, &QComboBox::currentTextChanged, this,
            [this] { Guarded([this] { TakeMachine(); }); });
}

// Always keeps a usable machine_: when parsing fails it falls back to a default Machine, and the
// parser's text is kept in machineProblem_.
void TDepthCutForm::TakeMachine() {
    // The list chooses the profile; Machine... its other options.
    machineTexts_.name = ToStd(MachineBox->currentText());
    std::string problem;
    const std::optional<Machine> machine = ParseMachine(machineTexts_, &problem, kMachineLabels);
    machine_ = machine.value_or(Machine{});
    machineProblem_.reset();
    if (!machine) machineProblem_ = problem;
}

// bad_alloc is caught before std::exception, which it derives from; otherwise its own message
// would never be shown.
template <typename Handler>
void TDepthCutForm::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ShowError("Out of memory");
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unexpected error");
    }
}

// Keeps the connection handle so DetachEdit1Change can cut exactly this one.
void TDepthCutForm::AttachEdit1Change() {
    edit1Change_ = connect(Edit1, &QLineEdit::textChanged, this,
                           [this] { Guarded([this] { Edit1Change(); }); });
}

void TDepthCutForm::DetachEdit1Change() { disconnect(edit1Change_); }

// ---- Settings ------------------------------------------------------------------------------

void TDepthCutForm::FormCreate() {
    Guarded([this] {
        const SettingsFile settings(ToStd(environment_.settingsPath));
        for (const FieldKey& k : kFieldKeys)
            EditFor(k.field)->setText(
                ToQ(settings.ReadString(k.section, k.key, DefaultFieldText(k.field))));
        OpenDialog1.InitialDir = ToQ(
            settings.ReadString("Vantorel", "InitialDir", ToStd(environment_.executableFolder)));
        const int axis = settings.ReadInteger("Vantorel", "RotaryAxis", 0);
        ComboBox2->setCurrentIndex(axis >= 0 && axis < ComboBox2->count() ? axis : -1);
        finishing_.Load(settings);
        machineTexts_ = settings.ReadMachine();
        const int profile = MachineBox->findText(ToQ(machineTexts_.name));
        MachineBox->setCurrentIndex(profile >= 0 ? profile : 0);
        TakeMachine();
    });
    picture_ = nullptr;  // the empty picture until one loads
}

// Sets destroyed_ first so the destructor does not repeat this. A blank axis is saved as -1, which
// FormCreate reads back as blank.
void TDepthCutForm::FormDestroy() {
    destroyed_ = true;
    Guarded([this] {
        SettingsFile settings(ToStd(environment_.settingsPath));
        for (const FieldKey& k : kFieldKeys)
            settings.WriteString(k.section, k.key, FieldText(k.field));
        settings.WriteString("Vantorel", "InitialDir", ToStd(OpenDialog1.InitialDir));
        settings.WriteInteger("Vantorel", "RotaryAxis", ComboBox2->currentIndex());
        finishing_.Save(settings);
        settings.WriteMachine(machineTexts_);
    });
    picture_.reset();
}

// ---- Picture and output name ---------------------------------------------------------------

void TDepthCutForm::Edit1Change() {
    const std::string path = ToStd(Edit1->text());
    if (!IsExistingFile(path) || !IsPictureExtension(LowerCase(ExtractFileExt(path)))) {
        SetCreateButtonsEnabled(false);
        return;
    }
    Edit2->setText(ToQ(ChangeFileExt(path, kOutputNameSuffix)));
    SaveDialog1.InitialDir = ToQ(ExtractFilePath(path));
    LoadPicture();
}

// Edit1's handler is detached while the path is set, so the picture is loaded once, below, and not
// also through Edit1Change. The Reattach destructor reconnects it however this function ends,
// exceptions included.
void TDepthCutForm::OriginalBMPButtonClick() {
    const std::optional<QString> chosen = environment_.dialogs->Execute(this, OpenDialog1);
    if (!chosen) return;
    DetachEdit1Change();
    struct Reattach {
        TDepthCutForm* form;
        ~Reattach() { form->AttachEdit1Change(); }
    } reattach{this};
    Edit1->setText(*chosen);
    const std::string path = ToStd(Edit1->text());
    OpenDialog1.InitialDir = ToQ(ExtractFilePath(path));
    Edit2->setText(ToQ(ChangeFileExt(path, kOutputNameSuffix)));
    SaveDialog1.InitialDir = ToQ(ExtractFilePath(path));
    LoadPicture();
}

// Detaching matters here: Edit1Change would refuse the model path as no picture and disable the
// buttons. LoadModel(true) takes the work surface from the model and writes it into Edit6.
void TDepthCutForm::ModelButtonClick() {
    const std::optional<QString> chosen = environment_.dialogs->Execute(this, ModelDialog);
    if (!chosen) return;
    DetachEdit1Change();
    struct Reattach {
        TDepthCutForm* form;
        ~Reattach() { form->AttachEdit1Change(); }
    } reattach{this};
    Edit1->setText(*chosen);
    const std::string path = ToStd(Edit1->text());
    ModelDialog.InitialDir = ToQ(ExtractFilePath(path));
    Edit2->setText(ToQ(ChangeFileExt(path, kOutputNameSuffix)));
    SaveDialog1.InitialDir = ToQ(ExtractFilePath(path));
    LoadModel(true);
    if (Preview) Preview->Refresh();
}

// Both the picture and the model are dropped first, so a failed load leaves neither, with every
// Create button disabled. With ownSurface false the work surface comes from Edit6, an unreadable
// text counting as 0.
bool TDepthCutForm::LoadModel(bool ownSurface) {
    picture_.reset();
    model_.reset();
    SetCreateButtonsEnabled(false);
    ModelLoad load = LoadModelFile(ToStd(Edit1->text()));
    if (!load.mesh) {
        SetStatus("Model did not load");
        ShowWarning("Model did not load: " + load.problem);
        return false;
    }
    ModelPlacementSettings placement;
    placement.leftX = ParseNumber(ToStd(Edit3->text()), 0);
    if (!ownSurface) placement.workSurface = ParseNumber(ToStd(Edit6->text()), 0);
    const ModelPlacementNames names{"Model axis", "Model centre", "Bottom Left X",
                                    "Z Value of nominal work surface", "Stock extra",
                                    "Cut to stock"};
    std::string problem;
    std::unique_ptr<ModelSetup> setup =
        SetUpModel(std::move(*load.mesh), ToStd(Edit1->text()), placement, &problem, names);
    if (!setup) {
        SetStatus("Model did not load");
        ShowWarning(problem);
        return false;
    }
    // Edit6 is written before modelPlacedBy_ is recorded. The key then matches the shown text, so
    // Create NC does not place the model again straight away.
    if (ownSurface) Edit6->setText(ToQ(FormatGeneral(setup->model.workSurface)));
    model_ = std::move(setup);
    modelPlacedBy_ = ToStd(Edit3->text()) + "\n" + ToStd(Edit6->text());
    const PlacedModel& placed = model_->model;
    // The length is rounded to hundredths: 123.456 becomes round(12345.6) / 100 = 123.46 mm.
    SetStatus("Model loaded: " + std::to_string(placed.mesh.triangles.size()) + " triangles, " +
              FormatGeneral(std::round((placed.rightX - placed.leftX) * 100) / 100) + " mm long" +
              (model_->undercuts.cells ? ", with undercuts" : ""));
    // Only Create NC is enabled, since a model is only carved as NC.
    CreateNCButton->setEnabled(true);
    return true;
}

// Loading a picture drops any model. On failure the previous picture stays in picture_, but the
// Create buttons are disabled.
void TDepthCutForm::LoadPicture() {
    model_.reset();
    PictureLoad load = LoadPictureFile(ToStd(Edit1->text()));
    if (!load.picture) {
        SetStatus("Picture did not load");
        SetCreateButtonsEnabled(false);
        return;
    }
    picture_ = std::move(load.picture);
    SetStatus("Picture loaded and is = " + std::to_string(picture_->Width()) + "W x " +
              std::to_string(picture_->Height()) + "H Pixels");
    SetCreateButtonsEnabled(true);
}

void TDepthCutForm::NewDXFButtonClick() {
    const std::optional<QString> chosen = environment_.dialogs->Execute(this, SaveDialog1);
    if (!chosen) return;
    Edit2->setText(*chosen);
    SaveDialog1.InitialDir = ToQ(ExtractFilePath(ToStd(*chosen)));
}

// RaisedClearance gives a new text only when the clearance is too low for the work surface. The
// setText re-enters through Edit9's connection.
void TDepthCutForm::Edit6Change() {
    if (auto raised = RaisedClearance(ToStd(Edit6->text()), ToStd(Edit9->text())))
        Edit9->setText(ToQ(*raised));  // runs this handler once more, which then finds it fine
}

// ---- Runs, help and close ------------------------------------------------------------------

void TDepthCutForm::StartRun(const OutputFormat& format) { Runner->Run(format); }
void TDepthCutForm::CreateDXFButtonClick() { StartRun(DxfFormat()); }
void TDepthCutForm::CreateSTLButtonClick() {
    StartRun(BinaryStlCheckBox->isChecked() ? BinaryStlFormat() : StlFormat());
}
void TDepthCutForm::CreateOBJButtonClick() { StartRun(ObjFormat()); }
// With a toolpath or a model the check is the strict one; the Edit9 change it causes re-runs the
// ordinary check, which passes.
void TDepthCutForm::CreateNCButtonClick() {
    // A program for a real cutter keeps its rapids at least 1 mm above the stock: the field
    // shows the clearance it is written with.
    if (Toolpath() || model_)
        if (auto raised = RaisedClearance(ToStd(Edit6->text()), ToStd(Edit9->text()), true))
            Edit9->setText(ToQ(*raised));
    if (!model_) return StartRun(NcFormat());
    // Placed again when the left X or the work surface changed since it was loaded.
    const std::string placedBy = ToStd(Edit3->text()) + "\n" + ToStd(Edit6->text());
    // The key joins left X and work surface with a newline, so editing either one places the model
    // again. LoadModel(false) keeps the surface the user typed, and a failed placement starts no
    // run.
    if (modelPlacedBy_ != placedBy && !LoadModel(false)) return;
    // The run holds its own share of the setup, so it stays alive even if model_ is replaced while
    // the run goes on.
    std::shared_ptr<const ModelSetup> setup = model_;
    Runner->Run([setup](RunHost& host) { return ModelRun(host, *setup, WriteModelToolpathFile); });
}

void TDepthCutForm::HelpButtonClick() {
    environment_.dialogs->OpenDocument(environment_.helpDocumentPath);
}

void TDepthCutForm::CloseButtonClick() { close(); }

void TDepthCutForm::FinishingButtonClick() { finishing_.Edit(this, *environment_.dialogs); }

// A cancelled dialog leaves the machine texts as they were. An accepted one is parsed again
// through TakeMachine, which keeps the profile chosen in the list.
void TDepthCutForm::MachineButtonClick() {
    MachineDialog dialog(this, *environment_.dialogs, machineTexts_);
    if (dialog.exec() != QDialog::Accepted) return;
    machineTexts_ = dialog.Texts();
    TakeMachine();
}

// Built once and parented to this window. It reads the listed edits and asks for the model through
// the callback each time it needs it. Later clicks just bring it to the front.
void TDepthCutForm::PreviewButtonClick() {
    if (!Preview)
        Preview = new PreviewWindow(*this, {Edit1, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9},
                                    this, [this] { return LoadedModel(); });
    Preview->show();
    Preview->raise();
    Preview->activateWindow();
}

// ---- Enabling ------------------------------------------------------------------------------

void TDepthCutForm::SetControlsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{CreateDXFButton,
                                                            CreateSTLButton,
                                                            CreateOBJButton,
                                                            CreateNCButton,
                                                            OriginalBMPButton,
                                                            NewDXFButton,
                                                            ModelButton,
                                                            HelpButton,
                                                            CloseButton,
                                                            FinishingButton,
                                                            Edit1,
                                                            Edit2,
                                                            Edit3,
                                                            Edit4,
                                                            Edit5,
                                                            Edit6,
                                                            Edit7,
                                                            Edit8,
                                                            Edit9,
                                                            Edit10,
                                                            Edit11,
                                                            InvertCheckBox,
                                                            BinaryStlCheckBox,
                                                            MachineBox})
        control->setEnabled(enabled);
    // repaint rather than update, so the change shows at once instead of at the next event cycle.
    repaint();
}

// Touches only the four Create buttons, so the buttons used to load an input stay usable.
void TDepthCutForm::SetCreateButtonsEnabled(bool enabled) {
    for (QPushButton* b : {CreateDXFButton, CreateSTLButton, CreateOBJButton, CreateNCButton})
        b->setEnabled(enabled);
    repaint();
}

// ---- What a run needs ----------------------------------------------------------------------

QLineEdit* TDepthCutForm::EditFor(Field field) const {
    switch (field) {
        case Field::PicturePath:
            return Edit1;
        case Field::OutputName:
            return Edit2;
        case Field::LeftX:
            return Edit3;
        case Field::WrapAngle:
            return Edit4;
        case Field::ImageLength:
            return Edit5;
        case Field::WorkSurface:
            return Edit6;
        case Field::DepthofCut:
            return Edit7;
        case Field::Feedrate:
            return Edit8;
        case Field::Clearance:
            return Edit9;
        case Field::Header:
            return Edit10;
        case Field::Footer:
            return Edit11;
    }
    // Reached only for a value outside the listed cases.
    return Edit1;
}

// Reads the field's text through EditFor, so each field name maps to the one edit that shows it.
std::string TDepthCutForm::FieldText(Field field) const { return ToStd(EditFor(field)->text()); }

// Status texts go to the strip below the output name, which cuts off what does not fit.
void TDepthCutForm::SetStatus(const std::string& text) { Label3->setText(ToQ(text)); }

void TDepthCutForm::Repaint() { repaint(); }

void TDepthCutForm::ShowWarning(const std::string& message) {
    environment_.dialogs->ShowMessage(this, "Warning", ToQ(message));
}

void TDepthCutForm::ShowError(const std::string& message) {
    ShowErrorDisplay(*environment_.dialogs, this, ToQ(message));
}

// Never null: the empty 0 by 0 table stands in while no picture is loaded.
const Picture& TDepthCutForm::LoadedPicture() const {
    if (picture_) return *picture_;
    return EmptyPicture();
}

bool TDepthCutForm::InvertDepths() const { return InvertCheckBox->isChecked(); }

// Lower-cases by the system locale's rules, the same ones Edit1Change relies on when it matches an
// extension.
std::string TDepthCutForm::LowerCase(std::string_view text) const {
    return ToStd(QLocale::system().toLower(ToQ(text)));
}

}  // namespace vantorel
