// The account list and its region counts.

#include "standin_fixture.h"

#include "ui/bloc/account_bloc.h"

using namespace qv;
using namespace qv::test;

// Writes account rows straight into the database and checks what AccountBloc makes of them:
// per-region counts and their order, the lists it publishes, and whether an account counts as
// existing. No region service is started, because the fixture is only cleared around each test, so
// rows and stored secrets are the sole input. Rows must be added before the bloc call that is to
// see them.
class TestAccountLogicRegions : public QObject {
    Q_OBJECT
    StandInFixture f;

    static void addRow(const QString &id, std::optional<QString> key) {
        Account account;
        account.accountId = id;
        account.scope = QStringLiteral("Scope");
        account.key = std::move(key);
        runTask(DatabaseProvider::db().addAccount(account));
    }

private Q_SLOTS:
    void init() { f.clear(); }
    void cleanup() { f.clear(); }

    void updateRegions_data();
    void updateRegions();
    void fetchAccountsAndDispose();
    void accountExist();
};

void TestAccountLogicRegions::updateRegions_data() {
    QTest::addColumn<QStringList>("keys"); // "-" for a row without key
    QTest::addColumn<bool>("anyStored");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QList<int>>("counts"); // ru, kz, dev
    QTest::addColumn<bool>("multiRegion");
    const QStringList plain = {"ru", "kz", "dev"};
    QTest::newRow("nothing stored") << QStringList() << false << plain << QList<int>{0, 0, 0} << false;
    // The returned flag reports that rows exist, not that a region has any: two otpauth rows give
    // true while each count stays 0.
    QTest::newRow("only external accounts")
        << QStringList{"otpauth", "otpauth"} << true << plain << QList<int>{0, 0, 0} << false;
    QTest::newRow("two kz, one ru") << QStringList{"ru", "kz", "kz"} << true << QStringList{"kz", "ru", "dev"}
                                    << QList<int>{1, 2, 0} << true;
    QTest::newRow("absent key counts as ru")
        << QStringList{"ru", "-"} << true << plain << QList<int>{2, 0, 0} << false;
    // The unknown key xx is counted nowhere. With kz and dev both at 2, kz stays ahead of dev, and
    // ru drops to last with 0.
    QTest::newRow("ties keep ru, kz, dev") << QStringList{"dev", "kz", "dev", "kz", "xx"} << true
                                           << QStringList{"kz", "dev", "ru"} << QList<int>{0, 2, 2} << true;
}

void TestAccountLogicRegions::updateRegions() {
    QFETCH(QStringList, keys);
    QFETCH(bool, anyStored);
    QFETCH(QStringList, order);
    QFETCH(QList<int>, counts);
    QFETCH(bool, multiRegion);
    // Ids come from the index, so repeated keys still make separate rows.
    for (int i = 0; i < keys.size(); ++i)
        addRow(QStringLiteral("id-%1").arg(i),
               keys[i] == QLatin1String("-") ? std::nullopt : std::optional(keys[i]));
    AccountBloc bloc;
    // A count left from an earlier run must not survive the next one.
    bloc.regions[QStringLiteral("dev")].num = 7;
    QCOMPARE(runTask(bloc.updateRegions()), anyStored);
    QCOMPARE(bloc.regionCodes, order);
    // Read in the fixed order ru, kz, dev, whatever order regionCodes has taken.
    QCOMPARE((QList<int>{bloc.regions.value("ru").num, bloc.regions.value("kz").num,
                         bloc.regions.value("dev").num}),
             counts);
    QCOMPARE(bloc.multiRegion, multiRegion);
    // The database rows stay as they were.
    if (keys.contains(QStringLiteral("-")))
        QCOMPARE(storedAccounts().at(1).key, std::nullopt);
}

void TestAccountLogicRegions::fetchAccountsAndDispose() {
    AccountBloc bloc;
    QList<QList<Account>> lists;
    auto subscription = bloc.getAccount().listen([&](const QList<Account> &list) { lists.append(list); });
    runTask(bloc.fetchAccounts());
    // An empty database still publishes a list. Delivery may come after the task has finished,
    // hence the waiting compare.
    QTRY_COMPARE(lists.size(), 1);
    QVERIFY(lists[0].isEmpty());

    addRow(QStringLiteral("a"), QStringLiteral("kz"));
    addRow(QStringLiteral("b"), QStringLiteral("ru"));
    runTask(bloc.fetchAccounts());
    QTRY_COMPARE(lists.size(), 2);
    QCOMPARE(lists[1].size(), 2);
    QCOMPARE(bloc.multiRegion, true);

    bloc.dispose();
    runTask(bloc.fetchAccounts());
    // A waiting compare would pass at once here, since the size is already 2. Running the event
    // loop first gives a late delivery the chance to arrive and fail the check.
    spin(std::chrono::milliseconds(20));
    QCOMPARE(lists.size(), 2);
}

void TestAccountLogicRegions::accountExist() {
    addRow(QStringLiteral("with-secret"), QStringLiteral("ru"));
    addRow(QStringLiteral("without-secret"), QStringLiteral("ru"));
    store(QStringLiteral("with-secret"), QStringLiteral("c2VjcmV0"));
    store(QStringLiteral("only-secret"), QStringLiteral("c2VjcmV0"));
    AccountBloc bloc;
    QVERIFY(runTask(bloc.accountExist(QStringLiteral("with-secret"))));
    // Existence takes both a row and a secret stored under the same id; either one alone is not
    // enough.
    QVERIFY(!runTask(bloc.accountExist(QStringLiteral("without-secret"))));
    QVERIFY(!runTask(bloc.accountExist(QStringLiteral("only-secret"))));
    // The row itself is found, so the false result above comes from the missing secret.
    QCOMPARE(runTask(bloc.getAccountById(QStringLiteral("without-secret")))->key, QStringLiteral("ru"));
    store(QStringLiteral("with-secret"), std::nullopt);
    store(QStringLiteral("only-secret"), std::nullopt);
}

QTEST_GUILESS_MAIN(TestAccountLogicRegions)
#include "tst_account_logic_regions.moc"
