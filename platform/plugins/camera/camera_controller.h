#pragma once

#include "platform/plugins/camera/camera.h"
#include "platform/plugins/camera/camera_names.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "platform/support/errors.h"

namespace qv::camera {

// The camera layer's own failure: the camera cannot be opened (no such device, no access, a
// busy device, no native half). `code` names the kind, `what()` the description.
class CameraException : public Exception {
public:
    CameraException(QString code, const QString &description)
        : Exception(description.toStdString())
        , m_code(std::move(code)) {}
    QString code() const { return m_code; }
    QString description() const { return QString::fromStdString(what()); }

private:
    QString m_code;
};

// A camera description as it travels in screen arguments.
QVariantMap toVariantMap(const CameraDescription &camera);
CameraDescription cameraFromVariantMap(const QVariantMap &map);

enum class ResolutionPreset { low, medium, high, max };

// Application half of one camera: it opens the camera through the native half, keeps the
// latest picture for the preview and passes on the text of every QR code the native half
// recognises, from the live picture or from an image file.
class CameraController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY valueChanged)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY valueChanged)
    Q_PROPERTY(bool isImageSource READ isImageSource CONSTANT)
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(int sensorOrientation READ sensorOrientation CONSTANT)
public:
    CameraController(CameraDescription description, ResolutionPreset preset, bool enableAudio = true,
                     QObject *parent = nullptr);
    ~CameraController() override;

    const CameraDescription &description() const { return m_description; }
    ResolutionPreset resolutionPreset() const { return m_preset; }
    bool enableAudio() const { return m_enableAudio; }

    // Completes when the camera is open and delivers pictures. Throws CameraException when it
    // cannot be opened (also when it does not answer within 10 s); calling it again after that
    // throws the same.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }
    // The camera layer's error text, empty while there is none.
    QString errorDescription() const { return m_error; }
    // The source lists no real camera but lets the user pick an image file.
    bool isImageSource() const;
    // Size of the live picture; invalid for the image-file source or before initialisation.
    QSize previewSize() const { return m_previewSize; }
    int sensorOrientation() const { return m_description.sensorOrientation; }

    // The latest picture (a camera frame, or the last image file scanned); null before the first.
    QImage frame() const { return m_frame; }

    // Searches an image file for QR codes; each found text comes through qrCodeRecognized like
    // those of the live picture, and the image becomes the picture. False when the file is no
    // readable image or the camera is not open.
    Q_INVOKABLE bool scanImageFile(const QString &path);
    // The same for a picture in memory (pasted). Returns the number of codes found, or -1 when
    // the picture is unusable (empty, too large) or the camera is not open.
    int scanPicture(const QImage &picture);

    // Whether this platform reports recognised QR codes at all.
    static bool hasQrStream() { return true; }

    // Frees the camera; later events are dropped. Also done on destruction.
    void release();

    // Event entry of the native half (queued calls by name).
    Q_INVOKABLE void onCameraEvent(const QVariantMap &event);

Q_SIGNALS:
    void valueChanged();
    void frameChanged();
    // One recognised QR code: the stream of recognised texts.
    void qrCodeRecognized(const QString &text);
    void initializeFinished();

private:
    CameraDescription m_description;
    ResolutionPreset m_preset;
    bool m_enableAudio;
    int m_cameraId = 0;
    bool m_initialized = false;
    bool m_released = false;
    QString m_errorCode;
    QString m_error;
    QSize m_previewSize;
    QImage m_frame;
};

} // namespace qv::camera
