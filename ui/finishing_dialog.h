#pragma once

// The finishing settings in the window: the cutter in the spindle and how its passes run,
// the same settings as the command line's --tool and finishing options. With no tool chosen
// (the default) the NC file is the original program.

#include <QDialog>
#include <optional>
#include <string>

#include "core/toolpath_settings.h"
#include "ui/dialogs.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace vantorel {

class SettingsFile;

// What the window's messages call each setting: the labels of the dialog.
inline constexpr ToolpathNames kFinishingLabels{"Tool",      "Pattern", "Stepover",  "Tolerance",
                                                "Feed mode", "Border",  "Rapid rate"};

class FinishingDialog : public QDialog {
    Q_OBJECT

  public:
    // Shows `texts`; refusals go through `dialogs`, which must outlive the dialog.
    FinishingDialog(const ToolpathTexts& texts, DialogProvider& dialogs, QWidget* parent);

    // The settings as the controls hold them, in the command line's texts ("ball:3", "rings").
    ToolpathTexts Texts() const;

    // Closes the dialog only when the settings can be used; otherwise says which one is wrong.
    void accept() override;

    QComboBox* ToolBox;
    QLineEdit* DiameterEdit;
    QLineEdit* TipDiameterEdit;
    QLineEdit* AngleEdit;
    QComboBox* PatternBox;
    QLineEdit* StepoverEdit;
    QLineEdit* ToleranceEdit;
    QComboBox* FeedModeBox;
    QComboBox* BorderBox;
    QLineEdit* RapidRateEdit;
    QDialogButtonBox* Buttons;

  private:
    void ShowTool(const std::string& text);
    void EnableForTool();

    DialogProvider& dialogs_;
    QLabel* diameterLabel_;
};

// The window's finishing choice: the texts kept in the settings file and what they ask for.
class FinishingChoice {
  public:
    void Load(const SettingsFile& settings);
    void Save(SettingsFile& settings) const;

    // Runs the dialog modally; what it accepts replaces the settings.
    void Edit(QWidget* owner, DialogProvider& dialogs);

    const ToolpathTexts& Texts() const { return texts_; }
    // The finishing program asked for; none when no tool is chosen or the texts are bad.
    const ToolpathSettings* Settings() const { return settings_ ? &*settings_ : nullptr; }
    // Why texts kept in the settings file cannot be used (they never pass the dialog).
    const std::optional<std::string>& Problem() const { return problem_; }

  private:
    void Take(ToolpathTexts texts);

    ToolpathTexts texts_;
    std::optional<ToolpathSettings> settings_;
    std::optional<std::string> problem_;
};

}  // namespace vantorel
