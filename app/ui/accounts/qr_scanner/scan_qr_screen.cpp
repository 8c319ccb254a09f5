/*
 * Runs the scanner page, from opening the camera to handing one link to a new accounts list.
 * Camera codes, pasted text, dropped items and picture files all end in onQRViewCreated, where the
 * first acceptable text replaces the navigation stack. Pictures go through the controller and
 * their codes come back as its signal, so they need the subscription made in initCamera. A small
 * folder browser, fed by showFolder, supplies picture paths and remembers its folder in the
 * key-value store. The coroutines may wake up after the screen has gone, so they test a guarded
 * pointer and m_closing before touching members.
 */
#include "ui/accounts/qr_scanner/scan_qr_screen.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "platform/plugins/camera/camera_controller.h"
#include "platform/plugins/camera/camera_preview.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

namespace qv {

Route *ScanQrScreen::newRoute(camera::CameraDescription camera) {
    return new Route(QString::fromLatin1(viewName), Route::Page, new ScanQrScreen(std::move(camera)));
}

ScanQrScreen::ScanQrScreen(camera::CameraDescription camera, QObject *parent)
    : QObject(parent)
    , m_camera(std::move(camera)) {
    camera::CameraPreview::registerType();
    // The task is not kept: a QCoro coroutine starts at once and runs on without it. Signals sent
    // before its first suspension fall inside this constructor, where nobody is connected yet, so
    // a view must read the properties as well.
    initCamera();
}

ScanQrScreen::~ScanQrScreen() {
    // Comes before the release, which may resume initCamera on the spot. A QPointer to this object
    // is cleared only in the QObject destructor, so at this point only the flag tells the
    // coroutine to stop.
    m_closing = true;
    QObject::disconnect(m_qrSubscription);
    // Ends a camera opening still under way; initCamera wakes up to a closing screen.
    if (m_controller)
        m_controller->release();
}

// Ready once its codes are listened to, not merely once the camera has opened: a picture read in
// between would find nobody to hear its code.
bool ScanQrScreen::cameraReady() const {
    return m_listening && m_controller && m_controller->isInitialized();
}

// After a failed opening the files are offered without waiting for readiness; with an image-file
// source they are held back until its codes are heard.
bool ScanQrScreen::offersImageFiles() const {
    return m_failed || (m_controller && m_controller->isImageSource() && cameraReady());
}

QCoro::Task<void> ScanQrScreen::initCamera() {
    QPointer<ScanQrScreen> self = this;
    // Audio is off: scanning never records.
    m_controller = new camera::CameraController(m_camera, camera::ResolutionPreset::medium, false, this);
    Q_EMIT controllerChanged();
    // A guarded copy of its own, so that the controller can be tested after the wait without
    // reading a member of a screen that may be gone.
    QPointer<camera::CameraController> controller = m_controller;
    try {
        co_await controller->initialize();
        // The order matters: m_closing is a member and may be read only once `self` is known to be
        // alive.
        if (!self || m_closing || !controller)
            co_return;
        if (camera::CameraController::hasQrStream())
            m_qrSubscription = connect(controller, &camera::CameraController::qrCodeRecognized, this,
                                       [this](const QString &text) { onQRViewCreated(text); });
        // Set even where no recognition stream exists, so cameraReady can be true while
        // isSubscribed is false. It has to precede the controllerChanged below, which makes views
        // read cameraReady again.
        m_listening = true;
    } catch (const camera::CameraException &e) {
        // No picture and no recognition; the bands, texts and close button still work.
        if (!self || m_closing)
            co_return;
        qDebug().noquote() << "The camera cannot be opened:" << e.what();
        m_failed = true;
        Q_EMIT cameraFailed(e.description());
    }
    // Reached after success and failure alike, since both change what the properties give. The
    // screen is tested again because a handler of cameraFailed may have destroyed it.
    if (self && !m_closing)
        Q_EMIT controllerChanged();
}

bool ScanQrScreen::isAcceptable(const QString &text) {
    return text.startsWith(QLatin1String("quorvant")) || text.startsWith(QLatin1String("otpauth"));
}

void ScanQrScreen::onQRViewCreated(const std::optional<QString> &text) {
    // A pasted picture's code that is no link of ours is said so: the user acted and waits.
    if (text && !isAcceptable(*text) && m_pastedCodes > 0) {
        // Counts down one per foreign code: after a paste with two codes, two foreign texts set
        // the message (2, 1, 0) and a third, seen by the camera, is passed over in silence.
        --m_pastedCodes;
        setMessage(QStringLiteral("main.camera.no_link"));
    }
    if (!text || !isAcceptable(*text) || m_scanned)
        return;
    // Raised before navigating: a camera can report the same code again and again, and each later
    // report must stop at the test above.
    m_scanned = true;
    Q_EMIT scannedChanged();
    // The start page "/" left the stack when the start routed, so no page is kept below the new
    // list: it is alone on the stack, as the list is after start-up.
    if (Navigator *navigator = Navigator::instance())
        navigator->replaceAll(AccountListScreen::newRoute(*text));
}

void ScanQrScreen::onQRViewCreated(const QString &text) {
    // The explicit optional picks the other overload; passing `text` as it is would call this
    // method again without end.
    onQRViewCreated(std::optional<QString>(text));
}

void ScanQrScreen::close() {
    closeScreenLayer(this);
}

bool ScanQrScreen::scanImageFile(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    const bool loaded = m_controller && m_controller->scanImageFile(path);
    setMessage(loaded ? QString() : QStringLiteral("main.camera.not_a_picture"));
    return loaded;
}

// Unlike offersImageFiles, this does not wait until the image source is ready.
bool ScanQrScreen::noCamera() const {
    return m_failed || (m_controller && m_controller->isImageSource());
}

void ScanQrScreen::setMessage(const QString &key) {
    if (m_message == key)
        return;
    m_message = key;
    Q_EMIT messageChanged();
}

bool ScanQrScreen::takeText(const QString &text) {
    // Only the start of a long text is looked at: a link is a few KB at most.
    const QStringList lines = text.left(16 * maxLinkLength).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Trimming also removes the carriage return that Windows line ends leave after the split.
        const QString candidate = line.trimmed();
        if (candidate.size() <= maxLinkLength && isAcceptable(candidate)) {
            setMessage({});
            // True means that a link was found, not that a list was opened: with m_scanned already
            // set, the call does nothing more.
            onQRViewCreated(candidate);
            return true;
        }
    }
    setMessage(QStringLiteral("main.camera.no_link"));
    return false;
}

bool ScanQrScreen::pasteFromClipboard() {
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const QString text = mime && mime->hasText() ? mime->text() : QString();
    // A failed try is not the end: copied pictures and files often bring text along, such as a
    // name or path. The message takeText has set is then replaced by one of the branches below.
    if (!text.trimmed().isEmpty() && takeText(text))
        return true;
    if (mime && mime->hasImage()) {
        const int codes =
            m_controller ? m_controller->scanPicture(qvariant_cast<QImage>(mime->imageData())) : -1;
        // A negative result means there was no picture to search, and it must not reach the
        // counter, which holds the codes still expected.
        m_pastedCodes = std::max(codes, 0);
        // The codes found come through the recognition stream, like the camera's.
        setMessage(codes > 0 ? QString()
                             : QString::fromLatin1(codes == 0 ? "main.camera.no_code"
                                                              : "main.camera.not_a_picture"));
        return codes > 0;
    }
    // A picture file copied in a file manager.
    if (mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
        return scanImageFile(mime->urls().first().toLocalFile());
    setMessage(QString::fromLatin1(text.trimmed().isEmpty() ? "main.camera.clipboard_empty"
                                                            : "main.camera.no_link"));
    return false;
}

bool ScanQrScreen::takeDrop(const QList<QUrl> &urls, const QString &text) {
    // The first usable URL decides, even if its scan then fails. With a web address followed by a
    // picture file, the address is skipped and the file scanned; `text` counts only when no URL
    // was usable.
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return scanImageFile(url.toLocalFile());
        // A link dragged from a page arrives as a URL of its own scheme.
        if (isAcceptable(url.toString()))
            return takeText(url.toString());
    }
    return takeText(text);
}

QString ScanQrScreen::defaultPickerFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform may name a pictures folder that does not exist, hence the test on disk before
    // falling back to home.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void ScanQrScreen::browse(const QString &folder) {
    if (folder.isEmpty() && m_pickerFolder.isEmpty()) {
        browseRemembered();
        return;
    }
    // Without an argument the folder already shown is listed again, which picks up files added
    // since.
    showFolder(folder.isEmpty() ? m_pickerFolder : folder);
}

QCoro::Task<void> ScanQrScreen::browseRemembered() {
    QPointer<ScanQrScreen> self = this;
    const std::optional<QString> stored =
        co_await SecureKeyValueStorage::instance().read(storage_key::pictureFolder);
    if (!self || m_closing)
        co_return;
    // Nothing stored gives an empty name, and showFolder turns that, like a stored folder deleted
    // since, into the default one.
    showFolder(stored.value_or(QString()));
}

void ScanQrScreen::setPickerFilter(const QString &filter) {
    if (filter == m_pickerFilter)
        return;
    m_pickerFilter = filter;
    Q_EMIT pickerChanged();
}

QVariantList ScanQrScreen::filteredEntries() const {
    const QString filter = m_pickerFilter.trimmed();
    if (filter.isEmpty())
        return m_pickerEntries;
    QVariantList entries;
    for (const QVariant &entry : m_pickerEntries) {
        const QString name = entry.toMap().value(QStringLiteral("name")).toString();
        // The parent entry drops out as soon as a filter is typed. Otherwise a filter leaving one
        // picture would give two entries, and openTyped would not take it as the only match.
        if (name != QLatin1String("..") && name.contains(filter, Qt::CaseInsensitive))
            entries.append(entry);
    }
    return entries;
}

bool ScanQrScreen::openTyped(const QString &text) {
    QString typed = text.trimmed();
    if (typed.isEmpty())
        return false;
    // "~/Pictures" loses its first character and gets the home path in front; "~name" is not
    // expanded and counts as a relative name.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    else if (typed.startsWith(QLatin1String("file:")))
        typed = QUrl(typed).toLocalFile();
    // An absolute path passes through absoluteFilePath unchanged. The default folder stands in
    // until showFolder has run for the first time.
    const QFileInfo info(
        QDir(m_pickerFolder.isEmpty() ? defaultPickerFolder() : m_pickerFolder).absoluteFilePath(typed));
    if (info.isDir()) {
        showFolder(info.absoluteFilePath());
        return true;
    }
    if (info.isFile())
        return scanImageFile(info.absoluteFilePath());
    // Here m_pickerFilter decides, not `text`, so the view has to keep the filter in step with its
    // field. A lone folder opens just as a lone picture is scanned.
    const QVariantList entries = filteredEntries();
    if (entries.size() != 1)
        return false;
    const QVariantMap only = entries.first().toMap();
    if (only.value(QStringLiteral("folder")).toBool()) {
        showFolder(only.value(QStringLiteral("path")).toString());
        return true;
    }
    return scanImageFile(only.value(QStringLiteral("path")).toString());
}

void ScanQrScreen::showFolder(const QString &folder) {
    QDir dir(folder.isEmpty() ? defaultPickerFolder() : folder);
    if (!dir.exists())
        dir = QDir(defaultPickerFolder());
    // Compared before the assignment, so that listing the same folder again writes nothing to the
    // store. The first folder shown counts as a move, since m_pickerFolder starts out empty.
    const bool moved = m_pickerFolder != dir.absolutePath();
    m_pickerFolder = dir.absolutePath();
    // An old filter would hide entries of the new folder. It is cleared directly, not through
    // setPickerFilter, so that views hear one pickerChanged, after the entries are complete.
    m_pickerFilter.clear();
    if (moved)
        SecureKeyValueStorage::instance().write(storage_key::pictureFolder, m_pickerFolder);
    m_pickerEntries.clear();
    const auto entry = [](const QString &name, const QString &path, bool isFolder) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("folder"), isFolder}};
    };
    // cdUp changes the object it is called on, hence the copy; at the root it fails and the list
    // has no parent entry.
    if (QDir parent = dir; parent.cdUp())
        m_pickerEntries.append(entry(QStringLiteral(".."), parent.absolutePath(), true));
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        m_pickerEntries.append(entry(info.fileName(), info.absoluteFilePath(), true));
    static const QStringList pictures = {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),
                                         QStringLiteral("*.jpeg"), QStringLiteral("*.gif"),
                                         QStringLiteral("*.bmp"),  QStringLiteral("*.webp")};
    // QDir matches name patterns without regard to case by default, so "A.PNG" is listed too.
    for (const QFileInfo &info : dir.entryInfoList(pictures, QDir::Files, QDir::Name | QDir::IgnoreCase))
        m_pickerEntries.append(entry(info.fileName(), info.absoluteFilePath(), false));
    Q_EMIT pickerChanged();
}

} // namespace qv
