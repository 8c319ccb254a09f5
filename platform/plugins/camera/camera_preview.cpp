/*
 * Paints a controller's latest picture, or its error text, into a QML item. The controller's
 * signals only schedule a repaint; paint() then reads the current state afresh, so frames that
 * arrive between two repaints are skipped.
 */
#include "platform/plugins/camera/camera_preview.h"

#include "platform/plugins/camera/camera_controller.h"

#include <QPainter>
#include <QQmlEngine>

#include <mutex>

namespace qv::camera {

CameraPreview::CameraPreview(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

QObject *CameraPreview::controller() const {
    return m_controller;
}

void CameraPreview::setController(QObject *object) {
    // An object of another type casts to null and so clears the controller.
    auto *controller = qobject_cast<CameraController *>(object);
    if (controller == m_controller)
        return;
    // Without this the former controller would go on repainting the item.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        const auto repaint = [this] {
            update();
            Q_EMIT pictureChanged();
        };
        connect(m_controller, &CameraController::frameChanged, this, repaint);
        connect(m_controller, &CameraController::valueChanged, this, repaint);
        // The controller's end changes the picture too, and the two signals above do not report
        // it.
        connect(m_controller, &QObject::destroyed, this, repaint);
    }
    update();
    Q_EMIT controllerChanged();
    Q_EMIT pictureChanged();
}

bool CameraPreview::hasPicture() const {
    // An error hides the last frame, in line with paint(), which draws the text first and returns.
    return m_controller && m_controller->errorDescription().isEmpty() && !m_controller->frame().isNull();
}

void CameraPreview::paint(QPainter *painter) {
    if (!m_controller)
        return;
    if (const QString error = m_controller->errorDescription(); !error.isEmpty()) {
        painter->setPen(Qt::white);
        QFont font = painter->font();
        font.setPixelSize(16);
        painter->setFont(font);
        painter->drawText(boundingRect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap,
                          QStringLiteral("Error: ") + error);
        return;
    }
    const QImage frame = m_controller->frame();
    if (frame.isNull())
        return;
    // The sensor is mounted turned against the upright display; the image source is upright.
    const int turn =
        ((m_controller->isImageSource() ? 0 : m_controller->sensorOrientation()) % 360 + 360) % 360;
    // turn lies in 0 to 359 by now, so -90 has become 270. A quarter turn swaps the sides: a
    // 1280x720 frame at 90 fills 720x1280, which fits a 360x800 item as 360x640.
    const QSizeF upright =
        (turn == 90 || turn == 270) ? QSizeF(frame.height(), frame.width()) : QSizeF(frame.size());
    const QSizeF fitted = upright.scaled(size(), Qt::KeepAspectRatio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the middle of the item first, so that the rotation turns the picture
    // about its centre.
    painter->translate(width() / 2, height() / 2);
    painter->rotate(turn);
    // The painter's axes are turned now, so the rectangle takes the frame's own orientation:
    // 360x640 goes back to 640x360, starting at -320, -180.
    const QSizeF drawn = (turn == 90 || turn == 270) ? fitted.transposed() : fitted;
    painter->drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), frame);
}

void CameraPreview::registerType() {
    // Repeated calls register the type once; the first must come before QML that uses it is
    // loaded.
    static std::once_flag once;
    std::call_once(once, [] { qmlRegisterType<CameraPreview>("Quorvant", 1, 0, "CameraPreview"); });
}

} // namespace qv::camera
