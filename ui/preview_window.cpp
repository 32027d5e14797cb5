/*
 * Runs a top-level window that shows the picture's relief or a loaded model, with an optional
 * finishing toolpath or simulated carving on top. Refresh builds the base scene on the window's
 * thread and shows it at once. It then hands the toolpath and simulation to a one-thread pool,
 * whose result comes back as a queued call. That result is shown only if no later Refresh has
 * bumped the shared generation counter. Edits to the watched fields restart a single-shot timer,
 * so a burst of typing ends in one Refresh.
 */
#include "ui/preview_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "core/model_run.h"
#include "core/run_error.h"
#include "core/toolpath_settings.h"
#include "preview/backplot.h"
#include "preview/model_scene.h"
#include "preview/relief_scene.h"
#include "ui/relief_view.h"

namespace vantorel {
namespace {

// How long a field must rest before the view follows it.
constexpr int kSettleMs = 250;

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PreviewWindow::PreviewWindow(const RunHost& source, const QList<QLineEdit*>& watched,
                             QWidget* owner,
                             std::function<std::shared_ptr<const ModelSetup>()> model)
    : QWidget(owner, Qt::Window),
      source_(source),
      model_(std::move(model)),
      pool_(std::make_unique<QThreadPool>()),
      generation_(std::make_shared<std::atomic<int>>(0)) {
    setObjectName("PreviewWindow");
    setWindowTitle("Vantorel 3D View");
    // Without this, closing the main window while this one is open would not count as closing the
    // last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 640);

    View = new ReliefView(this);
    ResetButton = new QPushButton("Reset View", this);
    ResetButton->setObjectName("ResetButton");
    ToolEdit = new QLineEdit(this);
    ToolEdit->setObjectName("ToolEdit");
    ToolEdit->setPlaceholderText("ball:3, flat:2, vee:60:6, taper:1:10:6");
    ToolEdit->setToolTip("The cutter whose finishing toolpath is drawn over the relief");
    StepoverEdit = new QLineEdit(this);
    StepoverEdit->setObjectName("StepoverEdit");
    StepoverEdit->setPlaceholderText("D / 10");
    StepoverEdit->setMaximumWidth(80);
    StepoverEdit->setToolTip("Distance between passes, mm");
    SimulateCheck = new QCheckBox("Simulated result", this);
    SimulateCheck->setObjectName("SimulateCheck");
    SimulateCheck->setToolTip(
        "The carved stock coloured by deviation: red gouge, green within tolerance, blue left");
    Status = new QLabel(this);
    Status->setObjectName("PreviewStatus");

    auto* controls = new QHBoxLayout;
    controls->addWidget(ResetButton);
    controls->addWidget(new QLabel("Tool", this));
    controls->addWidget(ToolEdit, 1);
    controls->addWidget(new QLabel("Stepover", this));
    controls->addWidget(StepoverEdit);
    controls->addWidget(SimulateCheck);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(View, 1);
    layout->addLayout(controls);
    layout->addWidget(Status);

    // One thread runs jobs one at a time in start order, so a superseded job finishes or stops
    // before the newer one begins.
    pool_->setMaxThreadCount(1);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &PreviewWindow::Refresh);
    // Each keystroke restarts the 250 ms timer: keys typed 100 ms apart give a single Refresh 250
    // ms after the last one.
    for (QLineEdit* edit : watched)
        connect(edit, &QLineEdit::textChanged, &settle_, qOverload<>(&QTimer::start));
    for (QLineEdit* edit : {ToolEdit, StepoverEdit})
        connect(edit, &QLineEdit::textChanged, &settle_, qOverload<>(&QTimer::start));
    // A toggle needs no settling, so it refreshes at once.
    connect(SimulateCheck, &QCheckBox::toggled, this, &PreviewWindow::Refresh);
    connect(ResetButton, &QPushButton::clicked, View, &ReliefView::ResetView);
    Refresh();
}

PreviewWindow::~PreviewWindow() {
    // waitForDone keeps the window alive until the pool thread is idle, since a running job still
    // holds `this`.
    ++*generation_;  // whatever is under way stops at its next pass
    pool_->waitForDone();
}

void PreviewWindow::Show(Scene scene, const QString& status) {
    View->SetScene(std::move(scene));
    Status->setText(status);
    emit SceneShown();
}

void PreviewWindow::Refresh() {
    // Stopping the timer keeps a pending settle from rebuilding the same state a second time.
    settle_.stop();
    // Every Refresh takes a new number; jobs started earlier now count as superseded.
    const int generation = ++*generation_;
    // A model supplier that returns a model takes over from the picture entirely.
    if (std::shared_ptr<const ModelSetup> model = model_ ? model_() : nullptr)
        return RefreshModel(std::move(model), generation);
    std::string problem;
    const std::optional<WrapParameters> parameters = PreviewParameters(source_, &problem);
    if (!parameters) {
        // Invalid fields clear the view and put the problem in the status line.
        Show(Scene{}, ToQ(problem));
        return;
    }
    std::shared_ptr<const DepthGrid> grid = PreviewGrid(source_.LoadedPicture(), *parameters);
    Scene relief = ReliefScene(*grid, *parameters);
    const QString size = QString("%1 x %2 pixels").arg(grid->Width()).arg(grid->PictureHeight());

    std::optional<ToolpathSettings> settings;
    // A tool typed in this window overrides the job's own toolpath settings; the stepover field is
    // read only alongside a typed tool.
    if (!ToolEdit->text().trimmed().isEmpty()) {
        ToolpathTexts texts;
        texts.tool = ToolEdit->text().trimmed().toStdString();
        texts.stepover = StepoverEdit->text().trimmed().toStdString();
        settings = ParseToolpathSettings(texts, &problem);
        if (!settings) {
            // A bad tool text still shows the relief, with the parse message as its status.
            Show(std::move(relief), ToQ(problem));
            return;
        }
    } else if (const ToolpathSettings* chosen = source_.Toolpath()) {
        settings = *chosen;
    }
    if (!settings) {
        Show(std::move(relief), size + "; choose a tool to see its toolpath");
        return;
    }

    // The relief is copied rather than moved, because the job below takes its own copy and draws
    // the path onto it.
    Show(relief, size + "; working out the toolpath...");
    // pending_ is changed only on the window's thread, here and in the queued callback, so Busy()
    // stays true until every job, superseded or not, has reported back.
    ++pending_;
    const bool simulate = SimulateCheck->isChecked();
    std::shared_ptr<std::atomic<int>> current = generation_;
    // Everything the job needs is captured by value. The shared grid stays alive and later field
    // edits cannot change a running job.
    pool_->start([this, grid, parameters = *parameters, settings = *settings, simulate,
                  relief = std::move(relief), current, generation]() mutable {
        // The same check is passed to FinishingProgramFor as its cancel test, so a newer Refresh
        // can cut the work short.
        const CancelCheck superseded = [current, generation] { return *current != generation; };
        Scene scene = std::move(relief);
        QString status;
        try {
            // A job queued behind an older one may already be stale when it starts; it skips all
            // work.
            if (superseded()) throw RunCancelled();
            std::string refused;
            const std::optional<Program> program =
                FinishingProgramFor(*grid, parameters, settings, &refused, superseded);
            if (!program) {
                status = ToQ(refused);
            } else if (simulate) {
                status = "Toolpath for a " + ToQ(DescribeTool(settings.tool));
                const SimulationResult result =
                    SimulateForPreview(*program, *grid, parameters, settings);
                // A failed simulation keeps the plain relief as the scene and reports only the
                // message.
                if (result.problem) {
                    status = ToQ(result.problem->message);
                } else {
                    scene = DeviationScene(result);
                    const SimulationReport& r = result.report;
                    // For example, a withinShare of 0.873 reads as 87.3%, and depths show three
                    // decimals.
                    status = QString(
                                 "Simulated: deepest gouge %1 mm, most material left %2 mm, "
                                 "%3% within %4 mm (red gouge, green within, blue left)")
                                 .arg(r.gouge.depth, 0, 'f', 3)
                                 .arg(r.leftMost.depth, 0, 'f', 3)
                                 .arg(r.withinShare * 100, 0, 'f', 1)
                                 .arg(r.tolerance);
                }
            } else {
                status = "Toolpath for a " + ToQ(DescribeTool(settings.tool)) +
                         ": feeds yellow, rapids blue";
            }
            // The carving shows its colours bare; the relief shows the path over it.
            if (program && !simulate) AddProgramLines(scene, *program, parameters);
        } catch (const RunCancelled&) {
        } catch (const std::exception& e) {
            // A cancelled job leaves the status empty and still posts back, so that pending_
            // drops.
            status = ToQ(e.what());
        }
        // Show touches widgets, so the result is queued to run on the window's thread.
        QMetaObject::invokeMethod(
            this,
            [this, scene = std::move(scene), status, superseded]() mutable {
                --pending_;
                // The check runs again at delivery, so a Refresh made after the job ended but
                // before this call still wins.
                if (!superseded()) Show(std::move(scene), status);
            },
            Qt::QueuedConnection);
    });
}

// Follows the picture path, but takes its shape and parameters from the model and skips the
// PreviewParameters check.
void PreviewWindow::RefreshModel(std::shared_ptr<const ModelSetup> model, int generation) {
    Scene shape = ModelScene(*model->index, model->model.workSurface);
    const QString size = QString("%1 triangles").arg(model->model.mesh.triangles.size());
    std::string problem;
    std::optional<ToolpathSettings> settings;
    if (!ToolEdit->text().trimmed().isEmpty()) {
        ToolpathTexts texts;
        texts.tool = ToolEdit->text().trimmed().toStdString();
        texts.stepover = StepoverEdit->text().trimmed().toStdString();
        settings = ParseToolpathSettings(texts, &problem);
        if (!settings) return Show(std::move(shape), ToQ(problem));
    } else if (const ToolpathSettings* chosen = source_.Toolpath()) {
        settings = *chosen;
    }
    if (!settings) return Show(std::move(shape), size + "; choose a tool to see its toolpath");
    Show(shape, size + "; working out the toolpath...");
    ++pending_;
    const bool simulate = SimulateCheck->isChecked();
    const WrapParameters parameters = model->Parameters(source_);
    std::shared_ptr<std::atomic<int>> current = generation_;
    pool_->start([this, model, parameters, settings = *settings, simulate, shape = std::move(shape),
                  current, generation]() mutable {
        const CancelCheck superseded = [current, generation] { return *current != generation; };
        Scene scene = std::move(shape);
        QString status;
        try {
            if (superseded()) throw RunCancelled();
            // The surface spans X from LeftX to LeftX + ImageLength, so LeftX 10 and ImageLength
            // 125 give 10 to 135; the captured model pointer keeps the index alive for it.
            const ReliefSurface surface(*model->index, parameters.LeftX,
                                        parameters.LeftX + parameters.ImageLength,
                                        parameters.WorkSurface, settings.border);
            std::string refused;
            const std::optional<Program> program =
                FinishingProgramFor(surface, parameters, settings, &refused, superseded);
            if (!program) {
                status = ToQ(refused);
            } else if (simulate) {
                const SimulationResult result =
                    SimulateModelForPreview(*program, *model->index, parameters, settings);
                if (result.problem) {
                    status = ToQ(result.problem->message);
                } else {
                    scene = DeviationScene(result);
                    const SimulationReport& r = result.report;
                    status = QString(
                                 "Simulated: deepest gouge %1 mm, most material left %2 mm "
                                 "(red gouge, green within, blue left; undercuts are left)")
                                 .arg(r.gouge.depth, 0, 'f', 3)
                                 .arg(r.leftMost.depth, 0, 'f', 3);
                }
            } else {
                status = "Toolpath for a " + ToQ(DescribeTool(settings.tool)) +
                         " over the model: feeds yellow, rapids blue";
                // Here the lines are added only in the toolpath branch, so a simulated carving is
                // shown bare.
                AddProgramLines(scene, *program, parameters);
            }
        } catch (const RunCancelled&) {
        } catch (const std::exception& e) {
            status = ToQ(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, scene = std::move(scene), status, superseded]() mutable {
                --pending_;
                if (!superseded()) Show(std::move(scene), status);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vantorel
