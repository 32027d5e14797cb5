#pragma once

// The 3D view: a scene drawn with OpenGL (desktop GL 2.1 and its shading language 1.20, so
// Mesa's software renderer draws it too), turned with the left mouse button, panned with the
// right or middle one, zoomed with the wheel.

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>

#include "preview/camera.h"
#include "preview/scene.h"

class QOpenGLShaderProgram;

namespace vantorel {

class ReliefView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

  public:
    explicit ReliefView(QWidget* parent = nullptr);
    ~ReliefView() override;

    // Shows `scene`. The camera frames it afresh unless the user has moved the camera since
    // it last did.
    void SetScene(Scene scene);
    void ResetView();
    // While the view turns it draws the scene's coarse surface; a still view the full one.
    void SetTurning(bool turning);

    OrbitCamera& Camera() { return camera_; }
    // Frames drawn so far: what a frame rate is measured by.
    long Frames() const { return frames_; }

  protected:
    void initializeGL() override;
    void paintGL() override;
    // A view the user has not moved is framed afresh for its new shape.
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void Upload();
    float Aspect() const;

    Scene scene_;
    bool uploaded_ = false;
    bool cameraMoved_ = false;
    bool turning_ = false;
    QTimer wheelRest_;  // a wheel has no release: the view is still once it rests
    OrbitCamera camera_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    // Triangle corners, their numbers, line ends, the coarse triangles' numbers.
    unsigned buffers_[4] = {0, 0, 0, 0};
    int triangleIndices_ = 0;
    int coarseIndices_ = 0;
    int lineVertices_ = 0;
    QPoint lastMouse_;
    long frames_ = 0;
};

}  // namespace vantorel
