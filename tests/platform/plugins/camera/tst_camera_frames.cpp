// The camera plugin's picture side: QR codes found in pictures made by an independent encoder
// (qrencode), the capture size of a preset, and a camera opened through the embedder whose
// recognised texts, from a picture file, reach the application half.

#include "large_pictures.h"
#include "task_runner.h"

#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera.h"
#include "platform/plugins/camera/camera_controller.h"
#include "platform/plugins/camera/camera_names.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/camera/qr_decoder.h"

#include <QBuffer>
#include <QCameraInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qv;

namespace {

const QString otpauthLink =
    QStringLiteral("otpauth://totp/Example:alice@example.org?secret=JBSWY3DPEHPK3PXP&issuer=Example");

// A PNG of `text` as qrencode draws it (module size `scale`, quiet zone 4).
QString encode(const QTemporaryDir &dir, const QString &name, const QString &text, int scale = 6) {
    const QString path = dir.filePath(name);
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"),
                   {QStringLiteral("-o"), path, QStringLiteral("-s"), QString::number(scale),
                    QStringLiteral("-l"), QStringLiteral("M"), text});
    if (!qrencode.waitForFinished(10000) || qrencode.exitCode() != 0)
        return {};
    return path;
}

} // namespace

class TestCameraFrames : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty(), "qrencode is needed");
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
    }

    void decodesWhatQrencodeWrote_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("otpauth link") << otpauthLink;
        QTest::newRow("enrollment link")
            << QStringLiteral("quorvant://enroll?r=5f0c2a9e-7d1b-4c55-9a43-0e6f2b8d1c11");
        QTest::newRow("plain word") << QStringLiteral("hello");
        QTest::newRow("non-latin text") << QStringLiteral("Привет, ключ №1");
        QTest::newRow("long migration link")
            << QStringLiteral("otpauth-migration://offline?data=") +
                   QString(
                       QStringLiteral(
                           "CjMKCkhlbGxvId6tvu8SGGpvaG4uZG9lQGV4YW1wbGUub3JnGgdFeGFtcGxlIAEoATACEAEYASAA"))
                       .repeated(4);
    }
    void decodesWhatQrencodeWrote() {
        QFETCH(QString, text);
        const QString path = encode(dir, QStringLiteral("code.png"), text);
        QVERIFY(!path.isEmpty());
        QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(camera::decodeQrCodes(image), QStringList{text});
        // As a camera would see it: turned, smaller, on a grey page, lossy.
        QImage page(image.width() * 2, image.height() * 2, QImage::Format_RGB32);
        page.fill(QColor(200, 200, 200));
        QPainter painter(&page);
        painter.translate(page.width() / 2, page.height() / 2);
        painter.rotate(90);
        painter.drawImage(-image.width() / 2, -image.height() / 2, image);
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPG", 70);
        QCOMPARE(camera::decodeQrCodes(QImage::fromData(jpeg, "JPG")), QStringList{text});
    }

    void picturesWithoutOrWithSeveralCodes() {
        QImage blank(320, 240, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(camera::decodeQrCodes(blank).isEmpty());
        QVERIFY(camera::decodeQrCodes(QImage()).isEmpty());

        const QImage first(encode(dir, QStringLiteral("a.png"), QStringLiteral("first")));
        const QImage second(encode(dir, QStringLiteral("b.png"), QStringLiteral("second")));
        QImage both(first.width() + second.width() + 40, std::max(first.height(), second.height()),
                    QImage::Format_RGB32);
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, first);
        painter.drawImage(first.width() + 40, 0, second);
        painter.end();
        QStringList found = camera::decodeQrCodes(both);
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void presetPicksTheCaptureSize_data() {
        QTest::addColumn<QList<QSize>>("offered");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QSize>("chosen");
        const QList<QSize> webcam = {QSize(1280, 720), QSize(640, 480), QSize(320, 240), QSize(1920, 1080),
                                     QSize(800, 600)};
        QTest::newRow("medium") << webcam << "medium" << QSize(640, 480);
        QTest::newRow("low") << webcam << "low" << QSize(320, 240);
        QTest::newRow("high") << webcam << "high" << QSize(1280, 720);
        QTest::newRow("max") << webcam << "max" << QSize(1920, 1080);
        QTest::newRow("only large sizes")
            << QList<QSize>{QSize(1920, 1080), QSize(1280, 720)} << "medium" << QSize(1280, 720);
        QTest::newRow("none offered") << QList<QSize>{} << "medium" << QSize();
    }
    void presetPicksTheCaptureSize() {
        QFETCH(QList<QSize>, offered);
        QFETCH(QString, preset);
        QFETCH(QSize, chosen);
        QCOMPARE(camera::pickResolution(offered, preset), chosen);
    }

    // Without a camera the list offers the picture-file source, which feeds the same stream of
    // recognised texts as a live camera.
    void imageSourceFeedsTheRecognitionStream() {
        const auto cameras = test::runTask(camera::availableCameras());
        if (QCameraInfo::availableCameras().isEmpty()) {
            QCOMPARE(cameras.size(), 1);
            QCOMPARE(cameras[0].name, QString::fromLatin1(camera::imageSourceName));
        }
        qputenv("QUORVANT_IMAGE_CAMERA", "0");
        const auto withoutSource = test::runTask(camera::availableCameras());
        qunsetenv("QUORVANT_IMAGE_CAMERA");
        for (const auto &c : withoutSource)
            QVERIFY(c.name != QLatin1String(camera::imageSourceName));

        camera::CameraDescription source{
            QString::fromLatin1(camera::imageSourceName), {}, QStringLiteral("external"), 0};
        camera::CameraController controller(source, camera::ResolutionPreset::medium, false);
        QVERIFY(!controller.scanImageFile(encode(dir, QStringLiteral("early.png"), otpauthLink)));
        test::runTask(controller.initialize());
        QVERIFY(controller.isInitialized());
        QVERIFY(controller.isImageSource());

        QSignalSpy texts(&controller, &camera::CameraController::qrCodeRecognized);
        QSignalSpy frames(&controller, &camera::CameraController::frameChanged);
        const QString path = encode(dir, QStringLiteral("link.png"), otpauthLink);
        QVERIFY(controller.scanImageFile(path));
        QVERIFY(controller.scanImageFile(path));
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts[0][0].toString(), otpauthLink);
        QCOMPARE(texts[1][0].toString(), otpauthLink);
        QVERIFY(frames.size() >= 1);
        QCOMPARE(controller.frame().size(), QImage(path).size());

        // Not a picture: nothing recognised, the picture stays.
        QFile text(dir.filePath(QStringLiteral("note.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QVERIFY(!controller.scanImageFile(text.fileName()));
        QVERIFY(!controller.scanImageFile(dir.filePath(QStringLiteral("missing.png"))));

        // Released: later pictures are not taken.
        controller.release();
        QVERIFY(!controller.scanImageFile(path));
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(texts.size(), 2);
    }

    // What a picture declares is not what its file holds. One of more than 16 M pixels is read
    // scaled down to that, and a code in it is still found; one that declares absurdly many is not
    // read at all. Each file is a few hundred kilobytes at most.
    void largePicturesAreReadScaledDown() {
        camera::CameraDescription source{
            QString::fromLatin1(camera::imageSourceName), {}, QStringLiteral("external"), 0};
        camera::CameraController controller(source, camera::ResolutionPreset::medium, false);
        test::runTask(controller.initialize());
        QSignalSpy texts(&controller, &camera::CameraController::qrCodeRecognized);
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName()
                                                                                        : QString();
        };

        // 8192 x 8192: 256 MB as it is, 64 MB as read.
        const QString black = write(QStringLiteral("black.png"), test::blackPng(8192));
        QVERIFY(!black.isEmpty());
        // Where the kernel does not let the peak be reset, the picture's outcome is checked alone.
        const bool peakReset = test::resetMemoryPeak();
        const qint64 before = test::memoryKb("VmRSS");
        QVERIFY(controller.scanImageFile(black));
        QTRY_VERIFY(!controller.frame().isNull());
        const qint64 rise = test::memoryKb("VmHWM") - before;
        QCOMPARE(controller.frame().size(), QSize(4096, 4096));
        if (peakReset)
            QVERIFY2(rise < 160 * 1024, qPrintable(QStringLiteral("peak rose by %1 kB").arg(rise)));

        // 16385 x 16385: not read.
        const QString huge = write(QStringLiteral("huge.png"), test::blackPng(16385));
        QVERIFY(!huge.isEmpty());
        QVERIFY(!controller.scanImageFile(huge));
        // An icon file says 256 × 256 whatever its PNG entry holds: not read.
        const QString icon = write(QStringLiteral("black.ico"), test::iconHolding(test::blackPng(8192)));
        QVERIFY(!icon.isEmpty());
        QVERIFY(QImageReader(icon).size().width() <= 256);
        QVERIFY(!controller.scanImageFile(icon));

        // A code drawn 6000 pixels wide is found in the picture read at 16 M pixels.
        const QString large = encode(dir, QStringLiteral("large.png"), otpauthLink, 140);
        QVERIFY(!large.isEmpty());
        QVERIFY(QImageReader(large).size().width() > 6000);
        QVERIFY(controller.scanImageFile(large));
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts[0][0].toString(), otpauthLink);
        QVERIFY(qint64(controller.frame().width()) * controller.frame().height() <= 4096 * 4096);
        controller.release();
    }

    void cameraThatCannotBeOpened() {
        camera::CameraDescription missing{
            QStringLiteral("/dev/no-such-camera"), {}, QStringLiteral("back"), 90};
        camera::CameraController controller(missing, camera::ResolutionPreset::medium, false);
        QVERIFY_EXCEPTION_THROWN(test::runTask(controller.initialize()), camera::CameraException);
        QVERIFY(!controller.isInitialized());
        QVERIFY(!controller.errorDescription().isEmpty());
        // Asked again: the same failure, at once.
        QVERIFY_EXCEPTION_THROWN(test::runTask(controller.initialize(), std::chrono::milliseconds(100)),
                                 camera::CameraException);

        // No native half at all is the camera layer's failure too.
        platform::Application::unregisterPlugins();
        camera::CameraController orphan(missing, camera::ResolutionPreset::medium, false);
        QVERIFY_EXCEPTION_THROWN(test::runTask(orphan.initialize()), camera::CameraException);
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
    }
};

QTEST_MAIN(TestCameraFrames)
#include "tst_camera_frames.moc"
