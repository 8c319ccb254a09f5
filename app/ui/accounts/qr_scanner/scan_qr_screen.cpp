#include "ui/accounts/qr_scanner/scan_qr_screen.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "platform/plugins/camera/camera_controller.h"
#include "platform/plugins/camera/camera_preview.h"
#include "ui/accounts/accounts_list_screen.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace qv {

Route *ScanQrScreen::newRoute(camera::CameraDescription camera) {
    return new Route(QStringLiteral("ScanQrScreen"), Route::Page, new ScanQrScreen(std::move(camera)));
}

ScanQrScreen::ScanQrScreen(camera::CameraDescription camera, QObject *parent)
    : QObject(parent)
    , m_camera(std::move(camera)) {
    camera::CameraPreview::registerType();
    initCamera();
}

ScanQrScreen::~ScanQrScreen() {
    m_closing = true;
    QObject::disconnect(m_qrSubscription);
    // Ends a camera opening still under way; initCamera wakes up to a closing screen.
    if (m_controller)
        m_controller->release();
}

QObject *ScanQrScreen::controllerObject() const {
    return m_controller;
}

bool ScanQrScreen::cameraReady() const {
    return m_controller && m_controller->isInitialized();
}

bool ScanQrScreen::offersImageFiles() const {
    return m_failed || (m_controller && m_controller->isImageSource() && m_controller->isInitialized());
}

QCoro::Task<void> ScanQrScreen::initCamera() {
    QPointer<ScanQrScreen> self = this;
    // Audio is off: scanning never records.
    m_controller = new camera::CameraController(m_camera, camera::ResolutionPreset::medium, false, this);
    Q_EMIT controllerChanged();
    QPointer<camera::CameraController> controller = m_controller;
    try {
        co_await controller->initialize();
        if (!self || m_closing || !controller)
            co_return;
        if (camera::CameraController::hasQrStream())
            m_qrSubscription = connect(controller, &camera::CameraController::qrCodeRecognized, this,
                                       [this](const QString &text) { onQRViewCreated(text); });
    } catch (const camera::CameraException &e) {
        // No picture and no recognition; the bands, texts and close button still work.
        if (!self || m_closing)
            co_return;
        qDebug().noquote() << "The camera cannot be opened:" << e.what();
        m_failed = true;
        Q_EMIT cameraFailed(e.description());
    }
    if (self && !m_closing)
        Q_EMIT controllerChanged();
}

bool ScanQrScreen::isAcceptable(const QString &text) {
    return text.startsWith(QLatin1String("quorvant")) || text.startsWith(QLatin1String("otpauth"));
}

void ScanQrScreen::onQRViewCreated(const std::optional<QString> &text) {
    if (!text || !isAcceptable(*text) || m_scanned)
        return;
    m_scanned = true;
    Q_EMIT scannedChanged();
    // The start page "/" left the stack when the start routed, so no page is kept below the new
    // list: it is alone on the stack, as the list is after start-up.
    if (Navigator *navigator = Navigator::instance())
        navigator->replaceAll(AccountListScreen::newRoute(*text));
}

void ScanQrScreen::onQRViewCreated(const QString &text) {
    onQRViewCreated(std::optional<QString>(text));
}

void ScanQrScreen::close() {
    closeScreenLayer(this);
}

bool ScanQrScreen::scanImageFile(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    return m_controller && m_controller->scanImageFile(path);
}

QString ScanQrScreen::defaultPickerFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void ScanQrScreen::browse(const QString &folder) {
    QDir dir(folder.isEmpty() ? (m_pickerFolder.isEmpty() ? defaultPickerFolder() : m_pickerFolder) : folder);
    if (!dir.exists())
        dir = QDir(defaultPickerFolder());
    m_pickerFolder = dir.absolutePath();
    m_pickerEntries.clear();
    const auto entry = [](const QString &name, const QString &path, bool isFolder) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("folder"), isFolder}};
    };
    if (QDir parent = dir; parent.cdUp())
        m_pickerEntries.append(entry(QStringLiteral(".."), parent.absolutePath(), true));
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        m_pickerEntries.append(entry(info.fileName(), info.absoluteFilePath(), true));
    static const QStringList pictures = {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),
                                         QStringLiteral("*.jpeg"), QStringLiteral("*.gif"),
                                         QStringLiteral("*.bmp"),  QStringLiteral("*.webp")};
    for (const QFileInfo &info : dir.entryInfoList(pictures, QDir::Files, QDir::Name | QDir::IgnoreCase))
        m_pickerEntries.append(entry(info.fileName(), info.absoluteFilePath(), false));
    Q_EMIT pickerChanged();
}

} // namespace qv
