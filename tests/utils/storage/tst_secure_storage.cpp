#include "task_runner.h"
#include "temp_dirs.h"

#include "build_config.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/errors.h"
#include "utils/support/json_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace qv;

Q_DECLARE_METATYPE(std::optional<QString>)
using test::runTask;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs the openssl command line; fails the test when it does not exit with 0.
QByteArray openssl(const QStringList &args, const QByteArray &input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(args.join(' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Key and IV as the openssl command line wants them, derived with openssl's own digest.
QStringList cliKeyArgs(const QString &secret) {
    const QByteArray hex =
        openssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r")}, secret.toUtf8())
            .left(64);
    return {QStringLiteral("-K"), QString::fromLatin1(hex.left(32).toHex()), QStringLiteral("-iv"),
            QString::fromLatin1(hex.left(16).toHex())};
}

// The file decrypted by openssl, padding checked and stripped.
QByteArray cliDecrypt(const QString &path, const QString &secret = kSecret) {
    QByteArray plain =
        openssl(QStringList{QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-ctr"),
                            QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-in"), path} +
                cliKeyArgs(secret));
    const int pad = plain.isEmpty() ? 0 : static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > 16 || plain.size() % 16 != 0 || plain.right(pad) != QByteArray(pad, char(pad)))
        return "<bad padding: " + plain.toHex() + ">";
    plain.chop(pad);
    return plain;
}

QByteArray cliEncrypt(const QByteArray &plain, const QString &secret = kSecret) {
    const int pad = 16 - plain.size() % 16;
    return openssl(QStringList{QStringLiteral("enc"), QStringLiteral("-aes-256-ctr"), QStringLiteral("-a"),
                               QStringLiteral("-A")} +
                       cliKeyArgs(secret),
                   plain + QByteArray(pad, char(pad)));
}

QByteArray contents(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void putFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

ino_t inode(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

mode_t mode(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// A plugin over its own file with the test secret.
struct Store {
    explicit Store(const QString &path, const QString &secret = kSecret)
        : plugin(path) {
        plugin.setSecret(secret);
    }
    std::optional<QString> read(const QString &key) { return runTask(plugin.read(key)); }
    void write(const QString &key, const QString &value) { runTask(plugin.write(key, value)); }
    bool remove(const QString &key) { return runTask(plugin.remove(key)); }
    SecureStoragePlugin plugin;
};

} // namespace

class TestSecureStorage : public QObject {
    Q_OBJECT

private:
    test::TempDataDirs m_dirs;
    QString path(const QString &name) const { return m_dirs.root() + QStringLiteral("/store/") + name; }

private Q_SLOTS:
    // Texts that JSON has to escape or encode, read back by openssl and by a fresh instance.
    void fileDecryptsWithOpenSsl() {
        const QString file = path(QStringLiteral("a/b/.s.json"));
        const QString tricky = QStringLiteral("quote \" backslash \\ slash / tab \t nl \n \u0001 ü € 😀");
        {
            Store store(file);
            store.write(QStringLiteral("ver"), QStringLiteral("1.4.1"));
            store.write(QStringLiteral("ключ"), tricky);
            store.write(QStringLiteral("empty"), QString());
        }
        const QByteArray plain = cliDecrypt(file);
        // Compact, members in the order added, UTF-8 as is, control characters escaped.
        QCOMPARE(
            QString::fromUtf8(plain),
            QStringLiteral("{\"ver\":\"1.4.1\",\"ключ\":\"quote \\\" backslash \\\\ slash / tab \\t nl \\n "
                           "\\u0001 ü € 😀\",\"empty\":\"\"}"));
        const Json parsed = Json::parse(plain.toStdString());
        QCOMPARE(toQString(parsed.at("ключ").get<std::string>()), tricky);
        QVERIFY(!contents(file).contains('\n'));

        Store again(file);
        QCOMPARE(again.read(QStringLiteral("ключ")), std::optional<QString>(tricky));
        QCOMPARE(again.read(QStringLiteral("empty")), std::optional<QString>(QString()));
        QCOMPARE(again.read(QStringLiteral("nothing")), std::nullopt);
    }

    void readsFileMadeByOpenSsl_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::newRow("plain") << QByteArray(R"({"a":"1","b":"two"})") << "b"
                               << std::optional<QString>("two");
        QTest::newRow("escapes and unicode") << QByteArray("{\"k\":\"\\\"\\\\\\u00e9\\ud83d\\ude00 ü\"}")
                                             << "k" << std::optional<QString>(QStringLiteral("\"\\é😀 ü"));
        QTest::newRow("invalid utf-8 becomes U+FFFD")
            << QByteArray("{\"k\":\"a\xff\"}") << "k" << std::optional<QString>(QStringLiteral("a\uFFFD"));
        QTest::newRow("empty plaintext") << QByteArray() << "a" << std::optional<QString>();
        QTest::newRow("16 bytes") << QByteArray(R"({"a":"12345678"})") << "a"
                                  << std::optional<QString>("12345678");
    }
    void readsFileMadeByOpenSsl() {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, value);
        const QString file = path(QStringLiteral("cli/%1.json").arg(QTest::currentDataTag()));
        putFile(file, cliEncrypt(json) + "\n"); // a trailing line break does no harm
        Store store(file);
        QCOMPARE(store.read(key), value);
    }

    // A full block of padding when the text fills its blocks exactly.
    void paddingOfWholeBlocks() {
        const QString file = path(QStringLiteral("pad.json"));
        Store store(file);
        store.write(QStringLiteral("a"), QStringLiteral("12345678")); // {"a":"12345678"} is 16 bytes
        QCOMPARE(contents(file).size(), 44);
        QCOMPARE(QByteArray::fromBase64(contents(file)).size(), 32);
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"12345678"})"));
        store.write(QStringLiteral("a"), QStringLiteral("1234567")); // 15 bytes: one byte of padding
        QCOMPARE(QByteArray::fromBase64(contents(file)).size(), 16);
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"1234567"})"));
    }

    void missingAndEmptyFile() {
        const QString dir = path(QStringLiteral("missing/x/y"));
        const QString file = dir + QStringLiteral("/.s.json");
        {
            Store store(file);
            QCOMPARE(store.read(QStringLiteral("a")), std::nullopt);
            QVERIFY(QFileInfo::exists(file));
            QCOMPARE(QFileInfo(file).size(), 0);
            QCOMPARE(mode(file), mode_t(0600));
            QCOMPARE(mode(dir), mode_t(0700));
            QCOMPARE(mode(path(QStringLiteral("missing"))), mode_t(0700));
        }
        {
            Store store(file); // the empty file is an empty map that takes writes
            store.write(QStringLiteral("a"), QStringLiteral("1"));
            QCOMPARE(mode(file), mode_t(0600));
        }
        const QString second = path(QStringLiteral("m2/.s.json"));
        Store writer(second); // a write as first operation creates it too
        writer.write(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(cliDecrypt(second), QByteArray(R"({"k":"v"})"));
    }

    // Replacing keeps the key's place, removal drops it, a re-added key goes last.
    void keyOrder() {
        const QString file = path(QStringLiteral("order.json"));
        Store store(file);
        for (const char *k : {"a", "b", "c"})
            store.write(QString::fromLatin1(k), QString::fromLatin1(k).toUpper());
        store.write(QStringLiteral("a"), QStringLiteral("A2"));
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"A2","b":"B","c":"C"})"));
        QVERIFY(store.remove(QStringLiteral("b")));
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"A2","c":"C"})"));
        store.write(QStringLiteral("b"), QStringLiteral("B2"));
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"A2","c":"C","b":"B2"})"));
        QCOMPARE(Store(file).read(QStringLiteral("b")), std::optional<QString>(QStringLiteral("B2")));
    }

    void removingAbsentKeyWritesNothing() {
        const QString file = path(QStringLiteral("rm.json"));
        Store store(file);
        store.write(QStringLiteral("a"), QStringLiteral("1"));
        const ino_t before = inode(file);
        QVERIFY(!store.remove(QStringLiteral("zzz")));
        QCOMPARE(inode(file), before); // every save replaces the file, so no new inode means no save
        QVERIFY(store.remove(QStringLiteral("a")));
        QVERIFY(inode(file) != before);
        QCOMPARE(store.read(QStringLiteral("a")), std::nullopt);
        QCOMPARE(cliDecrypt(file), QByteArray("{}"));
    }

    // Several changes with one save; what it gives back undoes them, order of keys included.
    void writeAllSavesOnceAndUndoes() {
        const QString file = path(QStringLiteral("batch.json"));
        Store store(file);
        store.write(QStringLiteral("a"), QStringLiteral("1"));
        store.write(QStringLiteral("b"), QStringLiteral("2"));
        const QByteArray before = cliDecrypt(file);
        SecureKeyValueStorage front(&store.plugin);

        const SecureKeyValueStorage::Changes previous = runTask(front.writeAll({
            {QStringLiteral("c"), QStringLiteral("3")},
            {QStringLiteral("a"), QStringLiteral("1b")},
            {QStringLiteral("b"), std::nullopt},
            {QStringLiteral("c"), QStringLiteral("3b")}, // the last value of a key wins
            {QStringLiteral("zzz"), std::nullopt},
        }));
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"a":"1b","c":"3b"})"));
        QCOMPARE(previous, (SecureKeyValueStorage::Changes{{QStringLiteral("c"), std::nullopt},
                                                           {QStringLiteral("a"), QStringLiteral("1")},
                                                           {QStringLiteral("b"), QStringLiteral("2")},
                                                           {QStringLiteral("zzz"), std::nullopt}}));
        runTask(front.writeAll(previous));
        QCOMPARE(cliDecrypt(file), before);

        // Nothing to change, nothing saved.
        const ino_t restored = inode(file);
        runTask(front.writeAll({{QStringLiteral("zzz"), std::nullopt}}));
        runTask(front.writeAll({}));
        QCOMPARE(inode(file), restored);
    }

    // A save that cannot replace the file (here a folder stands in its place): the error reaches
    // the caller and, unlike a single write, nothing of the batch stays behind, even in memory.
    void failedWriteAllChangesNothing() {
        const QString file = path(QStringLiteral("blocked/.s.json"));
        Store store(file);
        store.write(QStringLiteral("a"), QStringLiteral("1"));
        const QByteArray before = contents(file);
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        QVERIFY(QDir().mkpath(file));
        SecureKeyValueStorage front(&store.plugin);
        QVERIFY_EXCEPTION_THROWN(runTask(front.writeAll({{QStringLiteral("a"), QStringLiteral("2")},
                                                         {QStringLiteral("n"), QStringLiteral("x")}})),
                                 StorageException);
        QCOMPARE(store.read(QStringLiteral("a")), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(store.read(QStringLiteral("n")), std::nullopt);
        QVERIFY(QDir(file).removeRecursively());
        QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        QCOMPARE(contents(file), before);
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".s.json")}); // no temporary file left over

        // An unreadable store fails before anything is read as absent.
        const QString foreign = path(QStringLiteral("foreign-batch.json"));
        putFile(foreign, "not ours");
        Store unreadable(foreign);
        SecureKeyValueStorage foreignFront(&unreadable.plugin);
        QVERIFY_EXCEPTION_THROWN(runTask(foreignFront.writeAll({{QStringLiteral("a"), std::nullopt}})),
                                 StorageException);
        QCOMPARE(contents(foreign), QByteArray("not ours"));
    }

    // A file of a great many names (someone else's, or edited) reads in one pass: looked up one by
    // one in the ordered map, 40,000 names took 6 s and 400,000 about ten minutes. A name given
    // twice keeps its first place and its last value.
    void manyNames() {
        QByteArray json = R"({"k0":"first")";
        const int count = 400000;
        for (int i = 1; i < count; ++i)
            json += ",\"k" + QByteArray::number(i) + "\":\"v" + QByteArray::number(i) + '"';
        json += R"(,"k0":"last"})";
        const QString file = path(QStringLiteral("many.json"));
        putFile(file, cliEncrypt(json));
        Store store(file);
        QCOMPARE(store.read(QStringLiteral("k0")), std::optional<QString>(QStringLiteral("last")));
        QCOMPARE(store.read(QStringLiteral("k399999")), std::optional<QString>(QStringLiteral("v399999")));
        store.write(QStringLiteral("new"), QStringLiteral("n"));
        const QByteArray saved = cliDecrypt(file);
        QVERIFY(saved.startsWith(R"({"k0":"last","k1":"v1",)"));
        QVERIFY(saved.endsWith(R"("k399999":"v399999","new":"n"})"));
    }

    // Another passphrase, or content that is not ours: nothing reads, writes fail, file untouched.
    void unreadableFileIsNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("foreignKey");
        QTest::newRow("other passphrase") << QByteArray() << true;
        QTest::newRow("not base64") << QByteArray("@@@ not base64 @@@") << false;
        QTest::newRow("not a whole block") << QByteArray("QUJD") << false;
        QTest::newRow("json list") << cliEncrypt(R"(["a"])") << false;
        QTest::newRow("number value") << cliEncrypt(R"({"a":1})") << false;
        QTest::newRow("broken json") << cliEncrypt(R"({"a":"1")") << false;
        QTest::newRow("object value") << cliEncrypt(R"({"a":"1","b":{"c":"2"}})") << false;
        QTest::newRow("null value") << cliEncrypt(R"({"a":null})") << false;
        QTest::newRow("text, not a map") << cliEncrypt(R"("a")") << false;
    }
    void unreadableFileIsNeverOverwritten() {
        QFETCH(QByteArray, content);
        QFETCH(bool, foreignKey);
        const QString file = path(QStringLiteral("foreign/%1.json").arg(QTest::currentDataTag()));
        if (foreignKey)
            content =
                cliEncrypt(R"({"userPassword":"1234"})", QStringLiteral("ffffffffffffffffffffffffffffffff"));
        putFile(file, content);
        const ino_t before = inode(file);

        Store store(file);
        QVERIFY_EXCEPTION_THROWN(store.read(QStringLiteral("userPassword")), StorageException);
        QVERIFY_EXCEPTION_THROWN(store.write(QStringLiteral("a"), QStringLiteral("b")), StorageException);
        QVERIFY_EXCEPTION_THROWN(store.remove(QStringLiteral("userPassword")), StorageException);
        QVERIFY_EXCEPTION_THROWN(store.read(QStringLiteral("a")),
                                 StorageException); // the failed write left nothing behind
        QCOMPARE(contents(file), content);
        QCOMPARE(inode(file), before);

        SecureKeyValueStorage front(&store.plugin); // the front swallows read failures only
        QCOMPARE(runTask(front.read(QStringLiteral("userPassword"))), std::nullopt);
        QVERIFY_EXCEPTION_THROWN(runTask(front.write(QStringLiteral("a"), QStringLiteral("b"))),
                                 StorageException);
        QVERIFY_EXCEPTION_THROWN(runTask(front.write(QStringLiteral("a"), std::nullopt)), StorageException);
    }

    // A disk that fills up mid-save: the save fails, the old file stays whole, and the change is
    // gone from this process too: a PIN that did not reach the disk must not read back as set.
    void interruptedSaveKeepsOldFile() {
        const QString file = path(QStringLiteral("full/.s.json"));
        Store store(file);
        store.write(QStringLiteral("a"), QStringLiteral("1"));
        const QByteArray before = contents(file);

        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool threw = false;
        try {
            store.write(QStringLiteral("big"), QString(20000, QLatin1Char('x')));
        } catch (const StorageException &) {
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(threw);
        QCOMPARE(contents(file), before);
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".s.json")}); // no temporary file left over
        QCOMPARE(store.read(QStringLiteral("big")), std::nullopt);
        store.write(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(Store(file).read(QStringLiteral("big")), std::nullopt);
        QCOMPARE(Store(file).read(QStringLiteral("c")), std::optional<QString>(QStringLiteral("3")));

        // A value written again unchanged costs no save (the file is not even replaced).
        const ino_t saved3 = inode(file);
        store.write(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(inode(file), saved3);
    }

    // Writes started without waiting are saved in the order requested, each with the whole map.
    void writesStartedTogetherSaveInOrder() {
        const QString file = path(QStringLiteral("burst.json"));
        Store store(file);
        auto first = store.plugin.write(QStringLiteral("a"), QStringLiteral("1"));
        auto second = store.plugin.write(QStringLiteral("b"), QStringLiteral("2"));
        auto third = store.plugin.remove(QStringLiteral("a"));
        auto fourth = store.plugin.write(QStringLiteral("a"), QStringLiteral("3"));
        runTask(std::move(first));
        runTask(std::move(second));
        QVERIFY(runTask(std::move(third)));
        runTask(std::move(fourth));
        QCOMPARE(cliDecrypt(file), QByteArray(R"({"b":"2","a":"3"})"));
    }

    void secretNotSet() {
        SecureStoragePlugin plugin(path(QStringLiteral("nosecret.json")));
        QVERIFY_EXCEPTION_THROWN(runTask(plugin.read(QStringLiteral("a"))), StorageException);
        QVERIFY_EXCEPTION_THROWN(runTask(plugin.write(QStringLiteral("a"), QStringLiteral("b"))),
                                 StorageException);
    }

    // The process-wide instance: cache folder from the application identifier, key from the
    // build passphrase (derived here with the openssl command line).
    void processInstance() {
        SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
        QCOMPARE(&storage, &SecureKeyValueStorage::instance());
        const QString dir = m_dirs.cacheHome() + QStringLiteral("/ru.quorvant/qv");
        QCOMPARE(storage.directory(), dir);
        runTask(storage.write(QStringLiteral("ver"), QStringLiteral("1.4.1")));
        runTask(storage.write(QStringLiteral("userPassword"), QStringLiteral("1234")));
        runTask(storage.write(QStringLiteral("userPassword"), std::nullopt));
        QCOMPARE(runTask(storage.read(QStringLiteral("userPassword"))), std::nullopt);
        QCOMPARE(runTask(storage.read(QStringLiteral("ver"))),
                 std::optional<QString>(QStringLiteral("1.4.1")));

        const QString secret = QString::fromLatin1(
            openssl({QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r")},
                    build::storagePassphrase)
                .left(32));
        QCOMPARE(storageSecret(), secret);
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith('.') && files.first().endsWith(QLatin1String(".json")));
        QCOMPARE(cliDecrypt(dir + '/' + files.first(), secret), QByteArray(R"({"ver":"1.4.1"})"));
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"
