#pragma once

#include "platform/plugins/camera/camera.h"
#include "platform/plugins/camera/camera_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class Route;

// QR scanning: the live camera picture under two dark bands, and the first recognised text of
// the app's kinds handed to a new accounts list. Where the camera is the image-file source (a
// machine without a camera), the user picks a picture file instead; its codes come through the
// same recognition stream.
class ScanQrScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::camera::CameraController *controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(bool cameraReady READ cameraReady NOTIFY controllerChanged)
    Q_PROPERTY(bool offersImageFiles READ offersImageFiles NOTIFY controllerChanged)
    Q_PROPERTY(bool scanned READ scanned NOTIFY scannedChanged)
    Q_PROPERTY(QString pickerFolder READ pickerFolder NOTIFY pickerChanged)
    Q_PROPERTY(QVariantList pickerEntries READ pickerEntries NOTIFY pickerChanged)
    // There is no camera: the picture comes from a file, the clipboard or a drop.
    Q_PROPERTY(bool noCamera READ noCamera NOTIFY controllerChanged)
    // The chooser's entries whose names hold the typed filter (the way to the parent kept).
    Q_PROPERTY(QString pickerFilter READ pickerFilter WRITE setPickerFilter NOTIFY pickerChanged)
    Q_PROPERTY(QVariantList filteredEntries READ filteredEntries NOTIFY pickerChanged)
    // Localisation key of what the last paste, drop or picture gave when it led nowhere.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "ScanQrScreen";
    // Opens the camera at once (initCamera), as the page is about to be shown.
    explicit ScanQrScreen(camera::CameraDescription camera, QObject *parent = nullptr);
    // A page of a new scanner reading from `camera`.
    static Route *newRoute(camera::CameraDescription camera);
    ~ScanQrScreen() override;

    const camera::CameraDescription &camera() const { return m_camera; }
    camera::CameraController *controller() const { return m_controller; }
    // The controller is initialised: the picture can be drawn.
    bool cameraReady() const;
    // The file picker is offered: the camera is the image-file source, or it could not be opened.
    bool offersImageFiles() const;
    bool scanned() const { return m_scanned; }
    bool isSubscribed() const { return bool(m_qrSubscription); }

    // Opens the camera (medium preset, audio off) and listens to its recognised texts. A camera
    // that cannot be opened leaves the screen up without picture and recognition.
    QCoro::Task<void> initCamera();

    // One recognised text. Only texts beginning with "quorvant" or "otpauth" (exact case) count,
    // and only the first of them: it opens a new accounts list with the text, alone on the stack.
    Q_INVOKABLE void onQRViewCreated(const QString &text);
    void onQRViewCreated(const std::optional<QString> &text);
    static bool isAcceptable(const QString &text);

    // The close button.
    Q_INVOKABLE void close();

    // Searches a picture file (a path or a file: URL); its codes arrive like the camera's, and
    // the picture is shown. False when it is no readable picture or the camera is not open.
    Q_INVOKABLE bool scanImageFile(const QString &pathOrUrl);

    // The in-app file picker: the entries of one folder (sub-folders first, then pictures), as
    // maps {name, path, folder}; the first entry leads to the parent folder.
    // Without a folder: the last one shown (kept in the store), else the pictures folder.
    Q_INVOKABLE void browse(const QString &folder = {});
    QCoro::Task<void> browseRemembered();
    QString pickerFolder() const { return m_pickerFolder; }
    QVariantList pickerEntries() const { return m_pickerEntries; }
    static QString defaultPickerFolder();
    QString pickerFilter() const { return m_pickerFilter; }
    void setPickerFilter(const QString &filter);
    QVariantList filteredEntries() const;
    // Enter in the chooser's field: a typed folder opens, a typed picture file is scanned (a
    // path relative to the folder shown, "~" for home); else the only picture the filter leaves
    // is scanned. False when the text leads nowhere.
    Q_INVOKABLE bool openTyped(const QString &text);

    bool noCamera() const;
    QString message() const { return m_message; }

    // The clipboard: a link in its text, else the QR codes of its picture.
    Q_INVOKABLE bool pasteFromClipboard();
    // Text dropped on the window or pasted: the first line that is a link of the app's kinds.
    Q_INVOKABLE bool takeText(const QString &text);
    // Dropped items: a picture file is scanned, else link text is taken.
    Q_INVOKABLE bool takeDrop(const QList<QUrl> &urls, const QString &text);

Q_SIGNALS:
    void controllerChanged();
    void scannedChanged();
    void pickerChanged();
    // The camera could not be opened (the failure is swallowed; this only tells).
    void cameraFailed(const QString &description);
    void messageChanged();

private:
    camera::CameraDescription m_camera;
    QPointer<camera::CameraController> m_controller;
    QMetaObject::Connection m_qrSubscription;
    bool m_scanned = false;
    bool m_listening = false;
    bool m_failed = false;
    // Set by the destructor: a coroutine waking up during it leaves the screen alone.
    bool m_closing = false;
    void setMessage(const QString &key);
    void showFolder(const QString &folder);

    QString m_pickerFolder;
    QVariantList m_pickerEntries;
    QString m_pickerFilter;
    QString m_message;
    // Codes of a pasted picture still to come through the recognition stream.
    int m_pastedCodes = 0;
};

} // namespace qv
