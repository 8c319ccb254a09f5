// The customer's logo as the service sends it, over TLS from the stand-in service, shown by the
// real accounts list: raster pictures are shown; vector pictures, gzip'd ones that inflate to a
// gigabyte and rasters that declare too many pixels are dropped without keeping the UI busy, and
// are neither stored nor tried again at the next start.
#include "large_pictures.h"
#include "standin_fixture.h"
#include "ui_harness.h"

#include "app_notifier.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"
#include "shell/main.h"
#include "shell/plugin_registrant.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_logo.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <sys/stat.h>
#include <zlib.h>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray encoded(const char *format, QSize size = QSize(600, 200)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0x1E, 0x88, 0xE5));
    QPainter(&image).fillRect(size.width() / 10, size.height() / 5, size.width() / 3, size.height() / 2,
                              Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One 1 x 1 picture, as GIF writers leave it (Qt writes no GIF).
QByteArray tinyGif() {
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                      "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                      "D\x01\x00;",
                      43);
}

// One long path drawn 40,000 times: small to send, endless to draw.
QByteArray svgOfUses() {
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4000\" height=\"4000\">"
                     "<defs><path id=\"p\" fill=\"none\" stroke=\"#000\" d=\"M0 0";
    for (int i = 0; i < 30000; ++i)
        svg += " L" + QByteArray::number(i % 4000) + ' ' + QByteArray::number((i * 7) % 4000);
    svg += "\"/></defs>";
    for (int i = 0; i < 40000; ++i)
        svg += "<use xlink:href=\"#p\"/>";
    return svg + "</svg>";
}

// An SVG gzip'd (as .svgz files are) whose comment inflates to a gigabyte.
QByteArray inflatingSvgz() {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray packed;
    char out[1 << 16];
    const auto feed = [&](const QByteArray &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            packed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><!--", Z_NO_FLUSH);
    const QByteArray spaces(1 << 24, ' ');
    for (int i = 0; i < 64; ++i)
        feed(spaces, Z_NO_FLUSH);
    feed("--></svg>", Z_FINISH);
    deflateEnd(&z);
    return packed;
}

// The most the event loop stood still while it ran.
class Stalls : public QObject {
public:
    Stalls() {
        m_tick.start();
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_tick.restart()); });
        m_timer.start(20);
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_tick;
    qint64 m_longest = 0;
};

} // namespace

class TestCustomerLogo : public QObject {
    Q_OBJECT
    StandInFixture f;
    std::unique_ptr<MyApp> app;

    QQuickWindow *window() const { return app->window(); }
    QQuickItem *logoItem() const { return findItem(window(), QStringLiteral("customerLogo"), true); }

    // The list as at start: its refresh asks the service for the customer's settings and logo.
    void openList() {
        app->navigator()->replaceAll(AccountListScreen::newRoute());
        QVERIFY(waitForItem(window(), QStringLiteral("accountListScreen")));
    }

    std::optional<Json> storedParams() const {
        const std::optional<QString> text = stored(QStringLiteral("customerparams"));
        if (!text || text->isEmpty())
            return std::nullopt;
        return Json::parse(toStd(*text));
    }

private Q_SLOTS:
    void initTestCase() {
        StandInFixture::dataDirs();
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>(),
                                                std::make_shared<plugins::PackageInfoPlugin>(),
                                                std::make_shared<plugins::SqlitePlugin>()});
        QCOMPARE(registerPlugins(), 0);
        runTask(CustomerParams::init());
        app = std::make_unique<MyApp>();
        app->build(false);
        QVERIFY(window());
    }
    void cleanupTestCase() {
        app.reset();
        spin(std::chrono::milliseconds(50));
    }
    void init() { f.start(); }
    void cleanup() {
        app->navigator()->replaceAll(standInPage(QStringLiteral("BlankPage")));
        spin(std::chrono::milliseconds(100));
        f.stop();
        appNotifier().invert();
        QFile::remove(CustomerParams::logoFilePath());
        customer_logo::setBudget(customer_logo::defaultBudget);
    }

    // Each picture the service may send, through the list's refresh: the customer's colours
    // apply either way; a raster logo is shown and stored owner-only, anything else is dropped
    // while the UI keeps running, and the next start neither reads nor decodes it.
    void servedLogo_data() {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("PNG") << encoded("PNG") << true;
        QTest::newRow("JPEG") << encoded("JPEG") << true;
        QTest::newRow("GIF") << tinyGif() << true;
        QTest::newRow("BMP") << encoded("BMP") << true;
        QTest::newRow("ICO") << encoded("ICO", QSize(64, 64)) << true;
        QTest::newRow("SVG of 40,000 uses") << svgOfUses() << false;
        QTest::newRow("gzip'd SVG of a gigabyte") << inflatingSvgz() << false;
        QTest::newRow("PNG declaring 8192 x 8192") << blackPng(8192) << false;
        QTest::newRow("icon holding a PNG of 8192 x 8192") << iconHolding(blackPng(8192)) << false;
        QTest::newRow("SVG behind a PNG signature")
            << QByteArray("\x89PNG\r\n\x1a\n", 8) + svgOfUses() << false;
    }
    void servedLogo() {
        QFETCH(QByteArray, logo);
        QFETCH(bool, shown);
        QVERIFY(logo.size() < 2 * 1024 * 1024);
        f.seed("ru", {.scope = "acme"});
        standin::Customization branding;
        branding.timestamp = "2026-03-01T10:00:00Z";
        branding.colorTheme = standin::ColorTheme{.iconColor = 0xE65100};
        branding.logoPng = logo.toStdString();
        f.region("ru").service().setCustomization("acme", branding);

        const bool peakReset = resetMemoryPeak();
        const qint64 before = memoryKb("VmRSS");
        Stalls stalls;
        const int revision = Theme::instance()->revision();
        openList();
        // Stored, then the app redraws with the customer's theme.
        QTRY_VERIFY_WITH_TIMEOUT(storedParams().has_value(), 15000);
        QTRY_VERIFY(Theme::instance()->revision() > revision);
        QCOMPARE(Theme::instance()->accentColor(), QColor(0xE6, 0x51, 0x00));
        QCOMPARE(CustomerParams::scope, QStringLiteral("acme"));
        QCOMPARE(f.region("ru").calls("logo").size(), size_t(1));
        QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>(0xFFE65100));
        QQuickItem *logoView = logoItem();
        QVERIFY(logoView);
        // Image.Ready
        QTRY_COMPARE(logoView->property("status").toInt(), 1);
        spin(std::chrono::milliseconds(200));
        QVERIFY2(stalls.longest() < 1000,
                 qPrintable(QStringLiteral("stood still %1 ms").arg(stalls.longest())));
        const qint64 rise = memoryKb("VmHWM") - before;
        if (peakReset)
            QVERIFY2(rise < 96 * 1024, qPrintable(QStringLiteral("peak rose by %1 kB").arg(rise)));

        const std::optional<Json> params = storedParams();
        QVERIFY(params);
        const QFileInfo file(CustomerParams::logoFilePath());
        if (shown) {
            QCOMPARE(Theme::instance()->logoSource().scheme(), QStringLiteral("image"));
            QTRY_COMPARE(logoView->property("source").toUrl(), Theme::instance()->logoSource());
            QVERIFY(!CustomerParams::logoImage().isNull());
            QCOMPARE((*params)["icon"], Json("logo.png"));
            QVERIFY(file.exists());
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        } else {
            // The app's own logo in its place.
            QVERIFY(Theme::instance()->logoSource().isEmpty());
            QVERIFY(
                logoView->property("source").toUrl().toString().startsWith(QStringLiteral("image://icon/")));
            QVERIFY(CustomerParams::logoImage().isNull());
            QCOMPARE(CustomerParams::icon, std::nullopt);
            QCOMPARE((*params)["icon"], Json(nullptr));
            QVERIFY(!file.exists());
        }

        // The next start: the logo comes back from its file (or not at all) and the settings,
        // unchanged, fetch nothing again.
        runTask(CustomerParams::init());
        QCOMPARE(CustomerParams::logoImage().isNull(), !shown);
        QCOMPARE(CustomerParams::icon.has_value(), shown);
        openList();
        spin(std::chrono::milliseconds(500));
        QTRY_VERIFY(f.region("ru").calls("settings").size() >= 2);
        spin(std::chrono::milliseconds(300));
        QCOMPARE(f.region("ru").calls("logo").size(), size_t(1));
    }

    // A logo file an earlier version stored (an SVG, read back at every start) is dropped at the
    // first start, with its name, and its file goes.
    void storedLogoOfAnEarlierVersion() {
        QDir().mkpath(QFileInfo(CustomerParams::logoFilePath()).absolutePath());
        QFile file(CustomerParams::logoFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(svgOfUses());
        file.close();
        store(QStringLiteral("customerparams"),
              QStringLiteral("{\"backgroundColor\":null,\"fontColor\":null,\"cardColor\":null,"
                             "\"iconColor\":15093760,\"icon\":\"logo.svg\",\"scope\":\"acme\","
                             "\"regionId\":\"ru\",\"date\":1772359200000}"));
        QElapsedTimer started;
        started.start();
        runTask(CustomerParams::init());
        QVERIFY(started.elapsed() < 2000);
        QCOMPARE(CustomerParams::scope, QStringLiteral("acme"));
        QCOMPARE(CustomerParams::icon, std::nullopt);
        QVERIFY(CustomerParams::logoImage().isNull());
        QVERIFY(!QFile::exists(CustomerParams::logoFilePath()));
        QCOMPARE((*storedParams())["icon"], Json(nullptr));
    }

    // A picture whose decoding outlasts its time is given up; the event loop ran meanwhile.
    void decodeOverItsTime() {
        const QByteArray big = encoded("PNG", QSize(4096, 4096));
        QVERIFY(!runTask(customer_logo::decodeAside(big, std::chrono::seconds(30))).isNull());
        Stalls stalls;
        QVERIFY(runTask(customer_logo::decodeAside(big, std::chrono::milliseconds(1))).isNull());
        QVERIFY(stalls.longest() < 1000);
    }
};

QTEST_MAIN(TestCustomerLogo)
#include "tst_customer_logo.moc"
