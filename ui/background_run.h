#pragma once

// Runs a conversion on a thread of its own, so the window goes on answering: the run's status
// texts, enabling, boxes and errors still reach the window, in the run's order, while a
// progress bar shows how far the output has grown and Cancel stops the run with nothing
// written.

#include <QObject>
#include <QRect>
#include <functional>

#include "core/conversion_run.h"

class QProgressBar;
class QPushButton;
class QWidget;

namespace vantorel {

class ThreadHost;

class BackgroundRunner : public QObject {
    Q_OBJECT

  public:
    // `host` is the window the run reports to; the progress bar and the Cancel button are
    // placed on `window` in `bar` and `cancel`.
    BackgroundRunner(QWidget& window, RunHost& host, QRect bar, QRect cancel);
    ~BackgroundRunner() override;

    // Starts the run and returns at its end, the window's events handled meanwhile.
    RunOutcome Run(const OutputFormat& format);
    // The same for any run through the host (a model's).
    RunOutcome Run(const std::function<RunOutcome(RunHost&)>& run);

    QProgressBar* ProgressBar;
    QPushButton* CancelButton;

  protected:
    // Closing the window during a run cancels it; the window closes once the run has ended.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Cancel();

    QWidget& window_;
    RunHost& host_;
    ThreadHost* running_ = nullptr;
    bool closeAfterRun_ = false;
};

}  // namespace vantorel
