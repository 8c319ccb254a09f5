// A hostile region of the service naming accounts after the phone's own stored keys, and links
// and stored entries whose one-time-code parameters are out of range.

#include "standin_fixture.h"

#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/otpauth_migration.h"

using namespace qv;
using namespace qv::test;

namespace {

const QString kPin = QStringLiteral("1234");

// What the phone holds apart from accounts, and what a hostile id would aim at.
QMap<QString, std::optional<QString>> snapshot(const QStringList &keys) {
    QMap<QString, std::optional<QString>> out;
    for (const QString &key : keys)
        out.insert(key, stored(key));
    return out;
}

// Region ru offers an enrollment naming the account `accountId`; what enrolling it ends with.
QString enrollOfferedByRu(StandInFixture &f, const std::string &accountId) {
    standin::EnrollmentOptions hostile;
    hostile.accountId = accountId;
    const standin::Enrollment offer = f.region("ru").service().addEnrollment(hostile);
    AccountBloc bloc;
    try {
        runTask(bloc.registerAccount(QString::fromStdString(offer.requestId)));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestAccountLogicHostile : public QObject {
    Q_OBJECT
    StandInFixture f;

private Q_SLOTS:
    void init() { f.start(); }
    void cleanup() {
        store(QStringLiteral("userPassword"), std::nullopt);
        store(QStringLiteral("lang"), std::nullopt);
        f.stop();
    }

    // The enrollment answer names the account: an id that is a stored key or starts like a key
    // family is refused, and nothing of the phone's is overwritten.
    void enrollmentWithAStoredKeyForId_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("the PIN") << "userPassword";
        QTest::newRow("automatic approval") << "approvedId";
        QTest::newRow("language") << "lang";
        QTest::newRow("another region's device") << "deviceIdkz";
        QTest::newRow("another account's code key") << "otpKey%1";
        QTest::newRow("another account's refresh time") << "lastRefresh%1";
        QTest::newRow("letter case of the PIN") << "USERPASSWORD";
        QTest::newRow("the note of an unfinished save") << "pendingExternalSave";
    }
    void enrollmentWithAStoredKeyForId() {
        QFETCH(QString, id);
        const standin::AccountInfo victim = f.seed("kz");
        id = id.contains(QStringLiteral("%1")) ? id.arg(QString::fromStdString(victim.accountId)) : id;
        store(QStringLiteral("userPassword"), kPin);
        store(QStringLiteral("approvedId"), QStringLiteral("r-user"));
        store(QStringLiteral("lang"), QStringLiteral("en"));
        store(QStringLiteral("lastRefresh") + QString::fromStdString(victim.accountId), QStringLiteral("17"));
        const QStringList watched{QStringLiteral("userPassword"),
                                  QStringLiteral("approvedId"),
                                  QStringLiteral("lang"),
                                  QStringLiteral("pendingExternalSave"),
                                  QStringLiteral("deviceId"),
                                  QStringLiteral("deviceIdkz"),
                                  QString::fromStdString(victim.accountId),
                                  QStringLiteral("otpKey") + QString::fromStdString(victim.accountId),
                                  QStringLiteral("lastRefresh") + QString::fromStdString(victim.accountId)};
        const auto before = snapshot(watched);

        const QString outcome = enrollOfferedByRu(f, id.toStdString());
        QVERIFY2(outcome.contains(QStringLiteral("account id refused")), qPrintable(outcome));
        spin(std::chrono::milliseconds(200)); // writes the enrollment would have left running
        QCOMPARE(snapshot(watched), before);
        QVERIFY(!StandInFixture::storedAccount(id.toStdString()));
        QCOMPARE(storedAccounts().size(), 1);
    }

    // A region naming an account of another region would take over its keys.
    void enrollmentNamingAnotherRegionsAccount() {
        const standin::AccountInfo victim = f.seed("kz");
        const QString id = QString::fromStdString(victim.accountId);
        const QStringList watched{id, QStringLiteral("otpKey") + id, QStringLiteral("lastRefresh") + id,
                                  QStringLiteral("deviceIdkz")};
        const auto before = snapshot(watched);
        const QString outcome = enrollOfferedByRu(f, victim.accountId);
        QVERIFY2(outcome.contains(QStringLiteral("account id refused")), qPrintable(outcome));
        spin(std::chrono::milliseconds(200));
        QCOMPARE(snapshot(watched), before);
        const QList<Account> accounts = storedAccounts();
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts[0].key, std::optional<QString>(QStringLiteral("kz")));
    }

    // The status list of a lost database names an account "userPassword" whose signing key is
    // the PIN (what the region would recover offline from one signature): it is not restored,
    // nothing is signed with the PIN, and the PIN stays.
    void restoreWithAStoredKeyForId() {
        const standin::AccountInfo own = f.seed("ru");
        for (const Account &account : storedAccounts())
            runTask(DatabaseProvider::db().deleteAccount(*account.accountId));
        store(QStringLiteral("userPassword"), kPin);
        standin::EnrollmentOptions hostile;
        hostile.accountId = "userPassword";
        hostile.signingKey = kPin.toStdString();
        f.region("ru").service().enrollDirect(hostile, own.deviceId);
        f.region("ru").service().setStatus("userPassword", "Outdated");

        AccountBloc bloc;
        auto statusMap = std::make_shared<Json>(runTask(bloc.getAccountsStatus()));
        const QList<Account> restored = runTask(bloc.getAccounts(statusMap));
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored[0].accountId, QString::fromStdString(own.accountId));
        QCOMPARE(stored(QStringLiteral("userPassword")), std::optional<QString>(kPin));
        // One key fetch, for the own account; the hostile one saw no signature at all.
        const auto fetches = f.region("ru").calls("account");
        QCOMPARE(fetches.size(), size_t(1));
        QCOMPARE(bodyOf(fetches[0])["AccountId"], Json(own.accountId));
        QVERIFY(!f.region("ru").service().account("userPassword")->pendingSigningKey);

        // A request pushed for that id is no account's either.
        QVERIFY(!runTask(bloc.accountExist(QStringLiteral("userPassword"))));
    }

    // Links through the real dispatch: digits and period out of range store nothing; the edges
    // of the ranges are accepted.
    void linksWithOutOfRangeParameters_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("stored");
        QTest::newRow("period wrapping to 0 ms") << "period=2305843009213693952" << false;
        QTest::newRow("period zero") << "period=0" << false;
        QTest::newRow("period negative") << "period=-30" << false;
        QTest::newRow("period over a day") << "period=86401" << false;
        QTest::newRow("period beyond 64 bits") << "period=99999999999999999999" << false;
        QTest::newRow("period not decimal") << "period=0x1e" << false;
        QTest::newRow("digits zero") << "digits=0" << false;
        QTest::newRow("digits eleven") << "digits=11" << false;
        QTest::newRow("period of a day, ten digits") << "period=86400&digits=10" << true;
        QTest::newRow("period 1, one digit") << "period=1&digits=1" << true;
    }
    void linksWithOutOfRangeParameters() {
        QFETCH(QString, query);
        QFETCH(bool, stored);
        AccountListScreen screen;
        runTask(screen.registerAccount(
            QStringLiteral("otpauth://totp/Issuer:bob?secret=JBSWY3DPEHPK3PXP&issuer=Issuer&") + query));
        spin(std::chrono::milliseconds(100));
        QCOMPARE(storedAccounts().size(), stored ? 1 : 0);
    }

    // A migration payload's period (its counter) out of range: that account is left out, the
    // others come in.
    void migrationPayloadWithOutOfRangePeriod() {
        MigrationEntry good{QStringLiteral("JBSWY3DPEHPK3PXP"),
                            QStringLiteral("good"),
                            QStringLiteral("Issuer"),
                            QStringLiteral("SHA1"),
                            6,
                            30};
        MigrationEntry huge = good;
        huge.name = QStringLiteral("huge");
        huge.period = 2305843009213693952;
        MigrationEntry negative = good;
        negative.name = QStringLiteral("negative");
        negative.period = -60;
        const QString link = OtpAuthMigration().encode({huge, good, negative});
        QVERIFY(!link.isEmpty());
        AccountListScreen screen;
        runTask(screen.registerAccount(link));
        QTRY_COMPARE(storedAccounts().size(), 1);
        QCOMPARE(storedAccounts()[0].identity, QStringLiteral("good"));
    }

    // An entry stored out of range (by an older version) opens without a code and can be deleted.
    void storedOutOfRangeEntryOpensAndDeletes_data() {
        QTest::addColumn<QString>("parameters");
        QTest::newRow("period wrapping to 0 ms") << "SHA1:6:2305843009213693952";
        QTest::newRow("period negative") << "SHA1:6:-30";
        QTest::newRow("digits nineteen") << "SHA1:19:30";
        QTest::newRow("digits beyond 64 bits") << "SHA1:99999999999999999999:30";
    }
    void storedOutOfRangeEntryOpensAndDeletes() {
        QFETCH(QString, parameters);
        Account account;
        account.accountId = QStringLiteral("SXNzdWVyOmh1Z2U=");
        account.identity = QStringLiteral("huge");
        account.scope = QStringLiteral("Issuer");
        account.key = QStringLiteral("otpauth");
        account.deviceId = parameters;
        account.creationDate = QDateTime::currentDateTimeUtc();
        runTask(DatabaseProvider::db().addAccount(account));
        store(*account.accountId, QStringLiteral("JBSWY3DPEHPK3PXP"));

        Navigator navigator;
        Navigator::setInstance(&navigator);
        navigator.open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
        AccountBloc bloc;
        runTask(OtpScreen::open(account, &bloc));
        QCOMPARE(navigator.depth(), 2);
        auto *screen = qobject_cast<OtpScreen *>(navigator.top()->screen());
        QVERIFY(screen);
        spin(std::chrono::milliseconds(300)); // a few refreshes
        QVERIFY(screen->otp().isEmpty());
        screen->removeAccount();
        QTRY_VERIFY(!StandInFixture::storedAccount(account.accountId->toStdString()));
        QCOMPARE(navigator.depth(), 1);
        Navigator::setInstance(nullptr);
        store(*account.accountId, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAccountLogicHostile)
#include "tst_account_logic_hostile.moc"
