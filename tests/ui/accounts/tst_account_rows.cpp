// The rows of the accounts list as its model builds them from a published list: repeated
// accounts, region flags, status lines of dead, broken and external accounts, the avatar letter.

#include "sample_accounts.h"

#include "ui/accounts/widgets/account_list_model.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qv;

// Feeds hand-made account lists to AccountListModel and checks the rows that come out, through
// count, account() and the data roles. Each test function builds its own model, so no state passes
// between cases. The filter and rows tests are table-driven: Qt Test runs each of them once for
// every row that the matching _data function adds. Declaring Account as a metatype lets it be a
// column of such a table.
Q_DECLARE_METATYPE(qv::Account)

namespace {

// The scope is read as UTF-8 so that Cyrillic literals survive; id and identity are read as
// Latin-1, so keep those two plain ASCII. A key of std::nullopt makes an account without a region.
Account account(const char *id, const char *scope, std::optional<QString> key,
                const char *identity = "user") {
    return test::sampleAccount(QString::fromLatin1(id), QString::fromUtf8(scope),
                               QString::fromLatin1(identity), std::move(key), QStringLiteral("device"));
}

// Keyed by the account's key. "otpauth" and "us", used as keys below, are left out on purpose:
// their rows must get no flag.
const QMap<QString, QString> regionIcons = {{QStringLiteral("ru"), QStringLiteral("assets/images/ru.png")},
                                            {QStringLiteral("kz"), QStringLiteral("assets/images/kz.png")},
                                            {QStringLiteral("dev"), QStringLiteral("assets/images/0.gif")}};

} // namespace

class TestAccountRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicatesAreShownOnce() {
        const Account a = account("a", "Acme", QStringLiteral("ru"));
        const Account b = account("b", "Beta", QStringLiteral("ru"));
        // It keeps the accountId "a", so a model that compared ids alone would end with two rows
        // instead of three.
        Account aLater = a;
        aLater.identity = QStringLiteral("other"); // not equal: a different record
        AccountListModel model;
        QSignalSpy count(&model, &AccountListModel::countChanged);
        // The third and fifth entries equal the first and second and are dropped; the first
        // occurrence keeps its place, which gives a, b, aLater.
        model.setAccounts({a, b, a, aLater, b}, {}, {}, false, regionIcons);
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.account(0), a);
        QCOMPARE(model.account(1), b);
        QCOMPARE(model.account(2), aLater);
        // A row number past the end gives no account.
        QCOMPARE(model.account(3), std::nullopt);
        // One signal for the whole list, not one per row added.
        QCOMPARE(count.size(), 1);

        // The same rows again change nothing; an empty list empties the model.
        model.setAccounts({a, b, aLater}, {}, {}, false, regionIcons);
        QCOMPARE(count.size(), 1);
        model.setAccounts({}, {}, {}, false, regionIcons);
        QCOMPARE(model.count(), 0);
    }

    // The search: every word typed must be in the issuer or the name, in any letter case; the
    // rows keep their order, a tap's row number counts in the filtered list, and the list that
    // arrives meanwhile is filtered the same way.
    void filter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("nothing typed") << "" << QStringList{"a", "b", "c", "d"};
        // Blanks hold no word to look for, so nothing is filtered out.
        QTest::newRow("blanks only") << "   " << QStringList{"a", "b", "c", "d"};
        QTest::newRow("issuer, other case") << "git" << QStringList{"a", "c"};
        QTest::newRow("name") << "bob" << QStringList{"c", "d"};
        // The two words may match in different fields: "gitlab" in c's issuer, "bob" in its name.
        // Account d has "bob" but not "gitlab", so it stays out.
        QTest::newRow("issuer and name") << "gitlab bob" << QStringList{"c"};
        // Matching "Сбер" needs Unicode case folding; an ASCII-only comparison would miss it.
        QTest::newRow("Cyrillic, other case") << "СБЕР" << QStringList{"d"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void filter() {
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        AccountListModel model;
        // The list is set before the filter here, and the second list below arrives with the
        // filter already set, so both orders are covered.
        model.setAccounts({account("a", "GitHub", QStringLiteral("otpauth"), "alice"),
                           account("b", "Acme", QStringLiteral("ru"), "anna"),
                           account("c", "GitLab", QStringLiteral("otpauth"), "bob"),
                           account("d", "Сбер", QStringLiteral("ru"), "bob.k")},
                          {}, {}, false, regionIcons);
        model.setFilter(filter);
        QStringList shown;
        for (int i = 0; i < model.count(); ++i)
            shown << *model.account(i)->accountId;
        QCOMPARE(shown, ids);
        QCOMPARE(model.rowCount(), ids.size());
        // The total ignores the filter, even when no row matches.
        QCOMPARE(model.totalCount(), 4);

        // A new list keeps the filter; clearing it shows everything again.
        model.setAccounts({account("e", "Github Enterprise", QStringLiteral("otpauth"), "eve")}, {}, {},
                          false, regionIcons);
        // Among the filters in the table only the blank ones and "git" match "Github Enterprise" /
        // "eve". A new table row that matches this account must be added to this condition too.
        const bool eveMatches = filter.trimmed().isEmpty() || filter == QStringLiteral("git");
        QCOMPARE(model.count(), eveMatches ? 1 : 0);
        QCOMPARE(model.totalCount(), 1);
        model.setFilter(QString());
        QCOMPARE(model.count(), 1);
    }

    void rows_data() {
        QTest::addColumn<Account>("account");
        QTest::addColumn<bool>("multiRegion");
        QTest::addColumn<QStringList>("dead");
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("initial");
        QTest::newRow("one region: no flag")
            << account("a", "acme", QStringLiteral("kz")) << false << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << ""
            << "A";
        QTest::newRow("two regions: kz flag")
            << account("a", "acme", QStringLiteral("kz")) << true << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << "qrc:/assets/images/kz.png"
            << "A";
        // An account without a key is given the ru icon.
        QTest::newRow("two regions: no key counts as ru")
            << account("a", "Beta", std::nullopt) << true << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << "qrc:/assets/images/ru.png"
            << "B";
        QTest::newRow("two regions: dev flag")
            << account("a", "dev", QStringLiteral("dev")) << true << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << "qrc:/assets/images/0.gif"
            << "D";
        QTest::newRow("external: never a flag")
            << account("a", "github", QStringLiteral("otpauth")) << true << QStringList() << QStringList()
            << int(AccountListModel::External) << ""
            << "G";
        QTest::newRow("unknown region: no flag")
            << account("a", "x", QStringLiteral("us")) << true << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << ""
            << "X";
        // The account's id comes second in the list, so the lookup must go past the first entry;
        // "z" belongs to no row.
        QTest::newRow("dead") << account("a", "acme", QStringLiteral("ru")) << false << QStringList{"z", "a"}
                              << QStringList() << int(AccountListModel::Invalid) << ""
                              << "A";
        // When several states apply, broken wins over dead, and dead wins over external, as the
        // next case shows.
        QTest::newRow("dead and broken")
            << account("a", "acme", QStringLiteral("ru")) << false << QStringList{"a"} << QStringList{"a"}
            << int(AccountListModel::Broken) << ""
            << "A";
        QTest::newRow("dead external")
            << account("a", "acme", QStringLiteral("otpauth")) << false << QStringList{"a"} << QStringList()
            << int(AccountListModel::Invalid) << ""
            << "A";
        // With an empty scope the letter comes from the identity: "zoe" gives "Z".
        QTest::newRow("no scope: identity's letter")
            << account("a", "", QStringLiteral("ru"), "zoe") << false << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << ""
            << "Z";
        QTest::newRow("cyrillic scope")
            << account("a", "банк", QStringLiteral("ru")) << false << QStringList() << QStringList()
            << int(AccountListModel::NoStatus) << ""
            << "Б";
    }
    void rows() {
        QFETCH(Account, account);
        QFETCH(bool, multiRegion);
        QFETCH(QStringList, dead);
        QFETCH(QStringList, broken);
        QFETCH(int, status);
        QFETCH(QString, flag);
        QFETCH(QString, initial);
        AccountListModel model;
        model.setAccounts({account}, dead, broken, multiRegion, regionIcons);
        const QModelIndex index = model.index(0);
        QCOMPARE(model.data(index, AccountListModel::StatusRole).toInt(), status);
        QCOMPARE(model.data(index, AccountListModel::FlagRole).toString(), flag);
        QCOMPARE(model.data(index, AccountListModel::InitialRole).toString(), initial);
        // This holds because every non-empty dead list in the table contains "a", the id of the
        // only account. A case naming only other ids would need its own expected value.
        QCOMPARE(model.data(index, AccountListModel::DeadRole).toBool(), !dead.isEmpty());
        QCOMPARE(model.data(index, AccountListModel::ScopeRole).toString(),
                 account.scope.value_or(QString()));
        // Dropping "qrc" turns "qrc:/assets/images/kz.png" into ":/assets/images/kz.png", the form
        // in which QFile opens resources. The check fails if the picture is not built into the
        // test's resources.
        if (!flag.isEmpty())
            QVERIFY(QFile::exists(flag.mid(3)));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestAccountRows)
#include "tst_account_rows.moc"
