#pragma once

// The machine's options beside its profile: the axis the rotary turns about, the program's
// units, the Y port's length per turn for a rotary wired to Y, and the original program in
// the machine's dialect; the command line's --rotary-about, --units, --y-per-turn and
// --original-for-machine. The profile itself is the window's Machine list.

#include <QDialog>

#include "core/machine.h"
#include "ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace vantorel {

// What the window's messages call each machine setting.
inline constexpr MachineNames kMachineLabels{"Machine", "Rotary axis turns about", "Units",
                                             "Y per turn (mm)"};

class MachineDialog : public QDialog {
    Q_OBJECT

  public:
    MachineDialog(QWidget* owner, DialogProvider& dialogs, const MachineTexts& texts);
    // The options as shown, with the profile the dialog was opened for.
    MachineTexts Texts() const;
    void accept() override;

    QComboBox* AboutBox;
    QComboBox* UnitsBox;
    QLineEdit* YPerTurnEdit;
    QCheckBox* OriginalCheckBox;
    QDialogButtonBox* Buttons;

  private:
    DialogProvider& dialogs_;
    std::string name_;
};

}  // namespace vantorel
