// A hostile region of the service naming accounts after the phone's own stored keys, and links
// and stored entries whose one-time-code parameters are out of range.

#include "standin_fixture.h"

#include "data/source/remote/remote_data_source.h"
#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/support/clock.h"
#include "utils/support/tr.h"

#include <QProcess>
#include <QUrl>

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

MigrationEntry goodEntry() {
    return MigrationEntry{QStringLiteral("JBSWY3DPEHPK3PXP"),
                          QStringLiteral("good"),
                          QStringLiteral("Issuer"),
                          QStringLiteral("SHA1"),
                          6,
                          30};
}

// The code oathtool computes for a Base32 secret at a moment (SHA1, 6 digits, 30 seconds).
QString oathtoolCode(const QString &base32, qint64 secondsSinceEpoch) {
    QProcess p;
    p.start(QStringLiteral("oathtool"),
            {QStringLiteral("--totp"), QStringLiteral("--base32"),
             QStringLiteral("--now=@") + QString::number(secondsSinceEpoch), base32});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The code an OTP screen shows for a stored account at the clock's moment.
QString shownCode(const Account &account) {
    Navigator navigator;
    Navigator::setInstance(&navigator);
    navigator.open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    AccountBloc bloc;
    runTask(OtpScreen::open(account, &bloc));
    auto *screen = qobject_cast<OtpScreen *>(navigator.top()->screen());
    QString code;
    if (screen) {
        for (int i = 0; i < 50 && screen->otp().isEmpty(); ++i)
            spin(std::chrono::milliseconds(20));
        code = screen->otp().remove(QLatin1Char(' '));
    }
    navigator.replaceAll(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    Navigator::setInstance(nullptr);
    return code;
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
        const MigrationEntry good = goodEntry();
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

    // Secrets codes could never be made from are refused where the link comes in, and the user
    // is told; a secret with blanks and lower case (as printed under a code) is the same secret.
    void linksWithBadSecrets_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept"); // the secret stored; empty: nothing is
        QTest::newRow("not Base32") << "JBSWY3DPEHPK3PX!"
                                    << "";
        QTest::newRow("digits") << "0000"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("padding only") << "%3D%3D%3D%3D"
                                      << "";
        QTest::newRow("too short for a byte") << "A"
                                              << "";
        QTest::newRow("grouped, lower case") << "jbsw+y3dp%20ehpk%203pxp"
                                             << "JBSWY3DPEHPK3PXP";
    }
    void linksWithBadSecrets() {
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const std::optional<QString> stored = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept);
        AccountListScreen screen;
        runTask(screen.registerAccount(QStringLiteral("otpauth://totp/Typo:me?secret=") + secret));
        spin(std::chrono::milliseconds(100));
        const QString id = QStringLiteral("VHlwbzptZQ=="); // "Typo:me"
        QCOMPARE(storedAccounts().size(), stored ? 1 : 0);
        QCOMPARE(qv::test::stored(id), stored);
        QCOMPARE(screen.failureText(), stored ? QString() : QStringLiteral("main.account.bad_secret"));
        store(id, std::nullopt);
    }

    // A payload with bad secrets among good ones: the good ones come in, the user is told the
    // others did not.
    void migrationPayloadWithBadSecrets() {
        const MigrationEntry good = goodEntry();
        MigrationEntry empty = good;
        empty.name = QStringLiteral("empty");
        empty.secret = QString();
        const QString link = OtpAuthMigration().encode({empty, good});
        QVERIFY(!link.isEmpty());
        AccountListScreen screen;
        runTask(screen.registerAccount(link));
        QTRY_COMPARE(storedAccounts().size(), 1);
        QCOMPARE(storedAccounts()[0].identity, QStringLiteral("good"));
        // The summary names what was left out and why, in place of the bare "some were skipped".
        QTRY_VERIFY(screen.noticeText().contains(QStringLiteral("empty")));
        QVERIFY(screen.noticeText().contains(qv::tr(QStringLiteral("main.summary.no_secret"))) ||
                screen.noticeText().contains(qv::tr(QStringLiteral("main.summary.bad_secret"))));
    }

    // Issuer and name as long as a code may make them: the id derived from them is far beyond
    // the cap on the service's ids, and the account shows its code, whether added now or stored
    // so by an earlier version.
    void longLabelsShowTheirCode() {
        const QString issuer = QString(120, QChar(0x0416));
        const QString name = QString(200, QLatin1Char('n'));
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
        clock::setOverride([at] { return at; });
        const QString expected = oathtoolCode(QStringLiteral("JBSWY3DPEHPK3PXP"), at.toSecsSinceEpoch());
        QCOMPARE(expected.size(), 6);

        AccountListScreen screen;
        runTask(screen.registerAccount(QStringLiteral("otpauth://totp/") + QUrl::toPercentEncoding(issuer) +
                                       ':' + name + QStringLiteral("?secret=JBSWY3DPEHPK3PXP")));
        QTRY_COMPARE(storedAccounts().size(), 1);
        const Account added = storedAccounts()[0];
        QVERIFY(added.accountId->size() > 256);
        QCOMPARE(shownCode(added), expected);

        // A row an earlier version stored under such an id, with its secret.
        Account older = added;
        older.scope = QString(150, QLatin1Char('s'));
        older.accountId = QString::fromLatin1((*older.scope + ':' + name).toUtf8().toBase64());
        runTask(DatabaseProvider::db().addAccount(older));
        store(*older.accountId, QStringLiteral("JBSWY3DPEHPK3PXP"));
        QCOMPARE(shownCode(older), expected);

        // The cap still holds where the id is not the one derived from the row's own labels.
        Account foreign = older;
        foreign.accountId = *older.accountId + QStringLiteral("AA");
        runTask(DatabaseProvider::db().addAccount(foreign));
        store(*foreign.accountId, QStringLiteral("JBSWY3DPEHPK3PXP"));
        QCOMPARE(shownCode(foreign), QString());
        for (const QString &id : {*added.accountId, *older.accountId, *foreign.accountId}) {
            store(id, std::nullopt);
            runTask(DatabaseProvider::db().deleteAccount(id));
        }
    }

    // A status list longer than any device's accounts is refused whole: nothing is marked dead
    // from it and nobody is polled; a list within the bound is read as before.
    void statusListBeyondTheBound_data() {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the bound") << maxStatusEntries - 1 << true;
        QTest::newRow("beyond the bound") << maxStatusEntries << false;
    }
    void statusListBeyondTheBound() {
        QFETCH(int, others);
        QFETCH(bool, accepted);
        const standin::AccountInfo own = f.seed("ru");
        store(QStringLiteral("deadAccounts"), QStringLiteral("{earlier}"));
        Json model = Json::array();
        for (int i = 0; i < others; ++i)
            model.push_back(Json{{"id", "other-" + std::to_string(i)}, {"status", "Active"}});
        model.push_back(Json{{"id", own.accountId}, {"status", "Active"}, {"hasNotification", true}});
        standin::Fault fault;
        fault.body = Json{{"success", true}, {"model", std::move(model)}}.dump();
        f.region("ru").setFault("accounts", fault);

        AccountListScreen screen;
        runTask(screen.fetchRequests());
        QCOMPARE(f.region("ru").calls("requests").size(), size_t(accepted ? 1 : 0));
        QCOMPARE(stored(QStringLiteral("deadAccounts")),
                 std::optional<QString>(accepted ? QStringLiteral("{}") : QStringLiteral("{earlier}")));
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
