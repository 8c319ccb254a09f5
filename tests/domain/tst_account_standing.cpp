// How the request cycle sorts an account from what the service and the store say about it.
#include "domain/account_standing.h"
#include "utils/support/errors.h"

#include <QTest>

using namespace qv;

// Lets QTest carry the enum in a data column and QFETCH read it back. It has to stand outside any
// namespace and before the first use of the type there.
Q_DECLARE_METATYPE(qv::AccountStanding)

class TestAccountStanding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The four flags follow the status in column order: isNew, hasSigningKey, regionTaken,
    // tokenChanged. All are bool, so swapped values still compile and only change the case tested.
    void classify_data() {
        QTest::addColumn<QString>("status"); // the account's status entry, "" when not listed
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("hasSigningKey");
        QTest::addColumn<bool>("regionTaken");
        QTest::addColumn<bool>("tokenChanged");
        QTest::addColumn<AccountStanding>("standing");
        using S = AccountStanding;
        // Has no hasNotification member, which counts as something waiting: the "active" row
        // expects ToPoll, while an explicit false gives Quiet.
        const QString active = R"({"status":"Active"})";
        QTest::newRow("corrupted") << R"({"status":"Corrupted"})" << false << true << false << false
                                   << S::Broken;
        QTest::newRow("not listed") << "" << false << true << false << false << S::Broken;
        // Differs from the row above only in isNew: an unlisted account is tolerated while it is
        // new, but only with a signing key, as the next row shows.
        QTest::newRow("not listed yet, new") << "" << true << true << false << false << S::Quiet;
        QTest::newRow("new but no signing key") << "" << true << false << false << false << S::Broken;
        QTest::newRow("active, no signing key") << active << false << false << false << false << S::Broken;
        QTest::newRow("inactive") << R"({"status":"Inactive"})" << false << true << false << false
                                  << S::Inactive;
        QTest::newRow("outdated") << R"({"status":"Outdated"})" << false << true << false << false
                                  << S::ToRenew;
        // regionTaken is set here and the result is still ToRenew, so a taken region holds back
        // polling but not renewal.
        QTest::newRow("pending") << R"({"status":"Pending"})" << false << true << true << false << S::ToRenew;
        QTest::newRow("corrupted beats missing key")
            << R"({"status":"Corrupted"})" << false << false << false << false << S::Broken;
        QTest::newRow("active") << active << false << true << false << false << S::ToPoll;
        // The taken region wins over the changed token, which by itself forces a poll even when
        // nothing waits.
        QTest::newRow("active, region taken") << active << false << true << true << true << S::Quiet;
        QTest::newRow("active, nothing waits") << R"({"status":"Active","hasNotification":false})" << false
                                               << true << false << false << S::Quiet;
        QTest::newRow("nothing waits, token changed") << R"({"status":"Active","hasNotification":false})"
                                                      << false << true << false << true << S::ToPoll;
        // It is the member's name that differs in case here, not its value.
        QTest::newRow("status in other case")
            << R"({"Status":"Inactive"})" << false << true << false << false << S::Inactive;
        // A listed account whose status is unknown, not a text or absent is left alone as Quiet,
        // where an unlisted one that is not new is Broken.
        QTest::newRow("unknown status")
            << R"({"status":"Frozen"})" << false << true << false << false << S::Quiet;
        QTest::newRow("status not a text")
            << R"({"status":3})" << false << true << false << false << S::Quiet;
        QTest::newRow("no status member") << "{}" << false << true << false << false << S::Quiet;
        // Only an account that would be polled reads the flag, so a bad one elsewhere is harmless.
        QTest::newRow("bad flag, region taken")
            << R"({"status":"Active","hasNotification":"yes"})" << false << true << true << false << S::Quiet;
    }
    void classify() {
        QFETCH(QString, status);
        AccountFacts facts;
        // facts.status points at this object, so it is declared outside the if block to stay alive
        // until classifyAccount has run.
        Json entry;
        // An empty column leaves facts.status unset, which is how an account that is not listed is
        // expressed.
        if (!status.isEmpty()) {
            entry = Json::parse(status.toStdString());
            facts.status = &entry;
        }
        QFETCH(bool, isNew);
        QFETCH(bool, hasSigningKey);
        QFETCH(bool, regionTaken);
        QFETCH(bool, tokenChanged);
        QFETCH(AccountStanding, standing);
        facts.isNew = isNew;
        facts.hasSigningKey = hasSigningKey;
        facts.regionTaken = regionTaken;
        facts.tokenChanged = tokenChanged;
        QCOMPARE(classifyAccount(facts), standing);
    }

    // A flag of the wrong type on an account to poll fails the cycle instead of guessing.
    void badNotificationFlag() {
        const Json entry = Json::parse(R"({"status":"Active","hasNotification":"yes"})");
        AccountFacts facts;
        facts.status = &entry;
        // Without a signing key the account would be sorted as Broken, as in the "active, no
        // signing key" row, and the flag's type would not matter.
        facts.hasSigningKey = true;
        QVERIFY_EXCEPTION_THROWN(classifyAccount(facts), TypeError);
    }
};

// Creates no application object, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestAccountStanding)
#include "tst_account_standing.moc"
