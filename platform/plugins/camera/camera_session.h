#pragma once

#include "platform/plugins/camera/camera_names.h"

#include <QAbstractVideoSurface>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <map>
#include <memory>

class QCamera;

namespace qv::plugins {

// Hands every viewfinder frame of the camera on as an image.
class FrameSurface : public QAbstractVideoSurface {
    Q_OBJECT
public:
    using QAbstractVideoSurface::QAbstractVideoSurface;
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame &frame) override;

Q_SIGNALS:
    void frameArrived(const QImage &image);
};

// One opened camera of the native half: the viewfinder, the QR search on its frames, and the
// image-file source that feeds the same search. Everything it has to tell goes to the
// application half's listener as events (a map with "event" and "cameraId"):
//   initialized {previewWidth, previewHeight}  error {code, description}
//   frame {image}                              qrCode {text}
class CameraSession : public QObject {
    Q_OBJECT
public:
    CameraSession(int id, QString cameraName, QString preset, bool enableAudio, QObject *listener);
    ~CameraSession() override;

    // Opens the camera; the outcome arrives as an initialized or error event.
    void initialize();
    // Reads the image file, shows it as the picture and searches it for QR codes, each found
    // text reported as a qrCode event. {"loaded": false} for a file that is no readable image.
    QVariantMap scanImage(const QString &path);
    // The same for a picture already in memory (the clipboard's), within the same size bounds.
    QVariantMap scanPicture(const QImage &picture);

    bool isImageSource() const;

private:
    void send(QVariantMap event);
    void fail(const QString &code, const QString &description);
    void onFrame(const QImage &image);
    void startDecoding(const QImage &image);

    const int m_id;
    const QString m_cameraName;
    const QString m_preset;
    // Kept for the record: the viewfinder never records, so there is no sound to switch off.
    const bool m_enableAudio;
    QPointer<QObject> m_listener;
    QCamera *m_camera = nullptr;
    FrameSurface m_surface;
    bool m_initialized = false;
    bool m_decoding = false;
    QElapsedTimer m_sinceDecode;
};

// The camera sessions of the native half, keyed by the id that `create` hands out.
class CameraSessions {
public:
    CameraSessions();
    ~CameraSessions();

    // Whether `method` is one of the session methods served here.
    static bool handles(const QString &method);
    // create {cameraName, resolutionPreset, enableAudio, listener} -> cameraId
    // initialize {cameraId}; scanImage {cameraId, path} -> {loaded, codes};
    // scanPicture {cameraId, image} -> {loaded, codes}; dispose {cameraId}
    // Throws platform::PluginException for unknown ids and bad arguments.
    QVariant invoke(const QString &method, const QVariantMap &arguments);

    // The image-file source is offered where Qt finds no camera, unless QUORVANT_IMAGE_CAMERA=0.
    static bool imageSourceEnabled();
    static QVariantMap imageSourceDescription();

private:
    CameraSession &session(const QVariantMap &arguments);
    std::map<int, std::unique_ptr<CameraSession>> m_sessions;
    int m_nextId = 1;
};

} // namespace qv::plugins
