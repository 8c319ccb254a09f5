// External accounts through the account controller, on a real storage file and database.
#include "task_runner.h"
#include "temp_dirs.h"
#include "tests/utils/otpauth_migration/protoc_payload.h"

#include "data/database/database.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/base32.h"
#include "utils/support/clock.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace qv;
using test::runTask;

namespace {

const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");
const QString kAliceId = QStringLiteral("QUNNRTphbGljZQ=="); // "ACME:alice"

DatabaseProvider &db() {
    return DatabaseProvider::db();
}
SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}

QList<Account> accounts() {
    return runTask(db().getAccounts());
}
std::optional<Account> account(const QString &id) {
    return runTask(db().getAccount(id));
}
std::optional<QString> secretOf(const QString &id) {
    return runTask(storage().read(id));
}

QString dataPart(const QString &link) {
    return link.mid(link.indexOf(QLatin1Char('=')) + 1);
}

// Records the lists a controller publishes.
struct ListListener {
    QList<QList<Account>> got;
    Subscription sub;
    explicit ListListener(AccountBloc &bloc) {
        sub = bloc.getAccount().listen([this](const QList<Account> &v) { got << v; });
    }
};

MigrationEntry entry(const QString &name, const QString &issuer, const QString &secret = kSecret) {
    return MigrationEntry{secret, name, issuer, QStringLiteral("SHA1"), 6, 30};
}

} // namespace

class TestExternalAccounts : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;
    QDateTime m_now;

    void setNow(const QDateTime &now) {
        m_now = now;
        clock::setOverride([this] { return m_now; });
    }

private Q_SLOTS:
    void initTestCase() { m_dirs = std::make_unique<test::TempDataDirs>(); }

    void init() {
        setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        for (const Account &a : accounts()) {
            runTask(db().deleteAccount(*a.accountId));
            runTask(storage().write(*a.accountId, std::nullopt));
        }
    }

    void cleanupTestCase() { clock::setOverride({}); }

    void scannedLinkIsStoredAndListed() {
        AccountBloc bloc;
        ListListener listener(bloc);
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret + "&issuer=ACME"));
        const auto a = account(kAliceId);
        QVERIFY(a);
        QCOMPARE(a->identity, QStringLiteral("alice"));
        QCOMPARE(a->scope, QStringLiteral("ACME"));
        QCOMPARE(a->key, QStringLiteral("otpauth"));
        QCOMPARE(a->deviceId, QStringLiteral("sha1:6:30"));
        QCOMPARE(a->creationDate, m_now);
        QCOMPARE(secretOf(kAliceId), kSecret);
        test::spin();
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.first(), QList<Account>{*a});
    }

    void rescanReplacesWithNewCreationTime() {
        AccountBloc bloc;
        const QString link = "otpauth://totp/ACME:alice?secret=" + kSecret;
        runTask(bloc.registerExternalAccount(link));
        runTask(bloc.registerExternalAccount("otpauth://totp/Other:bob?secret=" + kSecret));
        setNow(m_now.addSecs(90));
        runTask(bloc.registerExternalAccount(QStringLiteral("otpauth://totp/ACME:alice?secret=GEZDGNBV")));
        const QList<Account> all = accounts();
        QCOMPARE(all.size(), 2);
        // The replacement is a new row: it now comes after bob.
        QCOMPARE(all.last().accountId, kAliceId);
        QCOMPARE(all.last().creationDate, m_now);
        QCOMPARE(secretOf(kAliceId), QStringLiteral("GEZDGNBV"));
    }

    void unusableLinkLeavesExistingAccountUntouched_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("hotp") << "otpauth://hotp/ACME:alice?counter=0&secret=GEZDGNBV";
        QTest::newRow("MD5") << "otpauth://totp/ACME:alice?algorithm=MD5&secret=GEZDGNBV";
        QTest::newRow("no secret") << "otpauth://totp/ACME:alice?issuer=ACME";
        QTest::newRow("broken label") << "otpauth://totp/ACME:al%ZZice?secret=GEZDGNBV";
    }
    void unusableLinkLeavesExistingAccountUntouched() {
        QFETCH(QString, link);
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        const auto before = account(kAliceId);
        setNow(m_now.addSecs(60));
        ListListener listener(bloc);
        runTask(bloc.registerExternalAccount(link));
        QCOMPARE(account(kAliceId), before);
        QCOMPARE(secretOf(kAliceId), kSecret);
        QCOMPARE(accounts().size(), 1);
        test::spin();
        QVERIFY(listener.got.isEmpty()); // nothing happened, nothing is refreshed
    }

    void lowerCaseAlgorithmIsStoredAsWritten() {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret +
                                             "&algorithm=sha256&digits=8&period=60"));
        QCOMPARE(account(kAliceId)->deviceId, QStringLiteral("sha256:8:60"));
    }

    void importStoresUsableEntries() {
        AccountBloc bloc;
        // A foreign export: an issuer-prefixed name, an entry without issuer, an HOTP and an MD5
        // account that are not imported, and one that replaces an account already there.
        runTask(bloc.registerExternalAccount("otpauth://totp/Hooli:bob?secret=" + kSecret));
        ListListener listener(bloc);
        const QString payload = test::foreignPayload(
            "otp_parameters { secret: \"12345678901234567890\" name: \"ACME:alice\" issuer: \"ACME\" "
            "  algorithm: ALGORITHM_SHA256 digits: DIGIT_COUNT_EIGHT type: OTP_TYPE_TOTP counter: 60 }\n"
            "otp_parameters { secret: \"abcdefghij\" name: \"carol\" type: OTP_TYPE_TOTP }\n"
            "otp_parameters { secret: \"abcdefghij\" name: \"hotp\" type: OTP_TYPE_HOTP counter: 4 }\n"
            "otp_parameters { secret: \"abcdefghij\" name: \"md5\" issuer: \"X\" algorithm: ALGORITHM_MD5 "
            "  type: OTP_TYPE_TOTP }\n"
            "otp_parameters { secret: \"abcdefghij\" name: \"bob\" issuer: \"Hooli\" type: OTP_TYPE_TOTP "
            "}\n");
        setNow(m_now.addSecs(5));
        runTask(bloc.importExternalAccounts(payload));

        const QList<Account> all = accounts();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].accountId, kAliceId);
        QCOMPARE(all[0].identity, QStringLiteral("alice"));
        QCOMPARE(all[0].deviceId, QStringLiteral("SHA256:8:60"));
        QCOMPARE(secretOf(kAliceId), QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
        QCOMPARE(all[1].scope, QStringLiteral("carol"));
        QCOMPARE(all[1].identity, QStringLiteral("carol"));
        QCOMPARE(all[1].accountId, QString::fromLatin1(QByteArray("carol:carol").toBase64()));
        QCOMPARE(all[1].deviceId, QStringLiteral("SHA1:6:30"));
        QCOMPARE(all[2].scope, QStringLiteral("Hooli"));
        QCOMPARE(all[2].creationDate, m_now);
        QCOMPARE(secretOf(*all[2].accountId), QStringLiteral("MFRGGZDFMZTWQ2LK"));
        test::spin();
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.last(), all);
    }

    void unreadablePayloadImportsNothingButRefreshes() {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        ListListener listener(bloc);
        runTask(bloc.importExternalAccounts(QStringLiteral("not base64 at all")));
        QCOMPARE(accounts().size(), 1);
        test::spin();
        QCOMPARE(listener.got.size(), 1);
    }

    void exportWithNothingToExport() {
        AccountBloc bloc;
        QCOMPARE(runTask(bloc.exportExternalAccounts()), QStringList());
        // Service accounts are never exported.
        Account service;
        service.accountId = QStringLiteral("svc-1");
        service.key = QStringLiteral("ru");
        runTask(db().addAccount(service));
        runTask(storage().write(QStringLiteral("svc-1"), kSecret));
        QCOMPARE(runTask(bloc.exportExternalAccounts()), QStringList());
    }

    void exportOfOneAccountRoundTrips() {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret.toLower() +
                                             "&algorithm=SHA512&digits=8&period=45"));
        const QStringList links = runTask(bloc.exportExternalAccounts());
        QCOMPARE(links.size(), 1);
        QVERIFY(links[0].startsWith(QLatin1String("quorvant://resolve?data=")));
        const QList<MigrationEntry> back = OtpAuthMigration().decode(dataPart(links[0]));
        QCOMPARE(back, (QList<MigrationEntry>{{kSecret, "alice", "ACME", "SHA512", 8, 45}}));
    }

    void exportPacksRunsWithinTheLimit() {
        AccountBloc bloc;
        QList<MigrationEntry> expected;
        QList<MigrationEntry> entries;
        for (int i = 0; i < 14; ++i) {
            QByteArray secret(20, char('a' + i));
            entries << entry(QStringLiteral("user%1@example.com").arg(i), QStringLiteral("Service %1").arg(i),
                             base32Encode(secret));
        }
        // Left out: a secret missing from the storage, a secret that is not Base32, a parameter
        // text with a period that is no number, and one whose entry alone is over-long.
        entries[3].name = QStringLiteral("no secret");
        entries[5].name = QStringLiteral("bad secret");
        entries[8].name = QStringLiteral("bad period");
        entries[11].name = QString(400, QLatin1Char('n'));
        runTask(bloc.importExternalAccounts(dataPart(OtpAuthMigration().encode(entries))));
        const QList<Account> all = accounts();
        QCOMPARE(all.size(), 14);
        runTask(storage().write(*all[3].accountId, std::nullopt));
        runTask(storage().write(*all[5].accountId, QStringLiteral("NOT-BASE32")));
        Account badPeriod = all[8];
        badPeriod.deviceId = QStringLiteral("SHA1:6:thirty");
        runTask(db().addAccount(badPeriod));
        for (int i : {0, 1, 2, 4, 6, 7, 9, 10, 12, 13})
            expected << entries[i];

        const QStringList links = runTask(bloc.exportExternalAccounts(), std::chrono::seconds(10));
        QVERIFY(links.size() >= 2);
        QList<MigrationEntry> exported;
        for (const QString &link : links) {
            QVERIFY2(link.size() <= 420, qPrintable(QString::number(link.size())));
            const QList<MigrationEntry> part = OtpAuthMigration().decode(dataPart(link));
            QVERIFY(!part.isEmpty());
            exported << part;
        }
        QCOMPARE(exported, expected);
        // Each link is as full as it can be: the next link's first account would not have fit,
        // and the over-long account did not cut a run short.
        for (int i = 0; i + 1 < links.size(); ++i) {
            QList<MigrationEntry> grown = OtpAuthMigration().decode(dataPart(links[i]));
            grown << OtpAuthMigration().decode(dataPart(links[i + 1])).first();
            QVERIFY(OtpAuthMigration().encode(grown).size() > 420);
        }
    }
};

QTEST_GUILESS_MAIN(TestExternalAccounts)
#include "tst_external_accounts.moc"
