// The scan screen on a machine without a camera, through its object and the real camera plugin:
// QR pictures made with qrencode put on the (in-process) clipboard and dropped as files, link text
// pasted and dropped, what is said when nothing usable comes; the picture chooser's filter, typed
// paths and remembered folder. The link that leads on is saved as the list saves it and its codes
// are checked against oathtool.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_names.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/bloc/account_bloc.h"
#include "utils/network/http_transport.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/otp_generator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qv;

namespace {

const QString accountLink =
    QStringLiteral("otpauth://totp/Paste:eve?secret=JBSWY3DPEHPK3PXP&issuer=Paste&digits=8");

const camera::CameraDescription imageSource{QString::fromLatin1(camera::imageSourceName),
                                            QStringLiteral("Image file"), QStringLiteral("external"), 0};

QString storedFolder() {
    return test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("pictureFolder")))
        .value_or(QString());
}

} // namespace

class TestScanWithoutCamera : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    QTemporaryDir pictures;
    std::unique_ptr<Navigator> navigator;

    QString encode(const QString &name, const QString &text) {
        const QString path = pictures.filePath(name);
        QProcess qrencode;
        qrencode.start(QStringLiteral("qrencode"),
                       {QStringLiteral("-o"), path, QStringLiteral("-s"), QStringLiteral("4"), text});
        qrencode.waitForFinished(10000);
        return qrencode.exitCode() == 0 ? path : QString();
    }

    ScanQrScreen *openScanner(const camera::CameraDescription &camera = imageSource) {
        auto *screen = new ScanQrScreen(camera);
        navigator->open(new Route(QStringLiteral("ScanQrScreen"), Route::Page, screen));
        return screen;
    }

    ScanQrScreen *readyScanner() {
        ScanQrScreen *screen = openScanner();
        if (!QTest::qWaitFor([screen] { return screen->cameraReady(); }, 5000))
            return nullptr;
        return screen;
    }

    QStringList listsOpened() const {
        QStringList texts;
        for (Route *r : navigator->routes())
            if (auto *list = qobject_cast<AccountListScreen *>(r->screen()))
                texts << list->scannedText.value_or(QString());
        return texts;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(pictures.isValid());
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
    }

    void init() {
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        navigator->open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
        QGuiApplication::clipboard()->clear();
    }

    // The list's push service asks for a relay token that nothing answers here: the call is ended
    // before the process, so no coroutine is left waiting on it.
    void cleanupTestCase() {
        net::abandonCalls();
        test::spin();
    }

    void cleanup() {
        for (const Account &a : test::runTask(DatabaseProvider::db().getAccounts()))
            test::runTask(DatabaseProvider::db().deleteAccount(a.accountId.value_or(QString())));
        Navigator::setInstance(nullptr);
        navigator.reset();
        test::spin();
    }

    // Without a camera the screen says so; a camera that cannot be opened counts as none.
    void noCamera() {
        ScanQrScreen *files = readyScanner();
        QVERIFY(files);
        QVERIFY(files->noCamera());
        ScanQrScreen *broken = openScanner(
            {QStringLiteral("/dev/no-such-camera"), QStringLiteral("Gone"), QStringLiteral("back"), 90});
        QTRY_VERIFY(broken->noCamera());
        QVERIFY(broken->offersImageFiles());
    }

    // A QR picture on the clipboard leads on with its link; the link's account is saved as the
    // list saves it and makes oathtool's codes (8 digits).
    void clipboardPicture() {
        const QString png = encode(QStringLiteral("paste.png"), accountLink);
        QVERIFY(!png.isEmpty());
        ScanQrScreen *screen = readyScanner();
        QVERIFY(screen);
        QGuiApplication::clipboard()->setImage(QImage(png));
        QVERIFY(screen->pasteFromClipboard());
        QTRY_COMPARE(listsOpened(), QStringList{accountLink});
        QVERIFY(screen->message().isEmpty());

        AccountBloc bloc;
        test::runTask(bloc.registerExternalAccount(listsOpened().first()));
        const QList<Account> accounts = test::runTask(DatabaseProvider::db().getAccounts());
        QCOMPARE(accounts.size(), 1);
        const auto inputs = otpInputs(accounts.first().key, accounts.first().deviceId);
        QVERIFY(inputs);
        const auto secret =
            test::runTask(SecureKeyValueStorage::instance().read(*accounts.first().accountId));
        QVERIFY(secret);
        const qint64 at = 1234567890;
        QProcess oathtool;
        oathtool.start(QStringLiteral("oathtool"),
                       {QStringLiteral("--totp"), QStringLiteral("-b"), QStringLiteral("-d"),
                        QStringLiteral("8"), QStringLiteral("-N"), QStringLiteral("@%1").arg(at),
                        QStringLiteral("JBSWY3DPEHPK3PXP")});
        QVERIFY(oathtool.waitForFinished(10000));
        QCOMPARE(otpCodeAt(*inputs, *secret, QDateTime::fromSecsSinceEpoch(at)).value_or(QString()),
                 QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed());
    }

    // What the clipboard holds when it does not lead on, and what the screen says.
    void clipboardThatLeadsNowhere_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("qrText");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << ""
                               << "main.camera.clipboard_empty";
        QTest::newRow("plain text") << "hello there"
                                    << ""
                                    << "main.camera.no_link";
        QTest::newRow("link in capitals") << "OTPAUTH://totp/A:b?secret=JBSWY3DP"
                                          << ""
                                          << "main.camera.no_link";
        QTest::newRow("picture without a code") << ""
                                                << "-"
                                                << "main.camera.no_code";
        QTest::newRow("picture of another code") << ""
                                                 << "hello"
                                                 << "main.camera.no_link";
    }
    void clipboardThatLeadsNowhere() {
        QFETCH(QString, text);
        QFETCH(QString, qrText);
        QFETCH(QString, message);
        ScanQrScreen *screen = readyScanner();
        QVERIFY(screen);
        if (qrText == QLatin1String("-")) {
            QImage blank(200, 200, QImage::Format_RGB32);
            blank.fill(Qt::white);
            QGuiApplication::clipboard()->setImage(blank);
        } else if (!qrText.isEmpty()) {
            QGuiApplication::clipboard()->setImage(QImage(encode(QStringLiteral("other.png"), qrText)));
        } else if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
        }
        screen->pasteFromClipboard();
        QTRY_COMPARE(screen->message(), message);
        test::spin(std::chrono::milliseconds(100));
        QVERIFY(listsOpened().isEmpty());
    }

    // Dropped on the window: a picture file, link text (the first line that is a link), a
    // link dragged as a URL. Text without a link is said so.
    void drops_data() {
        QTest::addColumn<bool>("pictureFile");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leadsOn");
        QTest::newRow("picture file") << true << ""
                                      << "" << true;
        QTest::newRow("link text") << false << ""
                                   << "Your key:\n  " + accountLink + "  \nthanks" << true;
        QTest::newRow("link as URL") << false << accountLink << "" << true;
        QTest::newRow("web page") << false << "https://example.com/"
                                  << "https://example.com/" << false;
        QTest::newRow("text file") << false << "file:///etc/hostname"
                                   << "" << false;
    }
    void drops() {
        QFETCH(bool, pictureFile);
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(bool, leadsOn);
        ScanQrScreen *screen = readyScanner();
        QVERIFY(screen);
        QList<QUrl> urls;
        if (pictureFile)
            urls << QUrl::fromLocalFile(encode(QStringLiteral("drop.png"), accountLink));
        else if (!url.isEmpty())
            urls << QUrl(url);
        QCOMPARE(screen->takeDrop(urls, text), leadsOn);
        if (leadsOn) {
            QTRY_COMPARE(listsOpened(), QStringList{accountLink});
        } else {
            QVERIFY(!screen->message().isEmpty());
            test::spin(std::chrono::milliseconds(100));
            QVERIFY(listsOpened().isEmpty());
        }
    }

    // The chooser filters as the user types, takes a typed path (a folder opens, a picture is
    // scanned) and opens next time where it was left, also in a new screen.
    void chooserFilterPathAndMemory() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Screenshots")));
        for (const char *name : {"beach.jpg", "Backup code.PNG", "cat.gif"}) {
            QFile f(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::copy(encode(QStringLiteral("code.png"), accountLink),
                            folder.filePath(QStringLiteral("Screenshots/code.png"))));
        ScanQrScreen *screen = readyScanner();
        QVERIFY(screen);
        screen->browse(folder.path());
        QCOMPARE(storedFolder(), QDir(folder.path()).absolutePath());

        const auto names = [screen] {
            QStringList list;
            for (const QVariant &entry : screen->filteredEntries())
                list << entry.toMap().value(QStringLiteral("name")).toString();
            return list;
        };
        screen->setPickerFilter(QStringLiteral("b"));
        QCOMPARE(names(), (QStringList{"Backup code.PNG", "beach.jpg"}));
        screen->setPickerFilter(QStringLiteral("CAT"));
        QCOMPARE(names(), QStringList{"cat.gif"});
        // Enter with one entry left opens it: an empty file is no picture, and that is said.
        QVERIFY(!screen->openTyped(QStringLiteral("CAT")));
        QCOMPARE(screen->message(), QStringLiteral("main.camera.not_a_picture"));
        screen->setPickerFilter(QStringLiteral("nothing"));
        QVERIFY(names().isEmpty());
        QVERIFY(!screen->openTyped(QStringLiteral("nothing")));

        // A typed relative folder opens (the filter goes), then a typed absolute picture path.
        QVERIFY(screen->openTyped(QStringLiteral("Screenshots")));
        QCOMPARE(screen->pickerFolder(), QDir(folder.filePath(QStringLiteral("Screenshots"))).absolutePath());
        QVERIFY(screen->pickerFilter().isEmpty());
        QCOMPARE(storedFolder(), screen->pickerFolder());

        ScanQrScreen *again = readyScanner();
        QVERIFY(again);
        again->browse();
        QTRY_COMPARE(again->pickerFolder(),
                     QDir(folder.filePath(QStringLiteral("Screenshots"))).absolutePath());
        QVERIFY(again->openTyped(folder.filePath(QStringLiteral("Screenshots/code.png"))));
        QTRY_COMPARE(listsOpened(), QStringList{accountLink});
    }
};

QTEST_MAIN(TestScanWithoutCamera)
#include "tst_scan_without_camera.moc"
