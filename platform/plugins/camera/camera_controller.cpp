/*
 * Drives one camera through calls to the native half and through the events it sends back.
 * initialize() creates the camera there and waits for initializeFinished, which onCameraEvent
 * emits on success or failure and release() emits to end a pending wait. The id that create
 * returns ties the two sides together: it goes with each later call, and events with another id
 * are dropped. Errors are kept as a code and a text, which initialize() throws and the preview
 * shows.
 */
#include "platform/plugins/camera/camera_controller.h"

#include "platform/embedder/application.h"
#include "platform/support/wait.h"

#include <QPointer>

#include <chrono>

namespace qv::camera {

namespace {

const QString channel = QStringLiteral("camera");
// Opening a camera takes a moment; one that never answers must not keep the screen waiting.
constexpr std::chrono::seconds openTimeout{10};

QString presetName(ResolutionPreset preset) {
    switch (preset) {
    case ResolutionPreset::low:
        return QStringLiteral("low");
    case ResolutionPreset::medium:
        return QStringLiteral("medium");
    case ResolutionPreset::high:
        return QStringLiteral("high");
    // max leaves the switch so that each path returns a name, while the lack of a default lets the
    // compiler warn about a preset without a case.
    case ResolutionPreset::max:
        break;
    }
    return QStringLiteral("max");
}

} // namespace

QVariantMap toVariantMap(const CameraDescription &camera) {
    return {{QStringLiteral("name"), camera.name},
            {QStringLiteral("description"), camera.description},
            {QStringLiteral("lensDirection"), camera.lensDirection},
            {QStringLiteral("sensorOrientation"), camera.sensorOrientation}};
}

// A missing key gives an empty string or 0 instead of an error, so an incomplete map still yields
// a description.
CameraDescription cameraFromVariantMap(const QVariantMap &map) {
    CameraDescription camera;
    camera.name = map.value(QStringLiteral("name")).toString();
    camera.description = map.value(QStringLiteral("description")).toString();
    camera.lensDirection = map.value(QStringLiteral("lensDirection")).toString();
    camera.sensorOrientation = map.value(QStringLiteral("sensorOrientation")).toInt();
    return camera;
}

CameraController::CameraController(CameraDescription description, ResolutionPreset preset, bool enableAudio,
                                   QObject *parent)
    : QObject(parent)
    , m_description(std::move(description))
    , m_preset(preset)
    , m_enableAudio(enableAudio) {}

CameraController::~CameraController() {
    release();
}

bool CameraController::isImageSource() const {
    return m_description.name == QLatin1String(imageSourceName);
}

QCoro::Task<void> CameraController::initialize() {
    if (m_initialized)
        co_return;
    // While the camera is not open, a stored error or an earlier release ends the call here.
    // m_errorCode is never cleared, so another try at opening needs a new controller.
    if (!m_errorCode.isEmpty() || m_released)
        throw CameraException(m_errorCode.isEmpty() ? QStringLiteral("CameraDisposed") : m_errorCode,
                              m_error.isEmpty() ? QStringLiteral("The camera was released") : m_error);
    // Code that runs during the wait may delete this controller. The QPointer is null then, and it
    // is checked before a member is touched again.
    QPointer<CameraController> self = this;
    // A second call made while the first still waits finds the id set, so it creates no second
    // camera and joins the wait for the same signal.
    if (m_cameraId == 0) {
        try {
            const QVariantMap arguments{{QStringLiteral("cameraName"), m_description.name},
                                        {QStringLiteral("resolutionPreset"), presetName(m_preset)},
                                        {QStringLiteral("enableAudio"), m_enableAudio},
                                        {QStringLiteral("listener"), QVariant::fromValue<QObject *>(this)}};
            // The id is stored before the second native call: if that one throws, release() still
            // has an id to dispose of.
            m_cameraId =
                platform::Application::invokeMethod(channel, QStringLiteral("create"), arguments).toInt();
            platform::Application::invokeMethod(channel, QStringLiteral("initialize"),
                                                {{QStringLiteral("cameraId"), m_cameraId}});
        } catch (const platform::PluginException &e) {
            // Any plugin failure in the two calls gets this one code, a missing native half
            // included; the text tells them apart.
            m_errorCode = QStringLiteral("CameraAccess");
            m_error = QString::fromUtf8(e.what());
            Q_EMIT valueChanged();
            throw CameraException(m_errorCode, m_error);
        }
    }
    // The native half answers with queued events, so none can arrive before this wait starts.
    const wait::Woken woken =
        co_await wait::forSignal(this, this, &CameraController::initializeFinished,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(openTimeout));
    const bool answered = woken == wait::Woken::Signalled;
    if (!self)
        throw CameraException(QStringLiteral("CameraDisposed"), QStringLiteral("The camera was released"));
    // The time-out is recorded only when neither an open camera nor an error has been noted, so an
    // earlier cause is not overwritten.
    if (!answered && !m_initialized && m_errorCode.isEmpty()) {
        m_errorCode = QStringLiteral("CameraTimeout");
        m_error = QStringLiteral("The camera did not open");
        Q_EMIT valueChanged();
    }
    // The signal only says that opening is over, for good or ill; m_initialized decides whether
    // the caller gets an exception.
    if (!m_initialized)
        throw CameraException(m_errorCode, m_error);
}

bool CameraController::scanImageFile(const QString &path) {
    if (m_cameraId == 0 || m_released || path.isEmpty())
        return false;
    try {
        const QVariantMap answer =
            platform::Application::invokeMethod(
                channel, QStringLiteral("scanImage"),
                {{QStringLiteral("cameraId"), m_cameraId}, {QStringLiteral("path"), path}})
                .toMap();
        return answer.value(QStringLiteral("loaded")).toBool();
    } catch (const platform::PluginException &) {
        // The failure is not put into m_error, because the preview would then show the error text
        // in place of the picture.
        return false;
    }
}

int CameraController::scanPicture(const QImage &picture) {
    if (m_cameraId == 0 || m_released || picture.isNull())
        return -1;
    try {
        const QVariantMap answer =
            platform::Application::invokeMethod(
                channel, QStringLiteral("scanPicture"),
                {{QStringLiteral("cameraId"), m_cameraId}, {QStringLiteral("image"), picture}})
                .toMap();
        // A picture that was read but holds no code gives loaded true and codes 0, so the result
        // is 0; -1 is kept for a picture that could not be used.
        return answer.value(QStringLiteral("loaded")).toBool() ? answer.value(QStringLiteral("codes")).toInt()
                                                               : -1;
    } catch (const platform::PluginException &) {
        return -1;
    }
}

void CameraController::release() {
    if (m_released)
        return;
    // Set before the signal and the native call, so that a release() reached again from a slot
    // returns at once and events arriving from now on are dropped.
    m_released = true;
    if (!m_initialized) {
        // A pending initialize ends now, not at its time-out.
        if (m_errorCode.isEmpty()) {
            // Filled in before the signal, since the waiting initialize() throws what these fields
            // hold. An earlier error keeps its own code and text.
            m_errorCode = QStringLiteral("CameraDisposed");
            m_error = QStringLiteral("The camera was released");
        }
        Q_EMIT initializeFinished();
    }
    // No id means that create never gave one, so the native half has nothing to free.
    if (m_cameraId == 0)
        return;
    try {
        platform::Application::invokeMethod(channel, QStringLiteral("dispose"),
                                            {{QStringLiteral("cameraId"), m_cameraId}});
    } catch (const platform::PluginException &) {
        // The native half is gone already, and the camera with it.
    }
}

void CameraController::onCameraEvent(const QVariantMap &event) {
    // Events are queued, so one may still arrive after release(). An event without a cameraId
    // reads as 0 and matches only while no id is stored.
    if (m_released || event.value(QStringLiteral("cameraId")).toInt() != m_cameraId)
        return;
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("frame")) {
        m_frame = event.value(QStringLiteral("image")).value<QImage>();
        Q_EMIT frameChanged();
    } else if (kind == QLatin1String("qrCode")) {
        Q_EMIT qrCodeRecognized(event.value(QStringLiteral("text")).toString());
    } else if (kind == QLatin1String("initialized")) {
        // The state is stored before the signals go out, because slots and the resumed
        // initialize() read it.
        m_initialized = true;
        m_previewSize = QSize(event.value(QStringLiteral("previewWidth")).toInt(),
                              event.value(QStringLiteral("previewHeight")).toInt());
        Q_EMIT valueChanged();
        Q_EMIT initializeFinished();
    } else if (kind == QLatin1String("error")) {
        m_errorCode = event.value(QStringLiteral("code")).toString();
        m_error = event.value(QStringLiteral("description")).toString();
        // An empty text counts as no error for the readers of errorDescription(), so the code
        // stands in for it.
        if (m_error.isEmpty())
            m_error = m_errorCode;
        Q_EMIT valueChanged();
        // Once the camera is open, a later error is told through valueChanged alone, and
        // m_initialized stays true.
        if (!m_initialized)
            Q_EMIT initializeFinished();
    }
}

} // namespace qv::camera
