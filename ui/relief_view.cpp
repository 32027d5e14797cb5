/*
 * Draws a Scene in an OpenGL widget with one shader pair: triangles lit by their angle to the eye,
 * and unlit lines. SetScene stores the scene and marks it for upload, and paintGL fills four
 * buffers from it on its next call, while the context is current. Mouse drags and wheel steps move
 * the OrbitCamera and set the turning flag, under which paintGL draws the coarse triangles. A
 * timer ends that flag 300 ms after the last wheel step. Whether the user has moved the camera
 * decides if new scenes and resizes refit it.
 */
#include "ui/relief_view.h"

#include <QMouseEvent>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

namespace vantorel {
namespace {

// The soft renderer's lighting, per corner: a lamp at the eye, either side of a face lit.
constexpr const char* kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec3 normal;
attribute vec3 colour;
uniform mat4 viewProjection;
uniform vec3 eye;
uniform float ambient;
uniform float diffuse;
uniform float lit;
varying vec3 shade;
void main() {
    vec3 toEye = eye - position;
    float len = length(toEye);
    float cosine = len > 0.0 ? min(1.0, abs(dot(toEye, normal)) / len) : 1.0;
    shade = colour * mix(1.0, ambient + diffuse * cosine, lit);
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// Each pixel takes the shade interpolated from the corners, fully opaque.
constexpr const char* kFragmentShader = R"(#version 120
varying vec3 shade;
void main() { gl_FragColor = vec4(shade, 1.0); }
)";

}  // namespace

ReliefView::ReliefView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("ReliefView");
    setMinimumSize(320, 240);
    setFocusPolicy(Qt::StrongFocus);
    wheelRest_.setSingleShot(true);
    // A wheel gives no release event, so the view counts as still once 300 ms pass without a step.
    wheelRest_.setInterval(300);
    connect(&wheelRest_, &QTimer::timeout, this, [this] { SetTurning(false); });
}

void ReliefView::SetTurning(bool turning) {
    // A repaint is asked for only when the flag really changes.
    if (turning == turning_) return;
    turning_ = turning;
    update();
}

ReliefView::~ReliefView() {
    // Without a context initializeGL never ran and there is nothing to free; makeCurrent is needed
    // because deleting buffers and the shader program acts on the current context.
    if (!context()) return;
    makeCurrent();
    // A zero first name means glGenBuffers never ran, since all four are made together.
    if (buffers_[0]) glDeleteBuffers(4, buffers_);
    program_.reset();
    doneCurrent();
}

void ReliefView::SetScene(Scene scene) {
    scene_ = std::move(scene);
    if (!cameraMoved_) camera_.Fit(scene_.Extent(), Aspect());
    // The data goes to the buffers in the next paintGL, where the context is current.
    uploaded_ = false;
    update();
}

float ReliefView::Aspect() const {
    // Clamping to 1 keeps the ratio finite for a collapsed widget: 900 by 0 gives 900.
    return static_cast<float>(std::max(1, width())) / static_cast<float>(std::max(1, height()));
}

void ReliefView::ResetView() {
    camera_.Fit(scene_.Extent(), Aspect());
    // Clearing the flag lets later scenes and resizes refit the camera again.
    cameraMoved_ = false;
    update();
}

void ReliefView::initializeGL() {
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    program_->bindAttributeLocation("position", 0);
    program_->bindAttributeLocation("normal", 1);
    program_->bindAttributeLocation("colour", 2);
    program_->link();
    glGenBuffers(4, buffers_);
    // A fresh context has empty buffers, so the scene must be sent again.
    uploaded_ = false;
}

void ReliefView::Upload() {
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(scene_.vertices.size() * sizeof(SceneVertex)),
                 scene_.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(scene_.triangles.size() * sizeof(std::uint32_t)),
                 scene_.triangles.data(), GL_STATIC_DRAW);
    // Each line becomes two vertices with a zero normal, in the same layout as the triangle
    // corners, so one attribute setup serves both; lines draw with lit 0, so the normal is never
    // used.
    std::vector<SceneVertex> ends;
    ends.reserve(scene_.lines.size() * 2);
    for (const SceneLine& line : scene_.lines) {
        ends.push_back({line.from, {0, 0, 0}, line.colour});
        ends.push_back({line.to, {0, 0, 0}, line.colour});
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[2]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ends.size() * sizeof(SceneVertex)),
                 ends.data(), GL_STATIC_DRAW);
    const std::vector<std::uint32_t>& coarse =
        scene_.coarseTriangles.empty() ? scene_.triangles : scene_.coarseTriangles;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[3]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(coarse.size() * sizeof(std::uint32_t)), coarse.data(),
                 GL_STATIC_DRAW);
    coarseIndices_ = static_cast<int>(coarse.size());
    triangleIndices_ = static_cast<int>(scene_.triangles.size());
    lineVertices_ = static_cast<int>(ends.size());
    uploaded_ = true;
}

void ReliefView::paintGL() {
    if (!uploaded_) Upload();
    ++frames_;
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    const qreal ratio = devicePixelRatioF();
    // The viewport is in device pixels: a 900-wide widget at ratio 1.5 gives 1350.
    const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
    const Matrix4 m = camera_.ViewProjection(w, h);
    const Vec3 eye = camera_.Eye();
    program_->bind();
    // QMatrix4x4 reads sixteen floats row by row, so the transpose makes it take m.data() in the
    // other order.
    program_->setUniformValue("viewProjection", QMatrix4x4(m.data()).transposed());
    program_->setUniformValue("eye", QVector3D(eye[0], eye[1], eye[2]));
    // With lit at 1 a corner's shade is colour × (ambient + diffuse × cosine), where cosine is
    // |toEye·normal| / |toEye| capped at 1; with lit at 0 the colour passes unchanged.
    program_->setUniformValue("ambient", kAmbient);
    program_->setUniformValue("diffuse", kDiffuse);

    // Attribute locations 0, 1 and 2 were bound in initializeGL to position, normal and colour;
    // each sits k × sizeof(Vec3) into a SceneVertex.
    auto attributes = [this](unsigned buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const auto stride = static_cast<GLsizei>(sizeof(SceneVertex));
        for (int k = 0; k < 3; ++k) {
            glEnableVertexAttribArray(static_cast<GLuint>(k));
            glVertexAttribPointer(static_cast<GLuint>(k), 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(k * sizeof(Vec3)));
        }
    };
    // The surface pushed back a little, so that a path lying on it stays in front.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    program_->setUniformValue("lit", 1.0f);
    attributes(buffers_[0]);
    // Index buffer 3 holds the coarse triangles and 1 the full ones; both index the same vertex
    // buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[turning_ ? 3 : 1]);
    glDrawElements(GL_TRIANGLES, turning_ ? coarseIndices_ : triangleIndices_, GL_UNSIGNED_INT,
                   nullptr);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (lineVertices_ > 0) {
        program_->setUniformValue("lit", 0.0f);
        attributes(buffers_[2]);
        glDrawArrays(GL_LINES, 0, lineVertices_);
    }
    // Disabling the arrays keeps this state from leaking into Qt's own drawing.
    for (int k = 0; k < 3; ++k) glDisableVertexAttribArray(static_cast<GLuint>(k));
    program_->release();
}

void ReliefView::resizeGL(int, int) {
    if (!cameraMoved_) camera_.Fit(scene_.Extent(), Aspect());
}

void ReliefView::mousePressEvent(QMouseEvent* event) {
    // Storing the press point makes the first move's delta start from it.
    lastMouse_ = event->position().toPoint();
    SetTurning(true);
}

void ReliefView::mouseReleaseEvent(QMouseEvent*) { SetTurning(false); }

void ReliefView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint d = at - lastMouse_;
    lastMouse_ = at;
    // Left rotates, and right or middle pans scaled by the height; any other button leaves the
    // camera alone and does not mark it as moved.
    if (event->buttons() & Qt::LeftButton)
        camera_.Rotate(static_cast<float>(d.x()), static_cast<float>(d.y()));
    else if (event->buttons() & (Qt::RightButton | Qt::MiddleButton))
        camera_.Pan(static_cast<float>(d.x()), static_cast<float>(d.y()), height());
    else
        return;
    cameraMoved_ = true;
    update();
}

void ReliefView::wheelEvent(QWheelEvent* event) {
    // angleDelta is in eighths of a degree and 120 is one standard notch, so one notch forward
    // gives Zoom(1) and one back gives Zoom(-1).
    camera_.Zoom(static_cast<float>(event->angleDelta().y()) / 120);
    cameraMoved_ = true;
    SetTurning(true);
    wheelRest_.start();
    update();
}

}  // namespace vantorel
