#include "ui/finishing_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

#include "core/number_text.h"
#include "io/settings_file.h"

namespace vantorel {
namespace {

// The tool choices and the numbers each one's text carries after its kind, in the text's
// order: the tip diameter, the included angle, then the diameter.
struct ToolForm {
    const char* label;
    const char* kind;  // "": no tool
    bool tip;
    bool angle;
    const char* diameter;  // what the diameter is for this tool
};
constexpr ToolForm kToolForms[] = {
    {"No tool: the original program", "", false, false, "Diameter (mm)"},
    {"Ball nose", "ball", false, false, "Diameter (mm)"},
    {"Flat end", "flat", false, false, "Diameter (mm)"},
    {"V-bit", "vee", false, true, "Diameter at the top (mm)"},
    {"Tapered ball nose", "taper", true, true, "Shank diameter (mm)"},
};

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

void Select(QComboBox* box, const std::string& data) {
    box->setCurrentIndex(std::max(0, box->findData(ToQ(data))));
}

std::string SelectedData(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

}  // namespace

FinishingDialog::FinishingDialog(const ToolpathTexts& texts, DialogProvider& dialogs,
                                 QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName("FinishingDialog");
    setWindowTitle("Finishing with a real cutter");

    auto edit = [this](const char* name, const QString& hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        return e;
    };
    auto combo = [this](const char* name,
                        std::initializer_list<std::pair<QString, QString>> items) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        for (const auto& [label, data] : items) c->addItem(label, data);
        return c;
    };

    ToolBox = new QComboBox(this);
    ToolBox->setObjectName("ToolBox");
    for (const ToolForm& form : kToolForms) ToolBox->addItem(form.label, QString(form.kind));
    DiameterEdit = edit("DiameterEdit", "");
    DiameterEdit->setToolTip(
        "The cutter's widest diameter: the ball's, the flat end's, the V-bit's at the top of its "
        "cone, the tapered tool's shank");
    TipDiameterEdit = edit("TipDiameterEdit", "");
    TipDiameterEdit->setToolTip("The diameter of the tapered tool's ball tip");
    AngleEdit = edit("AngleEdit", "");
    AngleEdit->setToolTip("The included angle of the V-bit's cone or of the taper");

    PatternBox =
        combo("PatternBox", {{"Rows: along X at fixed A", PatternName(Pattern::Rows)},
                             {"Rings: round A at fixed X", PatternName(Pattern::Rings)},
                             {"Spiral: one helix (full turn only)", PatternName(Pattern::Spiral)}});
    const ToolpathSettings defaults;
    StepoverEdit = edit("StepoverEdit", "a tenth of the tool's diameter");
    StepoverEdit->setToolTip(
        "Distance between passes: arc length at the work surface for rows, along X for rings "
        "and spiral; at most the tool's diameter");
    ToleranceEdit = edit("ToleranceEdit", ToQ(FormatGeneral(defaults.tolerance)));
    ToleranceEdit->setToolTip("How far a straight move may cut below the exact height");
    FeedModeBox =
        combo("FeedModeBox", {{"The pattern's own", ""},
                              {"Units per minute (G94)", FeedModeName(FeedMode::Units)},
                              {"Inverse time (G93)", FeedModeName(FeedMode::InverseTime)}});
    BorderBox = combo("BorderBox", {{"Uncut stock, left uncut", BorderName(Border::Stock)},
                                    {"Air", BorderName(Border::Free)}});
    BorderBox->setToolTip("What lies beyond the picture's first and last columns");
    RapidRateEdit = edit("RapidRateEdit", ToQ(FormatGeneral(defaults.rapidRate)));
    RapidRateEdit->setToolTip("Rapid speed, for the machining-time estimate");

    auto* form = new QFormLayout;
    form->addRow(QString(kFinishingLabels.tool.data()), ToolBox);
    diameterLabel_ = new QLabel(this);
    form->addRow(diameterLabel_, DiameterEdit);
    form->addRow("Tip diameter (mm)", TipDiameterEdit);
    form->addRow("Included angle (degrees)", AngleEdit);
    form->addRow(QString(kFinishingLabels.pattern.data()), PatternBox);
    form->addRow("Stepover (mm)", StepoverEdit);
    form->addRow("Tolerance (mm)", ToleranceEdit);
    form->addRow(QString(kFinishingLabels.feedMode.data()), FeedModeBox);
    form->addRow(QString(kFinishingLabels.border.data()), BorderBox);
    form->addRow("Rapid rate (mm/min)", RapidRateEdit);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &FinishingDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &FinishingDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);

    ShowTool(texts.tool);
    Select(PatternBox, texts.pattern);
    StepoverEdit->setText(ToQ(texts.stepover));
    ToleranceEdit->setText(ToQ(texts.tolerance));
    Select(FeedModeBox, texts.feedMode);
    Select(BorderBox, texts.border);
    RapidRateEdit->setText(ToQ(texts.rapidRate));
    connect(ToolBox, &QComboBox::currentIndexChanged, this, &FinishingDialog::EnableForTool);
    EnableForTool();
}

void FinishingDialog::ShowTool(const std::string& text) {
    const QStringList parts = ToQ(text).split(':');
    int index = 0;
    for (int k = 1; k < static_cast<int>(std::size(kToolForms)); ++k)
        if (parts[0] == kToolForms[k].kind) index = k;
    ToolBox->setCurrentIndex(index);
    const ToolForm& form = kToolForms[index];
    qsizetype next = 1;
    auto take = [&](QLineEdit* edit) { edit->setText(next < parts.size() ? parts[next++] : ""); };
    if (form.tip) take(TipDiameterEdit);
    if (form.angle) take(AngleEdit);
    if (index > 0) take(DiameterEdit);
}

void FinishingDialog::EnableForTool() {
    const ToolForm& form = kToolForms[ToolBox->currentIndex()];
    const bool tool = *form.kind != '\0';
    diameterLabel_->setText(form.diameter);
    DiameterEdit->setEnabled(tool);
    TipDiameterEdit->setEnabled(form.tip);
    AngleEdit->setEnabled(form.angle);
    for (QWidget* w : std::initializer_list<QWidget*>{PatternBox, StepoverEdit, ToleranceEdit,
                                                      FeedModeBox, BorderBox, RapidRateEdit})
        w->setEnabled(tool);
}

ToolpathTexts FinishingDialog::Texts() const {
    ToolpathTexts texts;
    const ToolForm& form = kToolForms[ToolBox->currentIndex()];
    if (*form.kind != '\0') {
        QString tool = form.kind;
        if (form.tip) tool += ":" + TipDiameterEdit->text();
        if (form.angle) tool += ":" + AngleEdit->text();
        texts.tool = (tool + ":" + DiameterEdit->text()).toStdString();
    }
    texts.pattern = SelectedData(PatternBox);
    texts.stepover = StepoverEdit->text().toStdString();
    texts.tolerance = ToleranceEdit->text().toStdString();
    texts.feedMode = SelectedData(FeedModeBox);
    texts.border = SelectedData(BorderBox);
    texts.rapidRate = RapidRateEdit->text().toStdString();
    return texts;
}

void FinishingDialog::accept() {
    const ToolpathTexts texts = Texts();
    std::string problem;
    if (!texts.tool.empty() && !ParseToolpathSettings(texts, &problem, kFinishingLabels)) {
        dialogs_.ShowMessage(this, "Warning", ToQ(problem));
        return;
    }
    QDialog::accept();
}

void FinishingChoice::Load(const SettingsFile& settings) { Take(settings.ReadFinishing()); }

void FinishingChoice::Save(SettingsFile& settings) const { settings.WriteFinishing(texts_); }

void FinishingChoice::Edit(QWidget* owner, DialogProvider& dialogs) {
    FinishingDialog dialog(texts_, dialogs, owner);
    if (dialog.exec() == QDialog::Accepted) Take(dialog.Texts());
}

void FinishingChoice::Take(ToolpathTexts texts) {
    texts_ = std::move(texts);
    settings_.reset();
    problem_.reset();
    if (texts_.tool.empty()) return;
    std::string problem;
    settings_ = ParseToolpathSettings(texts_, &problem, kFinishingLabels);
    if (!settings_) problem_ = problem;
}

}  // namespace vantorel
