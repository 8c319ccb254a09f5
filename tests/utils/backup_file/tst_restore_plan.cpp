// What restoring a file does to the stored accounts: nothing stored is replaced, the same
// account is not added twice, and two accounts of one label both survive.
#include "utils/account_files/restore_plan.h"

#include <QtTest>

using namespace qv;

namespace {

ExternalAccount account(const QString &issuer, const QString &name, const QString &secret,
                        const QString &parameters = QStringLiteral("sha1:6:30")) {
    return ExternalAccount{issuer, name, secret, parameters};
}

// Turns accounts into text, so that the table can state its expectations as plain labels and a
// failed comparison can be read.
QStringList labels(const QList<ExternalAccount> &accounts) {
    QStringList out;
    for (const ExternalAccount &a : accounts)
        out.append(accountLabel(a));
    return out;
}

} // namespace

// With the element type declared, Qt also accepts QList<ExternalAccount> as a column type.
Q_DECLARE_METATYPE(qv::ExternalAccount)

class TestRestorePlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The stored accounts and the file go in; the other three columns are the labels expected in
    // each part of the plan. keptTwice holds the new, numbered labels, not the ones in the file.
    void plan_data() {
        QTest::addColumn<QList<ExternalAccount>>("stored");
        QTest::addColumn<QList<ExternalAccount>>("file");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("keptTwice");

        const auto alice =
            account(QStringLiteral("ACME"), QStringLiteral("alice"), QStringLiteral("JBSWY3DPEHPK3PXP"));
        // Same label as alice, other secret: the pair that makes a conflict.
        const auto aliceOther =
            account(QStringLiteral("ACME"), QStringLiteral("alice"), QStringLiteral("MFRGGZDFMZTWQ2LK"));
        const auto bob =
            account(QStringLiteral("ACME"), QStringLiteral("bob"), QStringLiteral("MFRGGZDFMZTWQ2LK"));
        QTest::newRow("empty store") << QList<ExternalAccount>{} << QList<ExternalAccount>{alice, bob}
                                     << QStringList{"ACME: alice", "ACME: bob"} << QStringList{}
                                     << QStringList{};
        QTest::newRow("same account is skipped")
            << QList<ExternalAccount>{alice} << QList<ExternalAccount>{alice, bob} << QStringList{"ACME: bob"}
            << QStringList{"ACME: alice"} << QStringList{};
        // Written otherwise, the same bytes: lower case, no padding, blanks.
        QTest::newRow("secret spelt otherwise")
            << QList<ExternalAccount>{account("ACME", "alice", "jbswy3dpehpk3pxp")}
            << QList<ExternalAccount>{account("ACME", "alice", "JBSWY3DPEHPK3PXP======")} << QStringList{}
            << QStringList{"ACME: alice"} << QStringList{};
        // The numbered account is listed under keptTwice only and does not appear among the added
        // ones as well.
        QTest::newRow("other secret is kept twice")
            << QList<ExternalAccount>{alice} << QList<ExternalAccount>{aliceOther} << QStringList{}
            << QStringList{} << QStringList{"ACME: alice (2)"};
        // The secret is the same here; the algorithm alone, sha256 against sha1, makes it another
        // account.
        QTest::newRow("other parameters are kept twice")
            << QList<ExternalAccount>{alice}
            << QList<ExternalAccount>{account("ACME", "alice", "JBSWY3DPEHPK3PXP", "sha256:6:30")}
            << QStringList{} << QStringList{} << QStringList{"ACME: alice (2)"};
        // The stored "alice (2)" has a secret different from both others, so it is no earlier copy
        // of the file's entry and the number moves on to 3.
        QTest::newRow("next free number")
            << QList<ExternalAccount>{alice, account("ACME", "alice (2)", "GEZDGNBVGY3TQOJQ")}
            << QList<ExternalAccount>{aliceOther} << QStringList{} << QStringList{}
            << QStringList{"ACME: alice (3)"};
        // Restoring the same file twice changes nothing the second time.
        QTest::newRow("copy already restored")
            << QList<ExternalAccount>{alice, account("ACME", "alice (2)", "MFRGGZDFMZTWQ2LK")}
            << QList<ExternalAccount>{aliceOther} << QStringList{} << QStringList{"ACME: alice"}
            << QStringList{};
        // Entries are also compared with those before them in the file: the first alice is added,
        // the second is then a duplicate, and the third, with its other secret, becomes "(2)"
        // although nothing was stored.
        QTest::newRow("twice in the file")
            << QList<ExternalAccount>{} << QList<ExternalAccount>{alice, alice, aliceOther}
            << QStringList{"ACME: alice"} << QStringList{"ACME: alice"} << QStringList{"ACME: alice (2)"};
        // Without a name the number stands alone as the name, with no blank before it, so the
        // label has a single space after the colon.
        QTest::newRow("nameless") << QList<ExternalAccount>{account("ACME", "", "JBSWY3DPEHPK3PXP")}
                                  << QList<ExternalAccount>{account("ACME", "", "MFRGGZDFMZTWQ2LK")}
                                  << QStringList{} << QStringList{} << QStringList{"ACME: (2)"};
    }
    void plan() {
        QFETCH(QList<ExternalAccount>, stored);
        QFETCH(QList<ExternalAccount>, file);
        QFETCH(QStringList, added);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, keptTwice);
        // An entry the file reader has already refused. It goes into every row and has to come out
        // in cannotHold, whatever the accounts do.
        const SkippedFileEntry hotp{QStringLiteral("Steam"), ExternalRefusal::Steam};
        const RestorePlan plan = planRestore(AccountsFile{QStringLiteral("x"), file, {hotp}}, stored);
        // Lists are compared, so the order counts as well as the content.
        QCOMPARE(labels(plan.toAdd), added);
        // toSkip already holds labels, unlike toAdd and keptTwice, which hold accounts.
        QCOMPARE(plan.toSkip, skipped);
        QCOMPARE(labels(plan.keptTwice), keptTwice);
        // keptTwiceFrom goes with keptTwice entry by entry, so the two must be equally long.
        QCOMPARE(plan.keptTwiceFrom.size(), plan.keptTwice.size());
        QCOMPARE(plan.cannotHold, QList<SkippedFileEntry>{hotp});
        // Nothing stored is ever written over.
        QSet<QString> ids;
        // The set starts with the ids already in the store, so meeting one of them again below
        // would mean an overwrite.
        for (const ExternalAccount &a : stored)
            ids.insert(a.accountId());
        for (const ExternalAccount &a : plan.stored()) {
            QVERIFY2(!ids.contains(a.accountId()), qPrintable(accountLabel(a)));
            // Adding each new id also catches two accounts of one plan that would overwrite each
            // other, such as alice and "alice (2)" from the same file.
            ids.insert(a.accountId());
        }
    }
};

QTEST_GUILESS_MAIN(TestRestorePlan)
#include "tst_restore_plan.moc"
