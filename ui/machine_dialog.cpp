/*
 * Builds a form for a machine's options beside its profile: two combo boxes whose item data hold
 * the stored codes, a line edit for the Y length per turn, and a checkbox, while the profile name
 * is only carried through. Texts() reads the widgets back into a MachineTexts, turning the default
 * codes into empty strings. accept() checks that result with ParseMachine and keeps the dialog
 * open with a warning when the check fails.
 */
#include "ui/machine_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantorel {
namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

void Select(QComboBox* box, const std::string& data) {
    // findData gives -1 when no item holds the code; max turns that into the first item, so a
    // stored code such as "z" shows X, and an unknown unit shows mm.
    box->setCurrentIndex(std::max(0, box->findData(ToQ(data))));
}

}  // namespace

MachineDialog::MachineDialog(QWidget* owner, DialogProvider& dialogs, const MachineTexts& texts)
    : QDialog(owner), dialogs_(dialogs), name_(texts.name) {
    setObjectName("MachineDialog");
    // An empty profile name falls back to linuxcnc here and in the profile lookup below, while
    // Texts() still returns the name as given.
    setWindowTitle("Machine: " + ToQ(texts.name.empty() ? "linuxcnc" : texts.name));
    auto* form = new QFormLayout;

    AboutBox = new QComboBox(this);
    AboutBox->setObjectName("AboutBox");
    AboutBox->addItem("X (an A axis; the picture's length along X)", "x");
    AboutBox->addItem("Y (a B axis; the picture's length along Y)", "y");
    Select(AboutBox, texts.rotaryAbout.empty() ? "x" : texts.rotaryAbout);
    form->addRow(ToQ(std::string(kMachineLabels.rotaryAbout)), AboutBox);

    UnitsBox = new QComboBox(this);
    UnitsBox->setObjectName("UnitsBox");
    UnitsBox->addItem("mm (G21)", "mm");
    UnitsBox->addItem("inch (G20; angles stay in degrees)", "inch");
    Select(UnitsBox, texts.units.empty() ? "mm" : texts.units);
    form->addRow(ToQ(std::string(kMachineLabels.units)), UnitsBox);

    YPerTurnEdit = new QLineEdit(ToQ(texts.yPerTurn), this);
    YPerTurnEdit->setObjectName("YPerTurnEdit");
    YPerTurnEdit->setPlaceholderText("360: Y in degrees");
    YPerTurnEdit->setToolTip(
        "For a rotary wired to grbl's Y port: the Y travel of one turn as the controller's "
        "steps per mm are set (empty: 360, Y in degrees; or the circumference in mm at the "
        "diameter its steps were set for)");
    const MachineProfile* profile =
        FindMachineProfile(texts.name.empty() ? "linuxcnc" : texts.name);
    // A stored value keeps the field editable even when the profile has no rotary on Y; with no
    // stored value and no profile found, the field stays disabled.
    YPerTurnEdit->setEnabled(!texts.yPerTurn.empty() || (profile && profile->rotaryOnY));
    form->addRow(ToQ(std::string(kMachineLabels.yPerTurn)), YPerTurnEdit);

    OriginalCheckBox =
        new QCheckBox("Write the original program (no tool) for this machine too", this);
    OriginalCheckBox->setObjectName("OriginalCheckBox");
    OriginalCheckBox->setToolTip(
        "Without it the original program stays as it always was, whatever the machine");
    OriginalCheckBox->setChecked(texts.original);
    form->addRow(OriginalCheckBox);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The overridden accept() runs here, so OK only closes the dialog once the options pass the
    // check.
    connect(Buttons, &QDialogButtonBox::accepted, this, &MachineDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &MachineDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);
}

MachineTexts MachineDialog::Texts() const {
    MachineTexts texts;
    // This is the name as passed in, possibly empty, not the linuxcnc fallback shown in the title.
    texts.name = name_;
    const std::string about = AboutBox->currentData().toString().toStdString();
    const std::string units = UnitsBox->currentData().toString().toStdString();
    // The defaults are kept as empty texts, as the settings file keeps them.
    texts.rotaryAbout = about == "x" ? "" : about;
    texts.units = units == "mm" ? "" : units;
    // Trimming makes a field holding only spaces empty, which stands for the default.
    texts.yPerTurn = YPerTurnEdit->text().trimmed().toStdString();
    texts.original = OriginalCheckBox->isChecked();
    return texts;
}

void MachineDialog::accept() {
    std::string problem;
    // The labels make the problem text name each field the way the form does.
    if (!ParseMachine(Texts(), &problem, kMachineLabels)) {
        dialogs_.ShowMessage(this, "Warning", ToQ(problem));
        // Returning without QDialog::accept leaves the dialog open with the user's entries intact.
        return;
    }
    QDialog::accept();
}

}  // namespace vantorel
