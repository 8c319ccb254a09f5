// A native half in a library of its own: nothing is loaded before the first call, every call
// reaches the real half afterwards, and a library that cannot be used is a clear plugin error.
#include "platform/embedder/application.h"
#include "platform/embedder/deferred_plugin.h"

#include <QFile>
#include <QTest>

#include <dlfcn.h>

using namespace qv::platform;

namespace {

bool isInProcess(const QString &path) {
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only drops the reference NOLOAD took
    return handle != nullptr;
}

QString pluginError(DeferredPlugin &plugin, const QString &method) {
    try {
        plugin.invokeMethod(method, {});
    } catch (const PluginException &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestDeferredPlugin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cameraLoadsAtItsFirstCall() {
        DeferredPlugin camera(QStringLiteral("camera"), QStringLiteral("libquorvant-camera.so"),
                              "quorvant_camera_plugin");
        QCOMPARE(camera.name(), QStringLiteral("camera"));
        QVERIFY2(QFile::exists(camera.libraryPath()), qPrintable(camera.libraryPath()));
        QVERIFY(!camera.isLoaded());
        QVERIFY(!isInProcess(camera.libraryPath()));

        // This machine may have no camera: an empty list is still the native half's answer.
        const QVariant cameras = camera.invokeMethod(QStringLiteral("availableCameras"), {});
        QCOMPARE(cameras.userType(), int(QMetaType::QVariantList));
        QVERIFY(camera.isLoaded());
        QVERIFY(isInProcess(camera.libraryPath()));
        // The half's own errors come through unchanged.
        QVERIFY(
            pluginError(camera, QStringLiteral("noSuchMethod")).contains(QLatin1String("unknown method")));
    }

    void unusableLibraryIsAPluginError_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing library") << "libquorvant-nothing.so"
                                         << "quorvant_camera_plugin"
                                         << "camera: cannot load ";
        QTest::newRow("no entry") << "libquorvant-embedder.so"
                                  << "quorvant_camera_plugin"
                                  << "has no entry quorvant_camera_plugin";
    }
    void unusableLibraryIsAPluginError() {
        QFETCH(QString, file);
        QFETCH(QString, symbol);
        QFETCH(QString, error);
        const QByteArray symbolName = symbol.toLatin1();
        DeferredPlugin camera(QStringLiteral("camera"), file, symbolName.constData());
        for (int call = 0; call < 2; ++call) { // each call tries again and fails the same way
            const QString text = pluginError(camera, QStringLiteral("availableCameras"));
            QVERIFY2(text.contains(error), qPrintable(text));
            QVERIFY2(text.contains(camera.libraryPath()), qPrintable(text));
        }
        QVERIFY(!camera.isLoaded());
    }
};

QTEST_GUILESS_MAIN(TestDeferredPlugin)
#include "tst_deferred_plugin.moc"
