// The QR scan screen's logic through its object, with the real camera plugin: which recognised
// texts count, that only the first leads on (to a new accounts list alone on the stack), picture
// files made with qrencode through the image-file source, a camera that cannot be opened, the
// close button and the picture chooser.

#include "task_runner.h"

#include "navigation/navigator.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_names.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace qv;

namespace {

const QString otpauthLink = QStringLiteral("otpauth://totp/ACME:bob?secret=JBSWY3DPEHPK3PXP&issuer=ACME");

const camera::CameraDescription imageSource{QString::fromLatin1(camera::imageSourceName),
                                            QStringLiteral("Image file"), QStringLiteral("external"), 0};

} // namespace

class TestScanQrScreen : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Navigator> navigator;
    Route *root = nullptr;

    QString encode(const QString &name, const QString &text) {
        const QString path = dir.filePath(name);
        QProcess qrencode;
        qrencode.start(QStringLiteral("qrencode"),
                       {QStringLiteral("-o"), path, QStringLiteral("-s"), QStringLiteral("5"), text});
        qrencode.waitForFinished(10000);
        return qrencode.exitCode() == 0 ? path : QString();
    }

    // Opens the scan screen above the root page, as the list's add dialog does.
    ScanQrScreen *openScanner(const camera::CameraDescription &camera) {
        auto *screen = new ScanQrScreen(camera);
        navigator->open(new Route(QStringLiteral("ScanQrScreen"), Route::Page, screen));
        return screen;
    }

    // The scanned texts the new lists were opened with.
    QStringList listsOpened() const {
        QStringList texts;
        for (Route *r : navigator->routes())
            if (auto *list = qobject_cast<AccountListScreen *>(r->screen()))
                texts << list->scannedText.value_or(QStringLiteral("<none>"));
        return texts;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
    }

    void init() {
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        root = new Route(QStringLiteral("AccountListScreen"), Route::Page);
        navigator->open(root);
    }

    void cleanup() {
        Navigator::setInstance(nullptr);
        navigator.reset();
        test::spin();
    }

    void acceptance_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("otpauth link") << otpauthLink << true;
        QTest::newRow("migration link") << "otpauth-migration://offline?data=CgA%3D" << true;
        QTest::newRow("enrollment link") << "quorvant://enroll?r=42" << true;
        QTest::newRow("bare scheme word") << "quorvant" << true;
        QTest::newRow("plain word") << "hello" << false;
        QTest::newRow("scheme in capitals") << "OTPAUTH://TOTP/ACME:bob?secret=JBSWY3DPEHPK3PXP" << false;
        QTest::newRow("Quorvant capitalised") << "Quorvant://enroll?r=42" << false;
        QTest::newRow("shorter than the word") << "otpaut" << false;
        QTest::newRow("blank first") << " otpauth://totp/x?secret=AA" << false;
        QTest::newRow("empty") << "" << false;
    }
    void acceptance() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(ScanQrScreen::isAcceptable(text), accepted);
        QPointer<ScanQrScreen> screen = openScanner(imageSource);
        screen->onQRViewCreated(text);
        QCOMPARE(screen->scanned(), accepted);
        if (accepted) {
            // A new list alone on the stack: the old list and the scanner are gone.
            QCOMPARE(navigator->depth(), 1);
            QCOMPARE(listsOpened(), QStringList{text});
            QVERIFY(navigator->top() != root);
        } else {
            QCOMPARE(navigator->depth(), 2);
            QCOMPARE(navigator->top()->screen(), screen.data());
        }
    }

    void noTextIsIgnored() {
        ScanQrScreen *screen = openScanner(imageSource);
        screen->onQRViewCreated(std::optional<QString>());
        QVERIFY(!screen->scanned());
        QCOMPARE(navigator->depth(), 2);
    }

    // A burst of recognitions of the same code, and later codes, lead to one list only.
    void onlyTheFirstAcceptedTextLeadsOn() {
        QPointer<ScanQrScreen> screen = openScanner(imageSource);
        screen->onQRViewCreated(QStringLiteral("hello"));
        screen->onQRViewCreated(otpauthLink);
        screen->onQRViewCreated(otpauthLink);
        screen->onQRViewCreated(QStringLiteral("quorvant://enroll?r=1"));
        QCOMPARE(listsOpened(), QStringList{otpauthLink});
        QCOMPARE(navigator->depth(), 1);
    }

    // Picture files go through the same recognition stream as the camera's pictures.
    void pictureFilesThroughTheImageSource() {
        const QString hello = encode(QStringLiteral("hello.png"), QStringLiteral("hello"));
        const QString capitals = encode(QStringLiteral("caps.png"),
                                        QStringLiteral("OTPAUTH://TOTP/ACME:bob?secret=JBSWY3DPEHPK3PXP"));
        const QString link = encode(QStringLiteral("link.png"), otpauthLink);
        QVERIFY(!hello.isEmpty() && !capitals.isEmpty() && !link.isEmpty());

        QPointer<ScanQrScreen> screen = openScanner(imageSource);
        QTRY_VERIFY(screen->cameraReady());
        QVERIFY(screen->isSubscribed());
        QVERIFY(screen->offersImageFiles());

        QVERIFY(screen->scanImageFile(hello));
        QVERIFY(screen->scanImageFile(QUrl::fromLocalFile(capitals).toString()));
        test::spin(std::chrono::milliseconds(100));
        QVERIFY(!screen->scanned());
        QCOMPARE(navigator->depth(), 2);
        QVERIFY(!screen->controller()->frame().isNull());

        // The same code recognised three times in a row: one new list.
        QVERIFY(screen->scanImageFile(link));
        QVERIFY(screen->scanImageFile(link));
        screen->scanImageFile(link);
        QTRY_COMPARE(listsOpened(), QStringList{otpauthLink});
        test::spin(std::chrono::milliseconds(100));
        QCOMPARE(listsOpened(), QStringList{otpauthLink});
        QCOMPARE(navigator->depth(), 1);
        // The scanner went with its page, and its camera with it.
        QTRY_VERIFY(!screen);
    }

    void cameraThatCannotBeOpened() {
        QPointer<ScanQrScreen> screen =
            openScanner({QStringLiteral("/dev/no-such-camera"), {}, QStringLiteral("back"), 90});
        QSignalSpy failed(screen.data(), &ScanQrScreen::cameraFailed);
        QVERIFY(failed.wait(12000));
        QVERIFY(!screen->cameraReady());
        QVERIFY(!screen->isSubscribed());
        QVERIFY(!screen->controller()->errorDescription().isEmpty());
        // The user may still pick a picture, and can leave with the close button.
        QVERIFY(screen->offersImageFiles());
        screen->close();
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top(), root);
        QVERIFY(listsOpened().isEmpty());
    }

    void closeLeavesTheListAsItWas() {
        ScanQrScreen *screen = openScanner(imageSource);
        QTRY_VERIFY(screen->cameraReady());
        screen->close();
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top(), root);
    }

    void pictureChooser() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Screenshots")));
        for (const char *name : {"b.PNG", "a.jpg", "notes.txt", "c.gif"}) {
            QFile f(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ScanQrScreen *screen = openScanner(imageSource);
        screen->browse(folder.path());
        QCOMPARE(screen->pickerFolder(), QDir(folder.path()).absolutePath());
        QStringList names;
        for (const QVariant &entry : screen->pickerEntries())
            names << entry.toMap().value(QStringLiteral("name")).toString() +
                         (entry.toMap().value(QStringLiteral("folder")).toBool() ? QStringLiteral("/")
                                                                                 : QString());
        QCOMPARE(names, (QStringList{"../", "Screenshots/", "a.jpg", "b.PNG", "c.gif"}));
        // A folder that does not exist falls back to the usual one.
        screen->browse(folder.filePath(QStringLiteral("gone")));
        QCOMPARE(screen->pickerFolder(), QDir(ScanQrScreen::defaultPickerFolder()).absolutePath());
    }
};

QTEST_MAIN(TestScanQrScreen)
#include "tst_scan_qr_screen.moc"
