/*
 * Turns camera frames and still pictures into events for a listener object and searches them for
 * QR codes on the way. CameraSessions maps method names and argument maps onto sessions found by
 * id; a session must be created before the other calls can reach it. With a live camera,
 * initialize() starts the device, the surface emits images, and onFrame() forwards each one and
 * from time to time hands one to a background decode. scanImage() and scanPicture() decode in the
 * calling thread instead and also return a summary.
 */
#include "platform/plugins/camera/camera_session.h"

#include "platform/embedder/plugin_interface.h"
#include "platform/plugins/camera/qr_decoder.h"

#include <QCamera>
#include <QCameraInfo>
#include <QCameraViewfinderSettings>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace qv::plugins {

namespace {
// A decode takes tens of milliseconds; searching every frame would only heat the phone.
constexpr qint64 decodeIntervalMs = 150;
} // namespace

QList<QVideoFrame::PixelFormat>
FrameSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const {
    // Only buffers without a handle are accepted, because present() needs pixels it can map into
    // ordinary memory.
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_ARGB32, QVideoFrame::Format_ARGB32_Premultiplied,
            QVideoFrame::Format_RGB32,  QVideoFrame::Format_RGB24,
            QVideoFrame::Format_BGRA32, QVideoFrame::Format_BGR32,
            QVideoFrame::Format_RGB565, QVideoFrame::Format_YUV420P,
            QVideoFrame::Format_YV12,   QVideoFrame::Format_NV12,
            QVideoFrame::Format_NV21,   QVideoFrame::Format_UYVY,
            QVideoFrame::Format_YUYV,   QVideoFrame::Format_Jpeg};
}

bool FrameSurface::present(const QVideoFrame &frame) {
    // Converted here, in the presenting thread, so the queued signal carries an image and not the
    // camera's buffer.
    const QImage image = frame.image();
    if (image.isNull())
        return false;
    Q_EMIT frameArrived(image);
    return true;
}

CameraSession::CameraSession(int id, QString cameraName, QString preset, bool enableAudio, QObject *listener)
    : m_id(id)
    , m_cameraName(std::move(cameraName))
    , m_preset(std::move(preset))
    , m_enableAudio(enableAudio)
    , m_listener(listener) {
    // Frames may be presented from the capture thread; the session lives on the UI thread.
    connect(&m_surface, &FrameSurface::frameArrived, this, &CameraSession::onFrame, Qt::QueuedConnection);
}

// The camera is a child object, which the QObject base deletes only after the members are gone. It
// is stopped here while m_surface, its viewfinder, still exists.
CameraSession::~CameraSession() {
    if (m_camera) {
        m_camera->stop();
        m_camera->unload();
    }
}

bool CameraSession::isImageSource() const {
    return m_cameraName == QLatin1String(camera::imageSourceName);
}

// Takes the event by value, so adding the id changes only this copy. The listener is not owned:
// once it has been destroyed, events are dropped.
void CameraSession::send(QVariantMap event) {
    if (!m_listener)
        return;
    event.insert(QStringLiteral("cameraId"), m_id);
    // Queued, so the listener is called from its own event loop. A caller of scanImage() in the
    // listener's thread therefore has the return value before the events of that scan are
    // delivered.
    QMetaObject::invokeMethod(m_listener, "onCameraEvent", Qt::QueuedConnection, Q_ARG(QVariantMap, event));
}

void CameraSession::fail(const QString &code, const QString &description) {
    send({{QStringLiteral("event"), QStringLiteral("error")},
          {QStringLiteral("code"), code},
          {QStringLiteral("description"), description}});
}

// Opening runs in steps driven by the camera's status: load(), then LoadedStatus, where the size
// is chosen and start() called, then ActiveStatus, which reports initialized. A call while the
// camera is opening or open does nothing. A name that matches no camera leaves m_camera null, so a
// later call looks again.
void CameraSession::initialize() {
    if (m_initialized || m_camera)
        return;
    // There is no device to wait for, so the source is ready at once; the preview size is 0 by 0
    // since no picture has been chosen yet.
    if (isImageSource()) {
        m_initialized = true;
        send({{QStringLiteral("event"), QStringLiteral("initialized")},
              {QStringLiteral("previewWidth"), 0},
              {QStringLiteral("previewHeight"), 0}});
        return;
    }
    const QCameraInfo info(m_cameraName.toUtf8());
    if (info.isNull()) {
        fail(QStringLiteral("CameraAccess"), QStringLiteral("No camera named %1").arg(m_cameraName));
        return;
    }
    m_camera = new QCamera(info, this);
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error) { fail(QStringLiteral("CameraAccess"), m_camera->errorString()); });
    // The supported resolutions can be asked for only once the camera is loaded, hence the choice
    // in this handler. After m_initialized is set, a return to LoadedStatus, as stop() may cause,
    // does not start the camera again and a further ActiveStatus sends no second event.
    connect(m_camera, &QCamera::statusChanged, this, [this](QCamera::Status status) {
        if (status == QCamera::LoadedStatus && !m_initialized) {
            const QSize size = camera::pickResolution(m_camera->supportedViewfinderResolutions(), m_preset);
            // A camera that lists no resolutions gives an invalid size here and keeps its own
            // settings.
            if (size.isValid()) {
                QCameraViewfinderSettings settings = m_camera->viewfinderSettings();
                settings.setResolution(size);
                m_camera->setViewfinderSettings(settings);
            }
            m_camera->start();
        } else if (status == QCamera::ActiveStatus && !m_initialized) {
            m_initialized = true;
            const QSize size = m_camera->viewfinderSettings().resolution();
            send({{QStringLiteral("event"), QStringLiteral("initialized")},
                  {QStringLiteral("previewWidth"), size.width()},
                  {QStringLiteral("previewHeight"), size.height()}});
        }
    });
    m_camera->setCaptureMode(QCamera::CaptureViewfinder);
    m_camera->setViewfinder(&m_surface);
    // Comes last, because the status may change during the call and the handlers and viewfinder
    // must be in place by then.
    m_camera->load();
}

void CameraSession::onFrame(const QImage &image) {
    send({{QStringLiteral("event"), QStringLiteral("frame")}, {QStringLiteral("image"), image}});
    // The first frame is decoded at once, as the timer is not yet valid. With frames 33 ms apart,
    // the one at 132 ms is passed over and the one at 165 ms is taken; should the decode last 200
    // ms, the next is the one at 231 ms. Skipped frames are not kept, so no backlog can build up.
    if (!m_decoding && (!m_sinceDecode.isValid() || m_sinceDecode.elapsed() >= decodeIntervalMs))
        startDecoding(image);
}

// At most one decode runs at a time. The flag is set here and cleared in the finished handler,
// both in the session's thread, so it needs no lock. The interval counts from start to start, not
// from the end of a decode.
void CameraSession::startDecoding(const QImage &image) {
    m_decoding = true;
    m_sinceDecode.start();
    // Off the UI thread; a watcher that dies with the session drops a late result.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher] {
        m_decoding = false;
        const QStringList texts = watcher->result();
        // Deleted later and not at once, because this handler runs inside the watcher's own
        // signal.
        watcher->deleteLater();
        // Nothing is remembered between decodes, so a code that stays in view is reported again
        // after each of them.
        for (const QString &text : texts)
            send({{QStringLiteral("event"), QStringLiteral("qrCode")}, {QStringLiteral("text"), text}});
    });
    // Set after the handler is connected, so even a very quick decode cannot finish unheard. The
    // image is copied into the task and need not outlive this call.
    watcher->setFuture(QtConcurrent::run(camera::decodeQrCodes, image));
}

namespace {
// What a picture declares is not what its file holds: a PNG of zeros compresses about a
// thousandfold. Pictures up to this many pixels (16 M, more than most phone photos) are read
// as they are; larger ones are read scaled down to it, which keeps the memory of the decode
// at that size and a code's modules several pixels wide.
constexpr qint64 readPixels = 4096LL * 4096;
// A scaled read still walks every declared pixel, so what a picture may declare is bounded too.
constexpr qint64 maxDeclaredPixels = 16384LL * 16384;

// Widened before multiplying: 65536 by 65536 would overflow a 32-bit int.
qint64 pixelCount(const QSize &size) {
    return qint64(size.width()) * size.height();
}

// The square root spreads the reduction over both sides: 8192 by 8192 is four times readPixels, so
// the factor is 0.5 and the result 4096 by 4096. The short side of a very thin picture could
// truncate to 0, hence the minimum of 1. The size must not be empty; callers pass only those above
// readPixels.
QSize scaledToReadPixels(const QSize &size) {
    const double factor = std::sqrt(double(readPixels) / double(pixelCount(size)));
    return QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor)));
}

QVariantMap notLoaded() {
    return {{QStringLiteral("loaded"), false}, {QStringLiteral("codes"), 0}};
}
} // namespace

QVariantMap CameraSession::scanImage(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asked for before any pixels are decoded, so an oversized picture is refused without the cost
    // of reading it.
    const QSize declared = reader.size();
    // An icon file declares its directory's size (256 at most) and may hold a PNG of any size.
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
    // The length is given explicitly because the bytes begin with NUL, which would otherwise end
    // the literal at once.
    const bool icon = head == QByteArray("\0\0\1\0", 4) || head == QByteArray("\0\0\2\0", 4);
    if (!declared.isValid() || pixelCount(declared) > maxDeclaredPixels || icon)
        return notLoaded();
    if (pixelCount(declared) > readPixels)
        reader.setScaledSize(scaledToReadPixels(declared));
    // A failed read yields a null image, which scanPicture() answers with loaded false.
    return scanPicture(reader.read());
}

// Runs to the end in the calling thread and leaves the timer and flag of the live decode alone.
// The aspect ratio can be ignored when scaling because the target size already keeps it, up to
// rounding.
QVariantMap CameraSession::scanPicture(const QImage &picture) {
    if (picture.isNull() || pixelCount(picture.size()) > maxDeclaredPixels)
        return notLoaded();
    // A picture handed over whole (the clipboard's) is searched at the size a file is read at.
    const QImage image = pixelCount(picture.size()) > readPixels
                             ? picture.scaled(scaledToReadPixels(picture.size()), Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation)
                             : picture;
    // Sent before the codes, so the listener has the picture by the time it hears what was found
    // in it.
    send({{QStringLiteral("event"), QStringLiteral("frame")}, {QStringLiteral("image"), image}});
    const QStringList texts = camera::decodeQrCodes(image);
    for (const QString &text : texts)
        send({{QStringLiteral("event"), QStringLiteral("qrCode")}, {QStringLiteral("text"), text}});
    // Loaded true with 0 codes means the picture was fine but held no readable QR code.
    return {{QStringLiteral("loaded"), true}, {QStringLiteral("codes"), int(texts.size())}};
}

CameraSessions::CameraSessions() = default;
CameraSessions::~CameraSessions() = default;

// Must name the same methods as the branches of invoke(); one listed only here would end in its
// unknown method exception.
bool CameraSessions::handles(const QString &method) {
    static const QStringList methods = {QStringLiteral("create"), QStringLiteral("initialize"),
                                        QStringLiteral("scanImage"), QStringLiteral("scanPicture"),
                                        QStringLiteral("dispose")};
    return methods.contains(method);
}

bool CameraSessions::imageSourceEnabled() {
    // Only the exact value 0 switches the source off; an unset variable leaves it on.
    return qEnvironmentVariable("QUORVANT_IMAGE_CAMERA") != QLatin1String("0");
}

QVariantMap CameraSessions::imageSourceDescription() {
    // The same constant that isImageSource() compares with, so a session created under this name
    // becomes an image source.
    return {{QStringLiteral("name"), QString::fromLatin1(camera::imageSourceName)},
            {QStringLiteral("description"), QStringLiteral("Image file")},
            {QStringLiteral("lensDirection"), QStringLiteral("external")},
            {QStringLiteral("sensorOrientation"), 0}};
}

// A missing or non-numeric id is caught by ok, an unknown one by the lookup. The reference stays
// valid until that id is disposed.
CameraSession &CameraSessions::session(const QVariantMap &arguments) {
    bool ok = false;
    const int id = arguments.value(QStringLiteral("cameraId")).toInt(&ok);
    const auto it = m_sessions.find(id);
    if (!ok || it == m_sessions.end())
        throw platform::PluginException("camera: no camera with id " +
                                        arguments.value(QStringLiteral("cameraId")).toString().toStdString());
    return *it->second;
}

QVariant CameraSessions::invoke(const QString &method, const QVariantMap &arguments) {
    if (method == QLatin1String("create")) {
        const QString name = arguments.value(QStringLiteral("cameraName")).toString();
        auto *listener = arguments.value(QStringLiteral("listener")).value<QObject *>();
        if (name.isEmpty() || !listener)
            throw platform::PluginException("camera: create needs a camera name and a listener");
        // Ids only count up and are not reused after dispose, so a late event of an old session
        // cannot be taken for one of a newer session.
        const int id = m_nextId++;
        m_sessions.emplace(id, std::make_unique<CameraSession>(
                                   id, name, arguments.value(QStringLiteral("resolutionPreset")).toString(),
                                   arguments.value(QStringLiteral("enableAudio")).toBool(), listener));
        return id;
    }
    if (method == QLatin1String("initialize")) {
        session(arguments).initialize();
        return {};
    }
    if (method == QLatin1String("scanImage"))
        return session(arguments).scanImage(arguments.value(QStringLiteral("path")).toString());
    if (method == QLatin1String("scanPicture"))
        return session(arguments).scanPicture(arguments.value(QStringLiteral("image")).value<QImage>());
    if (method == QLatin1String("dispose")) {
        // Destroying the session stops its camera. An unknown id erases nothing and raises no
        // error; one that is no number converts to 0, which is never handed out since ids start at
        // 1.
        m_sessions.erase(arguments.value(QStringLiteral("cameraId")).toInt());
        return {};
    }
    throw platform::PluginException("camera: unknown method " + method.toStdString());
}

} // namespace qv::plugins
