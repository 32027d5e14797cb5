#include "ui/background_run.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "core/toolpath_settings.h"

namespace vantorel {

// The host a run sees on its own thread. What the run reads (the field texts, the picture,
// the finishing settings) is taken from the window when the run starts; everything it shows
// is done on the window's thread, the run waiting for it, so nothing reaches the window out
// of order.
class ThreadHost final : public RunHost {
  public:
    ThreadHost(RunHost& window, QObject& windowThread)
        : window_(window), windowThread_(windowThread), picture_(window.LoadedPicture()) {
        for (int f = static_cast<int>(Field::PicturePath); f <= static_cast<int>(Field::Footer);
             ++f)
            fields_[static_cast<std::size_t>(f)] = window.FieldText(static_cast<Field>(f));
        if (const ToolpathSettings* toolpath = window.Toolpath()) toolpath_ = *toolpath;
        toolpathProblem_ = window.ToolpathProblem();
        invert_ = window.InvertDepths();
    }

    std::string FieldText(Field field) const override {
        return fields_[static_cast<std::size_t>(field)];
    }
    const Picture& LoadedPicture() const override { return picture_; }
    const ToolpathSettings* Toolpath() const override { return toolpath_ ? &*toolpath_ : nullptr; }
    std::optional<std::string> ToolpathProblem() const override { return toolpathProblem_; }
    bool InvertDepths() const override { return invert_; }
    // The window's names are fixed texts, the same on any thread.
    const ToolpathNames& ToolpathSettingNames() const override {
        return window_.ToolpathSettingNames();
    }

    void SetStatus(const std::string& text) override {
        OnWindow([&] { window_.SetStatus(text); });
    }
    void Repaint() override {
        OnWindow([&] { window_.Repaint(); });
    }
    void ShowWarning(const std::string& message) override {
        OnWindow([&] { window_.ShowWarning(message); });
    }
    void ShowError(const std::string& message) override {
        OnWindow([&] { window_.ShowError(message); });
    }
    void SetControlsEnabled(bool enabled) override {
        OnWindow([&] { window_.SetControlsEnabled(enabled); });
    }
    bool FileExists(const std::string& path) const override {
        bool exists = false;
        OnWindow([&] { exists = window_.FileExists(path); });
        return exists;
    }
    bool PathTaken(const std::string& path) const override {
        bool taken = false;
        OnWindow([&] { taken = window_.PathTaken(path); });
        return taken;
    }
    std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override {
        std::unique_ptr<OutputFile> output;
        OnWindow([&] { output = window_.CreateOutput(path); });
        return output;
    }
    std::string LowerCase(std::string_view text) const override {
        std::string lower;
        OnWindow([&] { lower = window_.LowerCase(text); });
        return lower;
    }

    void Progress(std::uint64_t done, std::uint64_t total) override {
        done_ = done;
        total_ = total;
    }
    bool CancelRequested() const override { return cancelled_; }

    void Cancel() { cancelled_ = true; }
    // Thousandths of the output written; none while nothing is counted yet.
    std::optional<int> Permille() const {
        const std::uint64_t total = total_;
        if (total == 0) return std::nullopt;
        return static_cast<int>(std::min<std::uint64_t>(done_, total) * 1000 / total);
    }

  private:
    // A blocking call on the window's thread. An error raised there is raised here too, as the
    // run would see it from a host on its own thread.
    template <typename Fn>
    void OnWindow(Fn&& fn) const {
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            &windowThread_,
            [&] {
                try {
                    fn();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    }

    RunHost& window_;
    QObject& windowThread_;
    const Picture& picture_;
    std::array<std::string, 12> fields_;
    std::optional<ToolpathSettings> toolpath_;
    std::optional<std::string> toolpathProblem_;
    bool invert_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> cancelled_{false};
};

BackgroundRunner::BackgroundRunner(QWidget& window, RunHost& host, QRect bar, QRect cancel)
    : QObject(&window), window_(window), host_(host) {
    ProgressBar = new QProgressBar(&window);
    ProgressBar->setObjectName("RunProgressBar");
    ProgressBar->setGeometry(bar);
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelButton = new QPushButton("Cancel", &window);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(cancel);
    CancelButton->setAutoDefault(false);
    CancelButton->setEnabled(false);
    connect(CancelButton, &QPushButton::clicked, this, &BackgroundRunner::Cancel);
    window.installEventFilter(this);
}

BackgroundRunner::~BackgroundRunner() = default;

void BackgroundRunner::Cancel() {
    if (!running_) return;
    running_->Cancel();
    CancelButton->setEnabled(false);
}

RunOutcome BackgroundRunner::Run(const OutputFormat& format) {
    return Run([&format](RunHost& host) { return ConversionRun(host, format); });
}

RunOutcome BackgroundRunner::Run(const std::function<RunOutcome(RunHost&)>& run) {
    if (running_) return RunOutcome::Aborted;  // one run at a time; the buttons say so too
    ThreadHost host(host_, *this);
    running_ = &host;
    ProgressBar->setRange(0, 0);  // busy until the output starts to grow
    CancelButton->setEnabled(true);

    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (const std::optional<int> permille = host.Permille()) {
            ProgressBar->setRange(0, 1000);
            ProgressBar->setValue(*permille);
        }
    });
    ticker.start(50);

    std::atomic<bool> finished{false};
    RunOutcome outcome = RunOutcome::Failed;
    std::exception_ptr escaped;
    std::thread worker([&] {
        try {
            outcome = run(host);
        } catch (...) {
            escaped = std::current_exception();
        }
        finished = true;
        // Wakes the loop below.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    // processEvents rather than a QEventLoop: an application told to quit leaves every
    // nested loop at once, and the run's calls on this thread would then wait for ever.
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();

    ticker.stop();
    running_ = nullptr;
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    CancelButton->setEnabled(false);
    if (closeAfterRun_) QTimer::singleShot(0, &window_, &QWidget::close);
    closeAfterRun_ = false;
    if (escaped) std::rethrow_exception(escaped);
    return outcome;
}

bool BackgroundRunner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close && running_) {
        Cancel();
        closeAfterRun_ = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantorel
