// The app's late libraries: nothing of them is in the process before the first use, the first
// use loads the library beside the app's others and works through it, and a library that cannot
// be used is a clear error.
#include "late/codecs.h"
#include "late/late_library.h"
#include "late/relay_socket.h"

#include "platform/embedder/application.h"

#include <QFile>
#include <QScopedPointer>
#include <QTest>

#include <dlfcn.h>

#include <memory>

using namespace qv;

namespace {

QString privatePath(const char *fileName) {
    return platform::Application::privateLibraryPath(QString::fromLatin1(fileName));
}

bool isInProcess(const char *fileName) {
    void *handle = dlopen(QFile::encodeName(privatePath(fileName)).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only drops the reference NOLOAD took
    return handle != nullptr;
}

// A system library by its soname: RTLD_NOLOAD only looks among those already loaded.
bool isInProcessByName(const char *soname) {
    void *handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

class TestLateLibraries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In one process, in order: before the first use neither library nor what it links is loaded.
    void codecsLoadAtTheirFirstUse() {
        QVERIFY2(QFile::exists(privatePath(kCodecsLibrary)), qPrintable(privatePath(kCodecsLibrary)));
        QVERIFY(!isInProcess(kCodecsLibrary));
        QVERIFY(!isInProcessByName("libprotobuf-lite.so.32"));
        QVERIFY(!isInProcessByName("libqrencode.so.4"));

        const CodecTable &table = codecs();
        QVERIFY(isInProcess(kCodecsLibrary));
        QVERIFY(isInProcessByName("libqrencode.so.4"));
        const QList<MigrationEntry> entries{{QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("alice"),
                                             QStringLiteral("Acme"), QStringLiteral("SHA1"), 6, 30}};
        const QString link = table.encodeMigration(entries);
        QVERIFY2(link.startsWith(QStringView(OtpAuthMigration::kLinkPrefix)), qPrintable(link));
        const QString payload = link.mid(QStringView(OtpAuthMigration::kLinkPrefix).size());
        QCOMPARE(table.decodeMigration(payload), entries);
        QCOMPARE(table.encodeQr(QStringLiteral("hello")).width, 21);
        // Later uses find the same table.
        QCOMPARE(&codecs(), &table);
    }

    void relaySocketLoadsAtItsFirstUse() {
        QVERIFY(!isInProcess(kRelayLibrary));
        QVERIFY(!isInProcessByName("libQt5WebSockets.so.5"));
        QObject owner;
        RelaySocket *socket = newRelaySocket(&owner);
        QVERIFY(socket);
        QVERIFY(isInProcess(kRelayLibrary));
        QVERIFY(!socket->isOpen());
        socket->dispose();
        // The owner frees it when the event loop has not.
    }

    void unusableLibraryIsAClearError_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing library") << QByteArray("libquorvant-nothing.so") << QByteArray(kCodecsEntry)
                                         << "cannot load " + privatePath("libquorvant-nothing.so");
        QTest::newRow("no entry") << QByteArray(kRelayLibrary) << QByteArray(kCodecsEntry)
                                  << privatePath(kRelayLibrary) + " has no entry " + kCodecsEntry;
    }
    void unusableLibraryIsAClearError() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, symbol);
        QFETCH(QString, error);
        for (int call = 0; call < 2; ++call) { // each call tries again and fails the same way
            QString text = QStringLiteral("<no error>");
            try {
                lateLibraryEntry(file.constData(), symbol.constData());
            } catch (const LateLibraryFailure &e) {
                text = QString::fromUtf8(e.what());
            }
            QVERIFY2(text.contains(error), qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestLateLibraries)
#include "tst_late_libraries.moc"
