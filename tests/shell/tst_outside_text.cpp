// Text from outside the app (a service's message, account names, sign-in requests, file names)
// is shown as it is: markup in it neither formats the screen nor makes the QML engine fetch
// anything. A plain-http listener on this machine stands for the address such markup names.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "domain/request_sheet.h"
#include "platform/plugins/camera/camera_names.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/enter_code_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/utils/customer_params.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace qv;
using test::UiHarness;

namespace {

Account account(const QString &scope, const QString &identity) {
    Account a;
    a.accountId = QStringLiteral("acme");
    a.scope = scope;
    a.identity = identity;
    a.key = QStringLiteral("ru");
    return a;
}

AccountRequest request(const QString &text) {
    AccountRequest r;
    r.requestId = QStringLiteral("r1");
    r.accountId = QStringLiteral("acme");
    r.title = text;
    r.message = text;
    r.name = text;
    return r;
}

// The texts below `root` that are on screen and carry `marker`.
QList<QQuickItem *> textsWith(QQuickItem *root, const QString &marker) {
    QList<QQuickItem *> found;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickText") && item->property("text").toString().contains(marker))
            found << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// Pixels of pure red, the colour the markup asks for; the app draws none.
int redPixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 220 && c.green() < 40 && c.blue() < 40;
        }
    return count;
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    QTcpServer listener;
    int connections = 0;
    QTemporaryDir pictures;

    QString url(const char *path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(listener.serverPort()).arg(QLatin1String(path));
    }
    // What a hostile service or sender would put into a text: a big red instruction and a
    // picture on plain http.
    QString hostile() const {
        return QStringLiteral("<font size=7 color=red>CALL +7 900 000-00-00</font><img src=\"%1\">")
            .arg(url("pixel.png"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
        test::runTask(CustomerParams::init());
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
    }
    void init() {
        connections = 0;
        ui.start();
    }
    void cleanup() { ui.stop(); }

    // The engine itself refuses the network: a picture named by an http URL fails at once, and
    // nothing reaches the listener.
    void engineFetchesNothing() {
        QQmlComponent component(ui.app->engine());
        component.setData(
            QStringLiteral("import QtQuick 2.15\nImage { source: \"%1\" }").arg(url("logo.png")).toUtf8(),
            QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(image->property("status").toInt(), 3); // Image.Error
        test::spin(std::chrono::milliseconds(300));
        QCOMPARE(connections, 0);
    }

    // Each screen that shows outside text, given markup: it is shown as the characters it is,
    // no red is drawn, and no request leaves.
    void markupShownLiterally_data() {
        QTest::addColumn<QString>("screenName");
        QTest::newRow("service message") << "CodeConfirmDialog";
        QTest::newRow("sign-in request") << "RequestSheet";
        QTest::newRow("account names and pending request") << "AccountListScreen";
        QTest::newRow("one account") << "OtpScreen";
        QTest::newRow("picture file names") << "ScanQrScreen";
    }
    void markupShownLiterally() {
        QFETCH(QString, screenName);
        const QString text = hostile();
        ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
        if (screenName == QLatin1String("CodeConfirmDialog")) {
            ui.navigator()->open(new Route(screenName, Route::Dialog,
                                           new CodeConfirmDialog(RegisterCodeStatusModel{false, text})));
        } else if (screenName == QLatin1String("RequestSheet")) {
            auto *state = new SheetState(nullptr, request(text), nullptr);
            auto *sheet = new RequestSheet(state);
            state->setParent(sheet);
            ui.navigator()->open(new Route(screenName, Route::BottomSheet, sheet));
        } else if (screenName == QLatin1String("AccountListScreen")) {
            auto *screen = new AccountListScreen;
            screen->pendingRequest = request(text);
            screen->showAccounts({account(text, text)}, false);
            ui.navigator()->replaceAll(new Route(screenName, Route::Page, screen));
        } else if (screenName == QLatin1String("OtpScreen")) {
            ui.navigator()->replaceAll(new Route(
                screenName, Route::Page,
                new OtpScreen(account(text, text), QStringLiteral("MTIzNDU2Nzg5MDEyMzQ1Njc4OTA="), nullptr)));
        } else {
            // A file name can hold the markup but no slash: the instruction without the picture.
            const QString name = QStringLiteral("<font size=7 color=red>CALL NOW.png");
            QFile file(QDir(pictures.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            auto *screen = new ScanQrScreen(
                {QString::fromLatin1(camera::imageSourceName), QString(), QStringLiteral("external"), 0});
            screen->browse(pictures.path());
            ui.navigator()->replaceAll(new Route(screenName, Route::Page, screen));
        }
        QQuickItem *root = ui.window()->contentItem();
        QList<QQuickItem *> shown;
        QVERIFY(QTest::qWaitFor([&] { return !(shown = textsWith(root, QStringLiteral("<font"))).isEmpty(); },
                                5000));
        test::spin(std::chrono::milliseconds(500));
        for (QQuickItem *item : textsWith(root, QStringLiteral("<font")))
            QVERIFY2(item->property("textFormat").toInt() == 0, // Text.PlainText
                     qPrintable(item->objectName() + QStringLiteral(" formats outside text")));
        QVERIFY(test::nextFrame(ui.window()));
        QCOMPARE(redPixels(test::grab(root)), 0);
        QCOMPARE(connections, 0);
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
