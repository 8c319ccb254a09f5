// Organising external accounts through the controller, on a real storage file and database:
// renaming (codes checked with oathtool), the user's order and sort, the summary of an add or
// import, and the arrangement of the list.
#include "sample_accounts.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "ui/bloc/account_bloc.h"
#include "ui/bloc/account_order.h"
#include "ui/bloc/external_summary.h"
#include "ui/utils/customer_params.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"
#include "utils/support/otp_generator.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace qv;
using test::runTask;

namespace {

// Drives the account controller against a temporary data folder and checks the result through the
// storage, the database and outside programs. Accounts enter as otpauth links or an encoded
// payload; the tests then rename, order or import them and read back rows, secrets, stored
// settings and signals. The database and storage are process-wide, so init() empties accounts and
// the stored order between tests, and a second controller sees what a first one wrote. The
// arrangement checks at the end work on rows built in memory and write nothing.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

DatabaseProvider &db() {
    return DatabaseProvider::db();
}
SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}
// Takes the id from ExternalAccount itself, so the tests hold no second copy of the rule. The last
// two fields stay empty because the id depends on issuer and name alone: the same id is found for
// accounts added with a real secret and parameters.
QString idOf(const QString &issuer, const QString &name) {
    return ExternalAccount{issuer, name, {}, {}}.accountId();
}
// A row without an id becomes an empty string instead of being dropped, so the result keeps the
// length and positions of the input.
QStringList ids(const QList<Account> &accounts) {
    QStringList list;
    for (const Account &a : accounts)
        list.append(a.accountId.value_or(QString()));
    return list;
}

// oathtool's code for a Base32 secret at a moment (it decodes the Base32 itself).
QString oathtool(const QString &base32, const QString &algorithm, int digits, qint64 at) {
    QProcess p;
    // No time step is passed, so oathtool uses its default of 30 seconds; compare only accounts
    // with that period. Pinning --now makes the result independent of when the process gets to
    // run.
    p.start(QStringLiteral("oathtool"),
            {QStringLiteral("--totp=") + algorithm, QStringLiteral("--base32"), QStringLiteral("-d"),
             QString::number(digits), QStringLiteral("--now=@") + QString::number(at), base32});
    p.waitForFinished(10000);
    // The output ends in a newline, which would spoil an exact comparison with a code.
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

Account externalRow(const QString &issuer, const QString &name) {
    return test::sampleExternalAccount(issuer, name, QStringLiteral("sha1:6:30"));
}
Account serviceRow(const QString &id) {
    return test::sampleAccount(id, QStringLiteral("Corp"), QStringLiteral("anna"), QStringLiteral("ru"),
                               std::nullopt);
}

} // namespace

class TestAccountOrganise : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;

    // Uses a controller of its own that is gone on return. A signal spy on a test's controller
    // therefore doesn't record this setup, while the account itself remains in the shared storage
    // and database.
    void add(const QString &link) {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount(link));
    }

private Q_SLOTS:
    void initTestCase() {
        // The signal spy keeps arguments as QVariant, and the summary test takes this type back
        // out of one.
        qRegisterMetaType<ExternalAddSummary>();
        // The temporary folders come before the first use of the database or storage, so that
        // neither is opened at the user's real location. They last as long as the test object.
        m_dirs = std::make_unique<test::TempDataDirs>();
        runTask(CustomerParams::init());
        runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
    }

    // Runs before each test function and each data row. The ids come from the rows, so a secret
    // whose row is already gone would not be found here; a test has to leave the two together or
    // clear the secret itself.
    void init() {
        for (const Account &a : runTask(db().getAccounts())) {
            runTask(db().deleteAccount(*a.accountId));
            runTask(storage().write(*a.accountId, std::nullopt));
        }
        // The order has its own table, so deleting the accounts is not relied on to empty it.
        runTask(db().setAccountOrder({}));
    }

    // A renamed account keeps its secret, parameters and place; its code is still oathtool's,
    // the old id is gone from both files, and the user's order follows it.
    void renameKeepsTheCodeAndPlace() {
        add(QStringLiteral("otpauth://totp/ACME:alice?secret=%1&algorithm=SHA256&digits=8").arg(kSecret));
        // Bob is added second, so the rows stand as alice, bob while the order stored below is
        // bob, alice. With the two sequences opposed, a rename that mixed them up would show.
        add(QStringLiteral("otpauth://totp/Beta:bob?secret=GEZDGNBVGY3TQOJQ"));
        const QString oldId = idOf(QStringLiteral("ACME"), QStringLiteral("alice"));
        const QString newId = idOf(QStringLiteral("Work mail"), QStringLiteral("alice@corp"));
        runTask(db().setAccountOrder({idOf(QStringLiteral("Beta"), QStringLiteral("bob")), oldId}));

        AccountBloc bloc;
        // The blanks around the issuer are deliberate: newId is built from "Work mail" without
        // them, so the id, the scope and the secret's key must all come from the trimmed text.
        QCOMPARE(runTask(bloc.renameExternalAccount(oldId, QStringLiteral(" Work mail "),
                                                    QStringLiteral("alice@corp"))),
                 AccountBloc::RenameResult::Renamed);

        const QList<Account> stored = runTask(db().getAccounts());
        // The renamed row is still first. Deleting it and inserting a new one would have put it
        // after bob.
        QCOMPARE(ids(stored), (QStringList{newId, idOf(QStringLiteral("Beta"), QStringLiteral("bob"))}));
        QCOMPARE(stored.first().scope, QStringLiteral("Work mail"));
        QCOMPARE(stored.first().identity, QStringLiteral("alice@corp"));
        // The field reads algorithm:digits:period. SHA256 and 8 come from the link, and 30 is the
        // default for the period it leaves out.
        QCOMPARE(stored.first().deviceId, QStringLiteral("SHA256:8:30"));
        QCOMPARE(runTask(storage().read(newId)), kSecret);
        QCOMPARE(runTask(storage().read(oldId)), std::nullopt);
        // A rename leaves a note under this key while it is under way; a finished one must have
        // removed it.
        QCOMPARE(runTask(storage().read(storage_key::pendingAccountSave)), std::nullopt);
        QCOMPARE(runTask(db().accountOrder()),
                 (QStringList{idOf(QStringLiteral("Beta"), QStringLiteral("bob")), newId}));

        // The moment is taken once and given to both calculations. Two clock readings could fall
        // on either side of a 30-second step and give different codes.
        const qint64 at = QDateTime::currentSecsSinceEpoch();
        const auto inputs = otpInputs(stored.first().key, stored.first().deviceId);
        QVERIFY(inputs);
        const auto code =
            otpCodeAt(*inputs, *runTask(storage().read(newId)), QDateTime::fromSecsSinceEpoch(at));
        QCOMPARE(code.value_or(QString()), oathtool(kSecret, QStringLiteral("SHA256"), 8, at));
    }

    // The expected result travels as an int and is compared as one, so the enum needs no metatype
    // of its own.
    void renameRefusals_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        const QString alice = idOf(QStringLiteral("ACME"), QStringLiteral("alice"));
        QTest::newRow("onto another account") << alice << "Beta"
                                              << "bob" << int(AccountBloc::RenameResult::Taken);
        // The issuer is a single blank, which trims to nothing, so neither part of the label is
        // left.
        QTest::newRow("both empty") << alice << " "
                                    << "" << int(AccountBloc::RenameResult::Invalid);
        QTest::newRow("no such account") << idOf("Nobody", "x") << "New"
                                         << "y" << int(AccountBloc::RenameResult::Missing);
        // The row exists when the test runs, yet the answer is Missing, because a rename looks for
        // external accounts.
        QTest::newRow("a service account") << QStringLiteral("svc-1") << "New"
                                           << "y" << int(AccountBloc::RenameResult::Missing);
        // The new id equals the old one. This must not count as a clash with another account, so
        // the answer is Renamed although the rows stay equal.
        QTest::newRow("same label") << alice << "ACME"
                                    << "alice" << int(AccountBloc::RenameResult::Renamed);
    }

    // Refused renames change nothing in either file.
    void renameRefusals() {
        QFETCH(QString, id);
        QFETCH(QString, issuer);
        QFETCH(QString, name);
        QFETCH(int, result);
        add(QStringLiteral("otpauth://totp/ACME:alice?secret=%1").arg(kSecret));
        add(QStringLiteral("otpauth://totp/Beta:bob?secret=GEZDGNBVGY3TQOJQ"));
        // The service account gets both a row and a stored value, so its refusal rests on its kind
        // and not on something absent.
        runTask(db().addAccount(serviceRow(QStringLiteral("svc-1"))));
        runTask(storage().write(QStringLiteral("svc-1"), QStringLiteral("c2lnbg==")));
        // Taken after the whole setup; comparing the full lists later covers row order and each
        // compared field, not just the ids.
        const QList<Account> before = runTask(db().getAccounts());

        AccountBloc bloc;
        QCOMPARE(int(runTask(bloc.renameExternalAccount(id, issuer, name))), result);
        QCOMPARE(runTask(db().getAccounts()), before);
        QCOMPARE(runTask(storage().read(idOf(QStringLiteral("ACME"), QStringLiteral("alice")))), kSecret);
        QCOMPARE(runTask(storage().read(idOf(QStringLiteral("Beta"), QStringLiteral("bob")))),
                 QStringLiteral("GEZDGNBVGY3TQOJQ"));
        QCOMPARE(runTask(storage().read(storage_key::pendingAccountSave)), std::nullopt);
        runTask(storage().write(QStringLiteral("svc-1"), std::nullopt));
    }

    // The order and sort survive in their own table and key; the accounts table is as an older
    // build knows it (sqlite3 reads its columns).
    void orderAndSortAreStoredApart() {
        add(QStringLiteral("otpauth://totp/ACME:alice?secret=%1").arg(kSecret));
        AccountBloc bloc;
        // These two checks expect the defaults, so no earlier test may store a sort or a list
        // choice: init() clears accounts and their order, but not these settings.
        QCOMPARE(runTask(bloc.accountSortChoice()), QStringLiteral("added"));
        QCOMPARE(runTask(bloc.codesInList()), false);
        QSignalSpy changed(&bloc, &AccountBloc::listArrangementChanged);
        runTask(bloc.setAccountSortChoice(QStringLiteral("issuer")));
        runTask(bloc.setCodesInList(true));
        runTask(bloc.setExternalOrder({QStringLiteral("b"), QStringLiteral("a")}));
        // Three setters, one signal from each.
        QCOMPARE(changed.count(), 3);
        // A fresh controller has to read the values from the store, so nothing the first one
        // remembers can satisfy these checks.
        AccountBloc other;
        QCOMPARE(runTask(other.accountSortChoice()), QStringLiteral("issuer"));
        QCOMPARE(runTask(other.codesInList()), true);
        // No account has the id "a" or "b": the order is stored as given and not matched against
        // existing rows.
        QCOMPARE(runTask(other.externalOrder()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        // An unknown word in the storage reads as the default instead of reaching the sort.
        runTask(storage().write(storage_key::accountSort, QStringLiteral("garbage")));
        QCOMPARE(runTask(other.accountSortChoice()), QStringLiteral("added"));

        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {db().filePath(), QStringLiteral("PRAGMA table_info(accounts);")});
        QVERIFY(sqlite.waitForFinished(10000));
        const QStringList columns =
            QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // table_info prints one line per column, so seven lines mean seven columns. A new column
        // in this table breaks the check; data about arrangement belongs elsewhere.
        QCOMPARE(columns.size(), 7);
    }

    // What an add or import did: the count, what was left out and why, the first new account.
    void summaryOfAddAndImport() {
        AccountBloc bloc;
        QSignalSpy summaries(&bloc, &AccountBloc::externalAccountsAdded);
        runTask(
            bloc.registerExternalAccount(QStringLiteral("otpauth://totp/ACME:alice?secret=%1").arg(kSecret)));
        runTask(bloc.registerExternalAccount(
            QStringLiteral("otpauth://hotp/ACME:hot?secret=%1&counter=1").arg(kSecret)));
        runTask(bloc.registerExternalAccount(QStringLiteral("https://example.com/")));
        // Three calls but two summaries: the hotp link is refused and still reported, while a link
        // that is not otpauth gives no summary.
        QCOMPARE(summaries.count(), 2);
        auto first = summaries.at(0).at(0).value<ExternalAddSummary>();
        QCOMPARE(first.added, 1);
        QCOMPARE(first.firstAccountId, idOf(QStringLiteral("ACME"), QStringLiteral("alice")));
        auto second = summaries.at(1).at(0).value<ExternalAddSummary>();
        QCOMPARE(second.added, 0);
        QCOMPARE(second.skipped.size(), 1);
        QCOMPARE(second.skipped.first().reason, ExternalRefusal::Hotp);

        // Five entries, of which one is stored and three are skipped with a reason. The fourth
        // repeats the first and appears in neither count, so 1 + 3 makes 4, not 5.
        QList<MigrationEntry> entries{
            {QStringLiteral("GEZDGNBVGY3TQOJQ"), QStringLiteral("bob"), QStringLiteral("Beta"),
             QStringLiteral("SHA1"), 6, 30},
            {kSecret, QStringLiteral("old"), QStringLiteral("Legacy"), QStringLiteral("MD5"), 6, 30},
            {QString(), QStringLiteral("blank"), QStringLiteral("Gamma"), QStringLiteral("SHA1"), 6, 30},
            {QStringLiteral("GEZDGNBVGY3TQOJQ"), QStringLiteral("bob"), QStringLiteral("Beta"),
             QStringLiteral("SHA1"), 6, 30},
            {kSecret, QStringLiteral("slow"), QStringLiteral("Delta"), QStringLiteral("SHA1"), 6, 99999},
        };
        const QString link = OtpAuthMigration().encode(entries);
        // Drops the two earlier summaries, so the count and index below refer to the import alone.
        summaries.clear();
        runTask(bloc.importExternalAccounts(link.mid(link.indexOf(QLatin1Char('=')) + 1)));
        QCOMPARE(summaries.count(), 1);
        const auto imported = summaries.at(0).at(0).value<ExternalAddSummary>();
        QCOMPARE(imported.added, 1);
        QCOMPARE(imported.firstAccountId, idOf(QStringLiteral("Beta"), QStringLiteral("bob")));
        // Skipped entries keep the payload's order and are labelled issuer:name.
        QCOMPARE(imported.skipped, (QList<ExternalAddSummary::Skipped>{
                                       {QStringLiteral("Legacy:old"), ExternalRefusal::Unsupported},
                                       {QStringLiteral("Gamma:blank"), ExternalRefusal::BadSecret},
                                       {QStringLiteral("Delta:slow"), ExternalRefusal::OutOfRange}}));
        // Looks for a skipped label and the count, not for whole sentences, so rewording the text
        // doesn't break the test.
        const QString text = summaryText(imported);
        QVERIFY2(text.contains(QLatin1String("Legacy:old")) && text.contains(QLatin1String("1")),
                 qPrintable(text));
    }

    // External accounts take the places external accounts hold; service accounts stay put.
    void arrangement_data() {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("as added") << QStringList{} << int(AccountSort::Added)
                                  << QStringList{"z:b", "svc1", "a:c", "m:a", "svc2"};
        // The externals become m:a, z:b, then a:c, which the order doesn't list; "gone" matches no
        // account and takes no place. They fill positions 0, 2 and 3, and the service rows keep 1
        // and 4.
        QTest::newRow("own order, unknown ids last")
            << QStringList{"m:a", "gone", "z:b"} << int(AccountSort::Added)
            << QStringList{"m:a", "svc1", "z:b", "a:c", "svc2"};
        QTest::newRow("by issuer") << QStringList{} << int(AccountSort::Issuer)
                                   << QStringList{"a:c", "svc1", "m:a", "z:b", "svc2"};
        // The part after the colon decides: a, b, c gives m:a, z:b, a:c.
        QTest::newRow("by name") << QStringList{} << int(AccountSort::Name)
                                 << QStringList{"m:a", "svc1", "z:b", "a:c", "svc2"};
    }
    void arrangement() {
        QFETCH(QStringList, order);
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        const auto labelled = [](const QString &label) {
            if (label.startsWith(QLatin1String("svc")))
                return serviceRow(label);
            Account a = externalRow(label.section(':', 0, 0), label.section(':', 1));
            // The readable label replaces the computed id, so the expected lists can be written in
            // plain text.
            a.accountId = label;
            return a;
        };
        QList<Account> accounts;
        for (const char *label : {"z:b", "svc1", "a:c", "m:a", "svc2"})
            accounts.append(labelled(QString::fromLatin1(label)));
        QCOMPARE(ids(arrangeAccounts(accounts, order, AccountSort(sort))), expected);

        // A move passes external accounts only; at the ends it stays.
        QCOMPARE(movedOrder(accounts, QStringLiteral("a:c"), -1), (QStringList{"a:c", "z:b", "m:a"}));
        // Starting from the last of three places, a step of 5 is cut to the end and the order
        // stays the same.
        QCOMPARE(movedOrder(accounts, QStringLiteral("m:a"), 5), (QStringList{"z:b", "a:c", "m:a"}));
        // A service id has no place among the externals, so nothing moves and their present order
        // comes back.
        QCOMPARE(movedOrder(accounts, QStringLiteral("svc1"), 1), (QStringList{"z:b", "a:c", "m:a"}));
    }
};

QTEST_GUILESS_MAIN(TestAccountOrganise)
#include "tst_account_organise.moc"
