#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

namespace qv::camera {

class CameraController;

// The live picture of a camera controller, for QML ("CameraPreview" in the module Quorvant):
// nothing until the first picture, "Error: " and the camera's error text when it failed, else
// the picture turned upright for the portrait display and scaled to fit, centred.
class CameraPreview : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
public:
    explicit CameraPreview(QQuickItem *parent = nullptr);

    QObject *controller() const;
    void setController(QObject *controller);
    bool hasPicture() const;

    void paint(QPainter *painter) override;

    // Registers the QML type once per process.
    static void registerType();

Q_SIGNALS:
    void controllerChanged();
    void pictureChanged();

private:
    QPointer<CameraController> m_controller;
};

} // namespace qv::camera
