#pragma once

// The 3D view's window, opened from the main window: the relief wrapped on its cylinder from
// the loaded picture and the current fields (or the loaded model on its axis), redrawn shortly
// after a field changes; with a tool, the finishing program drawn over it (feeds and rapids in
// their colours) and, when asked, the simulated carving coloured by deviation. The toolpath and the
// simulation are worked out off the window's thread; a newer field change supersedes them.

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "core/run_host.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;

namespace vantorel {

class ReliefView;
struct ModelSetup;
struct Scene;

class PreviewWindow : public QWidget {
    Q_OBJECT

  public:
    // Shows the job of `source` (its fields and picture); redrawn when any of `watched`
    // changes. The window is a child of `owner`, closed and destroyed with it.
    // `model` gives the model on show, if any, in place of the picture.
    PreviewWindow(const RunHost& source, const QList<QLineEdit*>& watched, QWidget* owner,
                  std::function<std::shared_ptr<const ModelSetup>()> model = {});
    ~PreviewWindow() override;

    ReliefView* View;
    QPushButton* ResetButton;
    QLineEdit* ToolEdit;       // "ball:3"; empty: no toolpath
    QLineEdit* StepoverEdit;   // mm; empty: a tenth of the tool's diameter
    QCheckBox* SimulateCheck;  // the carving coloured by deviation instead of the relief
    QLabel* Status;

    // Rebuilds now rather than after the pause a typed field waits for.
    void Refresh();
    // Whether toolpath or simulation work is still under way.
    bool Busy() const { return pending_ > 0; }

  signals:
    // The scene on show changed: the relief, or the backplot once it is worked out.
    void SceneShown();

  private:
    void Show(Scene scene, const QString& status);
    // The model's scene, toolpath and simulation, as Refresh does the picture's.
    void RefreshModel(std::shared_ptr<const ModelSetup> model, int generation);

    const RunHost& source_;
    std::function<std::shared_ptr<const ModelSetup>()> model_;
    QTimer settle_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<std::atomic<int>> generation_;
    int pending_ = 0;
};

}  // namespace vantorel
