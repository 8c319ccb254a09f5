// External accounts through the account controller, on a real storage file and database.
#include "protoc_payload.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/base32.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

using namespace qv;
using test::runTask;

namespace {

// Runs the account controller and the account screens against a real storage file and database in
// a temporary folder. Links and payloads go in through the controller; rows, secrets and published
// lists are then compared, with secrets also read from disk by a separate plugin instance. Kernel
// folder events count the writes of a large import, and a folder in place of the file or an SQL
// trigger makes writes fail on purpose. The clock is overridden, so creation times are exact, and
// init() clears accounts between tests. The export tests decode the produced links again.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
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

// Cuts after the first '=', so later ones, such as Base64 padding, stay in the payload.
QString dataPart(const QString &link) {
    return link.mid(link.indexOf(QLatin1Char('=')) + 1);
}

// Records the lists a controller publishes.
struct ListListener {
    QList<QList<Account>> got;
    Subscription sub;
    // The callback holds this, so a listener must not be copied or moved once built. It hears
    // lists published after it was made; tests create it after their setup so that the setup's own
    // lists are not counted.
    explicit ListListener(AccountBloc &bloc) {
        sub = bloc.getAccount().listen([this](const QList<Account> &v) { got << v; });
    }
};

// The arguments run name, issuer, secret, while MigrationEntry itself starts with the secret. The
// rest is fixed to SHA1, 6 digits and 30 seconds.
MigrationEntry entry(const QString &name, const QString &issuer, const QString &secret = kSecret) {
    return MigrationEntry{secret, name, issuer, QStringLiteral("SHA1"), 6, 30};
}

QString storageFile() {
    return storage().directory() + QLatin1Char('/') + QString::fromLatin1(SecureStoragePlugin::fileName);
}

// The storage file as a new process would read it.
std::optional<QString> secretOnDisk(const QString &id) {
    // A new plugin instance has none of the values the shared storage may hold in memory, so the
    // answer has to come from the file.
    SecureStoragePlugin plugin(storageFile());
    plugin.setSecret(storageSecret());
    return runTask(plugin.read(id));
}

// Counts the files created in a folder and moved into it, by name, as the kernel reports them.
// Every save of the storage file ends in a rename onto it; every SQLite write transaction creates
// the database's rollback journal.
class FolderEvents {
public:
    // Watching starts here, so writes made before construction don't count. IN_NONBLOCK lets
    // count() stop once the queue is empty instead of waiting for another event, and IN_CLOEXEC
    // keeps the descriptor out of programs the test starts.
    explicit FolderEvents(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Without a watch the counts would stay at zero for a reason unrelated to the code under
        // test, so the run is aborted.
        if (m_fd < 0 ||
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0)
            qFatal("cannot watch %s", qPrintable(folder));
    }
    // The object owns the descriptor; a copy would close it a second time.
    ~FolderEvents() { ::close(m_fd); }
    int created(const QString &name) { return count(IN_CREATE, name); }
    int movedIn(const QString &name) { return count(IN_MOVED_TO, name); }

private:
    // Empties the kernel's queue into m_counts and then looks up one pair. Events for other names
    // are tallied too, so asking about one file loses nothing about another, and results are
    // totals since construction.
    int count(quint32 mask, const QString &name) {
        // Events are read in place through a cast, so the buffer needs their alignment. The size
        // must hold at least one whole event: a 16-byte header and a name of up to 256 bytes with
        // its terminator.
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        // One read can return several events and a burst can need several reads. With nothing
        // left, read gives -1 and the loop ends.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                // An event with no name has a length of 0 and nothing to count. The mask is cut to
                // the two watched kinds, because the kernel may add flags such as the one for
                // directories, which would make a different key.
                if (event->len > 0)
                    ++m_counts[{event->mask & (IN_CREATE | IN_MOVED_TO), QFile::decodeName(event->name)}];
                // The length includes the zero bytes that pad the name, so this step lands exactly
                // on the next event's header.
                p += sizeof(inotify_event) + event->len;
            }
        }
        // A pair that was not seen gives 0.
        return m_counts.value({mask, name});
    }
    int m_fd;
    QHash<QPair<quint32, QString>, int> m_counts;
};

} // namespace

class TestExternalAccounts : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;
    QDateTime m_now;

    void setNow(const QDateTime &now) {
        // The override reads m_now on each call, so moving the time means changing this member;
        // the clock stands still in between.
        m_now = now;
        clock::setOverride([this] { return m_now; });
    }

private Q_SLOTS:
    void initTestCase() { m_dirs = std::make_unique<test::TempDataDirs>(); }

    void init() {
        // Each test starts at the same fixed moment, whatever the previous one set.
        setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        for (const Account &a : accounts()) {
            runTask(db().deleteAccount(*a.accountId));
            runTask(storage().write(*a.accountId, std::nullopt));
        }
    }

    // The override holds a pointer to this object and must be gone before the object is.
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
        // The link names no parameters, so the defaults are stored, with a lower-case algorithm.
        // Imported accounts carry it in upper case, as in SHA1:6:30 further down.
        QCOMPARE(a->deviceId, QStringLiteral("sha1:6:30"));
        QCOMPARE(a->creationDate, m_now);
        QCOMPARE(secretOf(kAliceId), kSecret);
        // Lists reach listeners through the event loop, so it has to turn before they are counted.
        test::spin();
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.first(), QList<Account>{*a});
    }

    void rescanReplacesWithNewCreationTime() {
        AccountBloc bloc;
        const QString link = "otpauth://totp/ACME:alice?secret=" + kSecret;
        runTask(bloc.registerExternalAccount(link));
        runTask(bloc.registerExternalAccount("otpauth://totp/Other:bob?secret=" + kSecret));
        // The 90 seconds make the replacement's creation time differ from the first one's.
        setNow(m_now.addSecs(90));
        // Same label, different secret: the id is the same, so this replaces alice and the number
        // of rows stays at two.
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
        // "%ZZ" is not a valid percent escape, so the label can't be decoded.
        QTest::newRow("broken label") << "otpauth://totp/ACME:al%ZZice?secret=GEZDGNBV";
    }
    void unusableLinkLeavesExistingAccountUntouched() {
        QFETCH(QString, link);
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        const auto before = account(kAliceId);
        // With the clock moved on, even a rewrite of the same data would show as a changed
        // creation time.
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
        // The import runs at a later time than the first add, which is how bob's row is shown to
        // be new below.
        setNow(m_now.addSecs(5));
        runTask(bloc.importExternalAccounts(payload));

        const QList<Account> all = accounts();
        // Five entries give three rows: hotp and md5 are left out, and bob takes the place of the
        // account already there.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].accountId, kAliceId);
        // The name arrives as "ACME:alice"; since the issuer is ACME too, the prefix is cut from
        // it.
        QCOMPARE(all[0].identity, QStringLiteral("alice"));
        // The period comes from the counter field, which holds 60 for this TOTP entry. Carol's
        // entry has none and gets 30.
        QCOMPARE(all[0].deviceId, QStringLiteral("SHA256:8:60"));
        // The payload carries raw bytes and the storage keeps Base32: 20 bytes are 160 bits, hence
        // 32 characters of 5 bits.
        QCOMPARE(secretOf(kAliceId), QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
        // Without an issuer the name fills both parts, so the id is the Base64 of "carol:carol".
        QCOMPARE(all[1].scope, QStringLiteral("carol"));
        QCOMPARE(all[1].identity, QStringLiteral("carol"));
        QCOMPARE(all[1].accountId, QString::fromLatin1(QByteArray("carol:carol").toBase64()));
        QCOMPARE(all[1].deviceId, QStringLiteral("SHA1:6:30"));
        QCOMPARE(all[2].scope, QStringLiteral("Hooli"));
        QCOMPARE(all[2].creationDate, m_now);
        // Bob's old secret is gone: these 16 characters are the 10 bytes "abcdefghij" from the
        // payload.
        QCOMPARE(secretOf(*all[2].accountId), QStringLiteral("MFRGGZDFMZTWQ2LK"));
        test::spin();
        // One list for the whole import, not one per entry.
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.last(), all);
    }

    void unreadablePayloadImportsNothingButRefreshes() {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        ListListener listener(bloc);
        // The blanks alone rule this out as a payload. Unlike a refused single link, which
        // publishes nothing, an import publishes the list even when it adds nothing.
        runTask(bloc.importExternalAccounts(QStringLiteral("not base64 at all")));
        QCOMPARE(accounts().size(), 1);
        test::spin();
        QCOMPARE(listener.got.size(), 1);
    }

    // However many accounts a payload holds, the import waits for the disk three times: a save of
    // the storage file (the new secrets with a note of the old ones), one database transaction,
    // and a save that drops the note.
    void largeImportIsOneSaveAndOneTransaction() {
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        ListListener listener(bloc);
        QList<MigrationEntry> entries;
        for (int i = 0; i < 150; ++i)
            entries << entry(QStringLiteral("user%1").arg(i), QStringLiteral("Org%1").arg(i % 4));
        // One replacement among the new accounts, so the old secret's handling is part of the
        // measured writes.
        entries << entry(QStringLiteral("alice"), QStringLiteral("ACME"), QStringLiteral("GEZDGNBV"));

        // Both watches start after alice was added, so her own save and transaction are not
        // counted.
        FolderEvents storageFolder(storage().directory());
        FolderEvents databaseFolder(QFileInfo(db().filePath()).absolutePath());
        runTask(bloc.importExternalAccounts(dataPart(OtpAuthMigration().encode(entries))));
        // Two renames onto the file, one for each of the two saves, however many entries there
        // are.
        QCOMPARE(storageFolder.movedIn(QString::fromLatin1(SecureStoragePlugin::fileName)), 2);
        QCOMPARE(databaseFolder.created(QFileInfo(db().filePath()).fileName() + QStringLiteral("-journal")),
                 1);

        const QList<Account> all = accounts();
        // 150 new accounts and alice, who is replaced and not added again.
        QCOMPARE(all.size(), 151);
        for (int i = 0; i < 150; ++i)
            QCOMPARE(all[i].identity, QStringLiteral("user%1").arg(i));
        QCOMPARE(all.last().accountId, kAliceId); // replaced: a new row after the others
        QCOMPARE(secretOnDisk(*all[149].accountId), kSecret);
        QCOMPARE(secretOnDisk(kAliceId), QStringLiteral("GEZDGNBV"));
        test::spin();
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.last(), all);
    }

    // A payload that cannot be stored whole is not stored at all: an account it would have
    // replaced keeps its row and secret, on disk and in this process, and the list is published.
    void failedImportLeavesStoreAsItWas_data() {
        QTest::addColumn<bool>("storageFails");
        QTest::newRow("storage file cannot be replaced") << true;
        QTest::newRow("database refuses a row") << false;
    }
    void failedImportLeavesStoreAsItWas() {
        QFETCH(bool, storageFails);
        AccountBloc bloc;
        runTask(bloc.registerExternalAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        runTask(bloc.registerExternalAccount("otpauth://totp/Hooli:bob?secret=" + kSecret));
        const QList<Account> before = accounts();
        const QString file = storageFile();
        // Fetched before anything is broken; the same handle later creates and drops the trigger.
        sqlite::Database *database = runTask(db().database());
        if (storageFails) {
            // A folder where the file is replaced: the save cannot rename onto it.
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
            // A folder now has the file's name, and a rename can't put a file over it.
            QVERIFY(QDir().mkpath(file));
        } else {
            // The trigger stops one scope, the third of four entries. By then a new row and a
            // replacement come before it in the payload, so the checks show whether these are
            // undone as well.
            database->execute(
                QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounts WHEN NEW.scope = "
                               "'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        const QString newId = QString::fromLatin1(QByteArray("New:one").toBase64());

        ListListener listener(bloc);
        // A replaced alice would carry a later creation time and so differ from the rows saved in
        // before.
        setNow(m_now.addSecs(30));
        const QString payload = dataPart(OtpAuthMigration().encode(
            {entry(QStringLiteral("one"), QStringLiteral("New")),
             entry(QStringLiteral("alice"), QStringLiteral("ACME"), QStringLiteral("GEZDGNBV")),
             entry(QStringLiteral("x"), QStringLiteral("Refused")),
             entry(QStringLiteral("two"), QStringLiteral("New"))}));
        bool failed = false;
        try {
            runTask(bloc.importExternalAccounts(payload));
        } catch (const StorageException &) {
            failed = true;
        }
        // The store is mended before the result is checked, because a failing check leaves the
        // function at once and would hand the broken store to the next data row.
        if (storageFails) {
            QVERIFY(QDir(file).removeRecursively());
            QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        } else {
            database->execute(QStringLiteral("DROP TRIGGER refuse"));
        }

        QVERIFY(failed);
        QCOMPARE(accounts(), before);
        // Read through the shared storage first and from the file further down: the failed save
        // must leave no trace in memory or on disk.
        QCOMPARE(secretOf(kAliceId), kSecret);
        QCOMPARE(secretOf(newId), std::nullopt);
        QCOMPARE(secretOnDisk(kAliceId), kSecret);
        QCOMPARE(secretOnDisk(newId), std::nullopt);
        test::spin();
        // The list is published although the import threw, and it equals the one from before.
        QCOMPARE(listener.got.size(), 1);
        QCOMPARE(listener.got.last(), before);
    }

    // Adding, importing and deleting through the screens, with the storage file or the database
    // refusing the write: the list tells it, and what was stored stays.
    void failedChangesAreTold_data() {
        QTest::addColumn<QString>("change");
        // Either the words "storage file" or the SQL verb that the trigger below is built with.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("told");
        const QString storageFile = QStringLiteral("storage file");
        QTest::newRow("add, storage file") << "add" << storageFile << "main.account.add_failed";
        QTest::newRow("add, database") << "add"
                                       << "INSERT"
                                       << "main.account.add_failed";
        QTest::newRow("import, storage file") << "import" << storageFile << "main.account.import_failed";
        QTest::newRow("import, database") << "import"
                                          << "INSERT"
                                          << "main.account.import_failed";
        QTest::newRow("delete from the list") << "delete"
                                              << "DELETE"
                                              << "main.account.delete_failed";
        QTest::newRow("delete from the list, storage file")
            << "delete" << storageFile << "main.account.delete_failed";
        QTest::newRow("delete from the code page") << "delete page"
                                                   << "DELETE"
                                                   << "main.account.delete_failed";
    }
    void failedChangesAreTold() {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        QFETCH(QString, told);
        AccountListScreen screen;
        runTask(screen.registerAccount("otpauth://totp/ACME:alice?secret=" + kSecret));
        // Polls, because the account may not be in the database yet when the screen's call
        // returns.
        QTRY_COMPARE(accounts().size(), 1);
        const QList<Account> before = accounts();
        const QString file = storageFile();
        sqlite::Database *database = runTask(db().database());
        const bool storageRefuses = refusal == QLatin1String("storage file");
        // One of two refusals is set up: the file is moved away and a folder takes its name, or a
        // trigger aborts the chosen statement on the accounts table.
        if (storageRefuses) {
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
            QVERIFY(QDir().mkpath(file));
        } else {
            database->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON accounts BEGIN "
                                             "SELECT RAISE(ABORT, 'refused'); END")
                                  .arg(refusal));
        }
        // Covers the early returns: a failing check leaves the function at once, and without this
        // guard later rows would start with a store that still refuses writes.
        auto restore = qScopeGuard([&] {
            if (storageRefuses) {
                QDir(file).removeRecursively();
                QFile::rename(file + QStringLiteral(".away"), file);
            } else {
                database->execute(QStringLiteral("DROP TRIGGER refuse"));
            }
        });

        // The label is that of the stored account and the secret is another, so a write that got
        // through would show in the row or the secret.
        const QString link = "otpauth://totp/ACME:alice?secret=GEZDGNBV";
        if (change == QLatin1String("add")) {
            runTask(screen.registerAccount(link));
        } else if (change == QLatin1String("import")) {
            // The screen gets the whole link here, not just its data part, through the same call
            // that takes a single otpauth link.
            runTask(screen.registerAccount(OtpAuthMigration().encode(
                {entry(QStringLiteral("alice"), QStringLiteral("ACME"), QStringLiteral("GEZDGNBV"))})));
        } else if (change == QLatin1String("delete")) {
            // A dead account's deletion first saves the new dead set (one not stored yet), then deletes
            // the row.
            screen.deadAccountIds = QStringList{kAliceId, QString::fromLatin1(QTest::currentDataTag())};
            // With the file refused, saving the dead set fails first; with the trigger, that save
            // succeeds and deleting the row fails.
            runTask(screen.removeAccount(before.first()));
        } else {
            // The page shares the screen's controller and is deleted right after the call, so the
            // failure has to reach the list without the page being there.
            auto *page = new OtpScreen(before.first(), kSecret, screen.bloc);
            page->removeAccount();
            delete page;
        }
        // The failure must have been told before the refusal is lifted, or a write still under way
        // could succeed after all.
        QTRY_COMPARE(screen.failureText(), told);

        // From here the restoring is done by hand, so that its steps can be checked; the guard
        // would otherwise run them again.
        restore.dismiss();
        if (storageRefuses) {
            QVERIFY(QDir(file).removeRecursively());
            QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        } else {
            database->execute(QStringLiteral("DROP TRIGGER refuse"));
        }
        // Covers the deletions too: a refused one leaves both the row and the secret on disk.
        QCOMPARE(accounts(), before);
        QCOMPARE(secretOnDisk(kAliceId), kSecret);
    }

    void exportWithNothingToExport() {
        AccountBloc bloc;
        QCOMPARE(runTask(bloc.exportExternalAccounts()), QStringList());
        // Service accounts are never exported.
        Account service;
        service.accountId = QStringLiteral("svc-1");
        // External accounts have the key "otpauth"; another key marks this one as something else.
        service.key = QStringLiteral("ru");
        runTask(db().addAccount(service));
        // It even has a valid Base32 secret, so the empty export is due to the kind of account and
        // not to a missing or broken secret.
        runTask(storage().write(QStringLiteral("svc-1"), kSecret));
        QCOMPARE(runTask(bloc.exportExternalAccounts()), QStringList());
    }

    void exportOfOneAccountRoundTrips() {
        AccountBloc bloc;
        // The secret goes in as lower case and comes back as kSecret in upper case, because the
        // payload carries its bytes and decoding writes them as Base32 again. The unusual values 8
        // and 45 show that the parameters are carried and not replaced by defaults.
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
            // 20 bytes of one letter, a different one for each account, so that a mixed-up secret
            // would be noticed.
            QByteArray secret(20, char('a' + i));
            entries << entry(QStringLiteral("user%1@example.com").arg(i), QStringLiteral("Service %1").arg(i),
                             base32Encode(secret));
        }
        // Left out: a secret missing from the storage, a secret that is not Base32, a parameter
        // text with a period that is no number, and one whose entry alone is over-long.
        entries[3].name = QStringLiteral("no secret");
        entries[5].name = QStringLiteral("bad secret");
        entries[8].name = QStringLiteral("bad period");
        // The name alone takes 400 characters, so with its secret and the link's own text this
        // entry exceeds 420.
        entries[11].name = QString(400, QLatin1Char('n'));
        // The import gets valid entries and three of them are spoilt afterwards in the stores,
        // since an import would not take a broken secret in the first place.
        runTask(bloc.importExternalAccounts(dataPart(OtpAuthMigration().encode(entries))));
        // Rows follow the payload's order, so all[i] and entries[i] are the same account.
        const QList<Account> all = accounts();
        QCOMPARE(all.size(), 14);
        runTask(storage().write(*all[3].accountId, std::nullopt));
        // The hyphen is not in the Base32 alphabet.
        runTask(storage().write(*all[5].accountId, QStringLiteral("NOT-BASE32")));
        Account badPeriod = all[8];
        badPeriod.deviceId = QStringLiteral("SHA1:6:thirty");
        // The id is unchanged, so this stands for account 8 with a new parameter text. Its
        // position no longer matters, as it is left out of the export.
        runTask(db().addAccount(badPeriod));
        // 14 accounts less numbers 3, 5, 8 and 11 leave ten, in row order.
        for (int i : {0, 1, 2, 4, 6, 7, 9, 10, 12, 13})
            expected << entries[i];

        const QStringList links = runTask(bloc.exportExternalAccounts(), std::chrono::seconds(10));
        // The limit has to force a split, or the checks between neighbouring links would have
        // nothing to compare.
        QVERIFY(links.size() >= 2);
        QList<MigrationEntry> exported;
        for (const QString &link : links) {
            QVERIFY2(link.size() <= 420, qPrintable(QString::number(link.size())));
            const QList<MigrationEntry> part = OtpAuthMigration().decode(dataPart(link));
            QVERIFY(!part.isEmpty());
            exported << part;
        }
        // The links joined in order give the accounts in row order, without gaps or repeats.
        QCOMPARE(exported, expected);
        // Each link is as full as it can be: the next link's first account would not have fit,
        // and the over-long account did not cut a run short.
        for (int i = 0; i + 1 < links.size(); ++i) {
            // Puts the first account of the next link into this one and encodes it again; the
            // result must pass 420. Were account 11 to end a run, the link before it would still
            // have room and fail here.
            QList<MigrationEntry> grown = OtpAuthMigration().decode(dataPart(links[i]));
            grown << OtpAuthMigration().decode(dataPart(links[i + 1])).first();
            QVERIFY(OtpAuthMigration().encode(grown).size() > 420);
        }
    }
};

// No screen server is needed: the main function creates a QCoreApplication, which provides the
// event loop the tasks and lists depend on.
QTEST_GUILESS_MAIN(TestExternalAccounts)
#include "tst_external_accounts.moc"
