/*
 * Checks what an account controller keeps on the device (PIN, push token, push platform,
 * biometrics permission) and the service-type name lookup. A test seeds keys with store(), runs a
 * controller's task to its end with runTask, then reads the storage with stored() or the published
 * values with a PinListener. The controllers share one process-wide storage inside one temporary
 * folder, so cleanup empties the listed keys after each test. Order matters: the construction test
 * has to meet a folder without files, so it comes before anything that writes.
 */
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/models/service_type.h"
#include "ui/bloc/account_bloc.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>

using namespace qv;
using test::runTask;

// Lets a QVariant carry the optional, which QTest::addColumn and QFETCH need for the data tables
// below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The same object each controller points to, as constructionReadsNothing checks, so a value stored
// here is what a controller reads.
SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}
std::optional<QString> stored(const QString &key) {
    return runTask(storage().read(key));
}
// std::nullopt leaves the key without a value, which stored() reports as std::nullopt and not as
// an empty string.
void store(const QString &key, std::optional<QString> value) {
    runTask(storage().write(key, std::move(value)));
}

// Saves are made in the order they were asked for, so a save asked for now completes after
// every write a controller started without waiting.
void settleStartedWrites() {
    // Only the completion of this save counts; no test reads the key.
    store(QStringLiteral("testBarrier"), QStringLiteral("1"));
}

// Records what a password stream delivers.
struct PinListener {
    // One entry per delivery: a std::nullopt entry is a delivered "no PIN", while an empty list
    // means nothing was delivered.
    QList<std::optional<QString>> got;
    Subscription sub;
    explicit PinListener(AccountBloc &bloc) {
        // The callback holds this object's address, so a listener must stay where it was built for
        // as long as values can arrive.
        sub = bloc.getPassword().listen([this](const std::optional<QString> &v) { got << v; });
    }
};

// A key that a new test writes belongs in this list, or its value leaks into the tests after it:
// pushPlatformAndBiometrics, for one, expects androidPushService to be absent at its start.
const QStringList kKeys = {"userPassword", "biometricsPermission", "androidPushClientToken",
                           "ClientTokenUpdated", "androidPushService"};

} // namespace

class TestAccountBlocCore : public QObject {
    Q_OBJECT
    // Before the storage's first use: it settles on its folder then.
    std::unique_ptr<test::TempDataDirs> m_dirs;

private Q_SLOTS:
    // Made once for the whole run and not per test, because the storage is a singleton and would
    // not follow a change of folder.
    void initTestCase() { m_dirs = std::make_unique<test::TempDataDirs>(); }

    // After each test rather than before, so that the first one meets an untouched storage.
    void cleanup() {
        for (const QString &key : kKeys)
            store(key, std::nullopt);
    }

    // First, while nothing has touched the storage in this process.
    void constructionReadsNothing() {
        // Qt Test runs the slots in the order of their declaration, so a test that stores
        // something must not be moved above this one.
        AccountBloc bloc;
        // Without QDir::Hidden, dot files would be passed over and a file written under such a
        // name would go unnoticed.
        QDirIterator it(m_dirs->root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));

        QVERIFY(!bloc.multiRegion);
        QVERIFY(!bloc.passwordRequired);
        // Addresses are compared, not contents: a second storage object with equal values would
        // fail here.
        QCOMPARE(&bloc.storage, &storage());
        QCOMPARE(bloc.remoteDataSource.storage, &storage());
        QCOMPARE(bloc.regionCodes, (QStringList{"ru", "kz", "dev"}));
        QCOMPARE(bloc.regions.size(), 3);
        const QString ru = config::regionHost(QStringLiteral("ru"));
        const QString kz = config::regionHost(QStringLiteral("kz"));
        const QString dev = config::regionHost(QStringLiteral("dev"));
        // The first field is empty for ru, while kz and dev carry their own code there.
        QCOMPARE(bloc.regions.value("ru"),
                 (RegionEntry{"", "assets/images/ru.png", "https://" + ru + "/mobileapp",
                              "https://" + ru + "/img/mobile", 0}));
        QCOMPARE(bloc.regions.value("kz"),
                 (RegionEntry{"kz", "assets/images/kz.png", "https://" + kz + "/mobileapp",
                              "https://" + kz + "/img/mobile", 0}));
        QCOMPARE(bloc.regions.value("dev"),
                 (RegionEntry{"dev", "assets/images/0.gif", "https://" + dev + "/mobileapp",
                              "https://" + dev + "/img/mobile", 0}));
        QVERIFY(!bloc.accountsStream.isClosed() && !bloc.passwordStream.isClosed() &&
                !bloc.authRequestStream.isClosed());
    }

    void getUserPassword_data() {
        QTest::addColumn<std::optional<QString>>("pin");
        QTest::newRow("no PIN") << std::optional<QString>();
        QTest::newRow("PIN") << std::optional<QString>(QStringLiteral("1234"));
        // A null QString equals an empty one, so the only difference from the "no PIN" row is that
        // the optional holds a value.
        QTest::newRow("empty PIN is a PIN") << std::optional<QString>(QString());
    }
    void getUserPassword() {
        QFETCH(std::optional<QString>, pin);
        store(QStringLiteral("userPassword"), pin);
        AccountBloc bloc;
        // Set by hand so that the last check proves getUserPassword cleared it; a new controller
        // starts with false anyway.
        bloc.passwordRequired = true;
        // Subscribed before the call, since the stream does not repeat earlier values to a new
        // listener.
        PinListener listener(bloc);
        QCOMPARE(runTask(bloc.getUserPassword()), pin);
        // A published value may still be waiting for the event loop when the task ends.
        test::spin();
        QCOMPARE(listener.got, (QList<std::optional<QString>>{pin}));
        QVERIFY(!bloc.passwordRequired);
    }

    void setAndDeletePublishOnThisControllerOnly() {
        AccountBloc settings, other;
        PinListener mine(settings), theirs(other);

        runTask(settings.setUserPassword(QStringLiteral("4321")));
        QCOMPARE(stored(QStringLiteral("userPassword")), std::optional<QString>(QStringLiteral("4321")));
        runTask(settings.deleteUserPassword());
        QCOMPARE(stored(QStringLiteral("userPassword")), std::optional<QString>());
        test::spin();

        // A deletion is published too, as std::nullopt, and after the PIN set before it.
        QCOMPARE(mine.got, (QList<std::optional<QString>>{QStringLiteral("4321"), std::nullopt}));
        // Has to come before other.getUserPassword() below, which publishes on that controller's
        // own stream.
        QVERIFY(theirs.got.isEmpty());
        // The other controller reads the shared store, though.
        QCOMPARE(runTask(other.getUserPassword()), std::optional<QString>());
    }

    void lateListenerSeesOnlyLaterValues() {
        store(QStringLiteral("userPassword"), QStringLiteral("1111"));
        AccountBloc bloc;
        PinListener early(bloc);
        runTask(bloc.getUserPassword());
        PinListener late(bloc); // possibly before the delivery, but after the publication
        test::spin();
        QCOMPARE(early.got.size(), 1);
        QVERIFY(late.got.isEmpty());

        runTask(bloc.setUserPassword(QStringLiteral("2222")));
        test::spin();
        QCOMPARE(late.got, (QList<std::optional<QString>>{QStringLiteral("2222")}));
        QCOMPARE(early.got.size(), 2);
    }

    // The test seeds ClientTokenUpdated with "false", so "true" afterwards means setDeviceToken
    // marked the token as changed. With tok-1 stored, passing tok-2 gives "true" and passing tok-1
    // again leaves "false".
    void setDeviceToken_data() {
        QTest::addColumn<std::optional<QString>>("storedToken");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("result");
        QTest::addColumn<std::optional<QString>>("tokenAfter");
        QTest::addColumn<std::optional<QString>>("updatedAfter");
        using T = std::optional<QString>;
        QTest::newRow("first token") << T() << T("tok-1") << true << T("tok-1") << T("true");
        QTest::newRow("same token") << T("tok-1") << T("tok-1") << true << T("tok-1") << T("false");
        QTest::newRow("new token") << T("tok-1") << T("tok-2") << true << T("tok-2") << T("true");
        QTest::newRow("empty token is a token") << T() << T("") << true << T("") << T("true");
        // A missing token is refused with false and does not erase the stored one.
        QTest::newRow("no token") << T("tok-1") << T() << false << T("tok-1") << T("false");
    }
    void setDeviceToken() {
        QFETCH(std::optional<QString>, storedToken);
        QFETCH(std::optional<QString>, token);
        store(QStringLiteral("androidPushClientToken"), storedToken);
        store(QStringLiteral("ClientTokenUpdated"), QStringLiteral("false"));
        AccountBloc bloc;

        QTEST(runTask(bloc.setDeviceToken(token)), "result");
        // setDeviceToken may end before its writes do, so the reads below wait behind the barrier.
        settleStartedWrites();
        QTEST(stored(QStringLiteral("androidPushClientToken")), "tokenAfter");
        QTEST(stored(QStringLiteral("ClientTokenUpdated")), "updatedAfter");
        QTEST(runTask(bloc.getDeviceToken()), "tokenAfter");
    }

    void pushPlatformAndBiometrics() {
        AccountBloc bloc;
        QCOMPARE(runTask(bloc.getAndroidPushPlatform()), std::optional<QString>());
        runTask(bloc.setAndroidPushPlatform());
        QCOMPARE(stored(QStringLiteral("androidPushService")),
                 std::optional<QString>(QStringLiteral("pushed")));
        QCOMPARE(runTask(bloc.getAndroidPushPlatform()), std::optional<QString>(QStringLiteral("pushed")));

        // This call gives no task to wait for, hence the barrier before the value is read.
        bloc.biometricsSetPermission();
        settleStartedWrites();
        QCOMPARE(stored(QStringLiteral("biometricsPermission")),
                 std::optional<QString>(QStringLiteral("false")));
    }

    void getPasswordRequiredClearsTheFlag() {
        AccountBloc bloc;
        bloc.passwordRequired = true;
        // The result is false although the flag was true just before the call.
        QCOMPARE(runTask(bloc.getPasswordRequired()), false);
        QVERIFY(!bloc.passwordRequired);
    }

    void enumValues() {
        QCOMPARE(serviceEnumValues.value(QStringLiteral("fcm")),
                 std::optional(ServiceTypeEnum::googlePushService));
        QCOMPARE(serviceEnumValues.value(QStringLiteral("hpk")),
                 std::optional(ServiceTypeEnum::huaweiPushService));
        // Names are matched with their case, and an unknown name gives std::nullopt.
        QCOMPARE(serviceEnumValues.value(QStringLiteral("FCM")), std::optional<ServiceTypeEnum>());
        const auto &reverse = serviceEnumValues.reverse();
        QCOMPARE(reverse.size(), size_t(3));
        QCOMPARE(reverse.at(ServiceTypeEnum::pushedPushService), QStringLiteral("pushed"));
        QCOMPARE(&serviceEnumValues.reverse(), &reverse); // built once, then kept

        // When two names share a value, the later pair wins in the reverse map: a and b both map
        // to 1, and 1 leads back to b.
        const EnumValues<int> twice({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}});
        QCOMPARE(twice.reverse().at(1), QStringLiteral("b"));
    }
};

QTEST_GUILESS_MAIN(TestAccountBlocCore)
#include "tst_account_bloc_core.moc"
