/*
 * Tests the embedder's process-wide plugin registry and the package info, camera, SQLite and
 * device info layers. Application::invokeMethod takes a plugin name and a method name and passes
 * the call to the object registered under that name; a name with no plugin raises PluginException.
 * The package info and camera tests first check that registerWith throws while no native half is
 * registered, then register one and repeat the call. Device info comes from system files instead,
 * so its tests register no plugin, and the data-driven one builds a small root folder.
 */
#include "task_runner.h"
#include "temp_dirs.h"

#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/device_info/device_info.h"
#include "platform/plugins/package_info/package_info.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qv;
using platform::Application;
using platform::PluginException;

namespace {

// A native half that counts its calls, to see which object the embedder routes to.
class EchoPlugin : public platform::PluginInterface {
public:
    explicit EchoPlugin(QString tag)
        : tag(std::move(tag)) {}
    // The registry key: both EchoPlugin objects share it, so the second takes the first one's
    // place.
    QString name() const override { return QStringLiteral("echo"); }
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override {
        // Tag "one", method "m" and x = 7 give "one:m:7"; without x the invalid QVariant turns
        // into an empty string, as in "two:m:".
        return tag + QLatin1Char(':') + method + QLatin1Char(':') +
               arguments.value(QStringLiteral("x")).toString();
    }
    QString tag;
};

// Creates the parent folders first, as the paths are nested. A failed QVERIFY marks the test as
// failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// The embedder's plugin registry and the three native halves with their application halves.
class TestPlugins : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;

private Q_SLOTS:
    // QTest runs this after every test function. The registry outlives a test, so a half left in
    // it would break the checks that expect none.
    void cleanup() { Application::unregisterPlugins(); }

    void embedderKeepsAndRoutesPlugins() {
        std::weak_ptr<EchoPlugin> first;
        {
            auto p = std::make_shared<EchoPlugin>(QStringLiteral("one"));
            first = p;
            Application::RegisterPlugins({p});
        }
        // The embedder holds its own reference once the caller's are gone.
        QVERIFY(!first.expired());
        QCOMPARE(
            Application::invokeMethod(QStringLiteral("echo"), QStringLiteral("m"), {{QStringLiteral("x"), 7}})
                .toString(),
            QStringLiteral("one:m:7"));
        // The same name again replaces the earlier half.
        Application::RegisterPlugins({std::make_shared<EchoPlugin>(QStringLiteral("two")), nullptr});
        // Expired means the registry let go of the replaced half at once.
        QVERIFY(first.expired());
        // The null pointer in that list did not stop the registration of the entry beside it.
        QCOMPARE(Application::invokeMethod(QStringLiteral("echo"), QStringLiteral("m")).toString(),
                 QStringLiteral("two:m:"));
        QVERIFY_EXCEPTION_THROWN(Application::invokeMethod(QStringLiteral("nothing"), QStringLiteral("m")),
                                 PluginException);
        Application::unregisterPlugins();
        QVERIFY(!Application::plugin(QStringLiteral("echo")));
        // The application library is looked for by absolute path, never by bare name.
        QVERIFY(QDir::isAbsolutePath(Application::applicationLibraryPath()));
        QVERIFY(Application::applicationLibraryPath().endsWith(QStringLiteral("/libquorvant-app.so")));
    }

    void packageInfoThroughTheEmbedder() {
        QVERIFY_EXCEPTION_THROWN(packageinfo::registerWith(), PluginException);
        Application::RegisterPlugins({std::make_shared<plugins::PackageInfoPlugin>()});
        packageinfo::registerWith();
        const auto info = packageinfo::info();
        QCOMPARE(info.packageName, QStringLiteral("ru.quorvant.qv"));
        QCOMPARE(info.organization, QStringLiteral("ru.quorvant"));
        QCOMPARE(info.name, QStringLiteral("qv"));
        QCOMPARE(info.version, QStringLiteral("1.4.1"));
        QVERIFY_EXCEPTION_THROWN(
            Application::invokeMethod(QStringLiteral("package_info"), QStringLiteral("bogus")),
            PluginException);
    }

    void cameraListsWhatTheDeviceHas() {
        QVERIFY_EXCEPTION_THROWN(camera::registerWith(), PluginException);
        QVERIFY_EXCEPTION_THROWN(test::runTask(camera::availableCameras()), PluginException);
        Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
        camera::registerWith();
        // This machine may have no camera at all: then the list is empty, not an error.
        const auto cameras = test::runTask(camera::availableCameras());
        for (const auto &c : cameras) {
            QVERIFY(!c.name.isEmpty());
            QVERIFY(QStringList({"back", "front", "external"}).contains(c.lensDirection));
        }
    }

    void sqliteHalfTellsTheDatabasesFolder() {
        Application::RegisterPlugins({std::make_shared<plugins::SqlitePlugin>()});
        QCOMPARE(Application::invokeMethod(QStringLiteral("sqlite"), QStringLiteral("getDatabasesPath"))
                     .toString(),
                 sqlite::databasesPath());
        // The folder follows the data home of TempDataDirs rather than a fixed path.
        QVERIFY(sqlite::databasesPath().startsWith(dirs.dataHome()));
    }

    void deviceInfoFromTheSystemFiles_data() {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("modelFile");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("device");
        // VERSION_ID wins over VERSION, so "(Ladoga)" does not appear. The length 15 is 14
        // characters plus the closing NUL, which the file holds and the device name must not.
        QTest::newRow("Aurora phone")
            << QByteArray("NAME=\"Aurora OS\"\nVERSION_ID=4.0.2.303\nVERSION=\"4.0.2.303 (Ladoga)\"\n")
            << "proc/device-tree/model" << QByteArray("Aquarius NS220\0", 15) << "4.0.2.303"
            << "Aquarius NS220";
        // Single quotes around the version and blanks around the model are stripped.
        QTest::newRow("quoted id, firmware name")
            << QByteArray("VERSION_ID='12'\n") << "sys/devices/virtual/dmi/id/product_name"
            << QByteArray("  ThinkPad X1 Carbon\n") << "12"
            << "ThinkPad X1 Carbon";
        // Falls back to VERSION. The empty modelFile means no model file is written, hence
        // "unknown".
        QTest::newRow("no VERSION_ID")
            << QByteArray("VERSION=\"bookworm\"\n") << "" << QByteArray() << "bookworm"
            << "unknown";
        // A filler text in the firmware file counts as no name. The empty osRelease leaves that
        // file out, so the version is unknown as well.
        QTest::newRow("firmware placeholder") << QByteArray() << "sys/devices/virtual/dmi/id/product_name"
                                              << QByteArray("To Be Filled By O.E.M.\n") << "unknown"
                                              << "unknown";
    }
    void deviceInfoFromTheSystemFiles() {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, modelFile);
        QFETCH(QByteArray, model);
        QFETCH(QString, version);
        QFETCH(QString, device);
        QTemporaryDir root;
        if (!osRelease.isEmpty())
            writeFile(root.filePath(QStringLiteral("etc/os-release")), osRelease);
        if (!modelFile.isEmpty())
            writeFile(root.filePath(modelFile), model);
        // The temporary folder takes the place of the system root, so the "etc/os-release" beneath
        // it is read instead of this machine's.
        const auto info = deviceinfo::readDeviceInfo(root.path());
        QCOMPARE(info.platformVersion, version);
        QCOMPARE(info.deviceName, device);
    }

    // The real files may lack either value; the "unknown" fallback still keeps both fields filled.
    void deviceInfoOfThisMachineIsNeverEmpty() {
        deviceinfo::registerWith();
        QVERIFY(!deviceinfo::info().platformVersion.isEmpty());
        QVERIFY(!deviceinfo::info().deviceName.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlugins)
#include "tst_plugins.moc"
