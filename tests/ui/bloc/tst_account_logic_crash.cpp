// Enrollments and branding refreshes against the stand-in service, in a child process that is
// killed at chosen moments or runs out of file space: the phone ends with each account whole or
// without it, and with one customer's whole look. The storage file and the database are read once
// per process, so every step runs in a process of its own (this binary again).
#include "filled_png.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/create_table.h"
#include "data/database/database.h"
#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "tools/standin/standin.h"
#include "ui/bloc/account_bloc.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/app_config.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <signal.h>

using namespace qv;

namespace {

const char *const kStepEnv = "QV_CRASH_STEP";
const char *const kIdsEnv = "QV_CRASH_IDS";

QString storePath() {
    return paths::temporaryDirectory() + QLatin1Char('/') +
           QString::fromLatin1(SecureStoragePlugin::fileName);
}

QString databasePath() {
    return sqlite::databasesPath() + QLatin1Char('/') + QString::fromLatin1(databaseFileName);
}

QString sha(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

// ---- the child's steps ------------------------------------------------------------------------

// Enrolls by the request id; prints what the user was told and how it failed.
int enrollStep(const QString &requestId) {
    config::installExtraCa();
    AccountBloc bloc;
    QObject::connect(&bloc, &AccountBloc::changeFailed,
                     [](const QString &text) { std::printf("told=%s\n", qPrintable(text)); });
    try {
        test::runTask(bloc.registerAccount(requestId));
        std::printf("result=ok\n");
    } catch (const std::exception &e) {
        std::printf("result=%s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}

int brandStep() {
    config::installExtraCa();
    test::runTask(CustomerParams::init());
    AccountBloc bloc;
    try {
        test::runTask(bloc.updateCustomersSettings());
        std::printf("result=ok\n");
    } catch (const std::exception &e) {
        std::printf("result=%s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}

// What the next start finds: the rows, the keys of the given accounts, the look.
int inspectStep(const QStringList &ids) {
    SecureKeyValueStorage &store = SecureKeyValueStorage::instance();
    test::runTask(AccountBloc::finishInterruptedSave());
    test::runTask(CustomerParams::init());
    for (const Account &row : test::runTask(DatabaseProvider::db().getAccounts()))
        std::printf("row=%s\n", qPrintable(row.accountId.value_or(QStringLiteral("-"))));
    for (const QString &id : ids) {
        std::printf("signing %s=%d\n", qPrintable(id), int(test::runTask(store.read(id)).has_value()));
        std::printf("otp %s=%d\n", qPrintable(id),
                    int(test::runTask(store.read(storage_key::otpKey(id))).has_value()));
    }
    std::printf("device=%s\n",
                qPrintable(test::runTask(store.read(storage_key::deviceId({}))).value_or("-")));
    std::printf("note=%d\n",
                int(test::runTask(store.read(QStringLiteral("pendingExternalSave"))).has_value()));
    std::printf("look=%s|%lld|%08x|%s\n", qPrintable(CustomerParams::scope.value_or(QStringLiteral("-"))),
                CustomerParams::date ? CustomerParams::date->toMSecsSinceEpoch() : -1LL,
                CustomerParams::fontColor.value_or(0u),
                CustomerParams::logo ? qPrintable(sha(*CustomerParams::logo)) : "-");
    std::fflush(stdout);
    return 0;
}

// ---- the parent's side ------------------------------------------------------------------------

struct Outcome {
    QMultiMap<QString, QString> values;
    QString err;
    QString value(const QString &key) const { return values.value(key); }
};

Outcome readOutcome(QProcess &p) {
    Outcome o;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            o.values.insert(line.left(eq), line.mid(eq + 1));
    }
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

void startStep(QProcess &p, const QString &step, const QStringList &ids = {}, qint64 fileLimit = 0) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStepEnv), step);
    env.insert(QString::fromLatin1(kIdsEnv), ids.join(QLatin1Char(',')));
    p.setProcessEnvironment(env);
    if (fileLimit > 0) {
        // Past the limit writes fail with EFBIG as on a full disk; the signal is ignored.
        const QString script = QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\"").arg(fileLimit / 512);
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), script, QCoreApplication::applicationFilePath()});
    } else {
        p.start(QCoreApplication::applicationFilePath(), QStringList());
    }
}

Outcome runStep(const QString &step, const QStringList &ids = {}, qint64 fileLimit = 0) {
    QProcess p;
    startStep(p, step, ids, fileLimit);
    if (!p.waitForFinished(30000))
        p.kill();
    p.waitForFinished();
    return readOutcome(p);
}

// Waits with the parent's event loop still turning (the stand-in serves from its own threads).
template <typename Done> bool waitUntil(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::usleep(200);
    }
    return true;
}

void killNow(QProcess &p) {
    // processId() is 0 once the child has ended by itself, and kill(0) would take the whole
    // process group (the test runner included) with it.
    if (const qint64 pid = p.processId(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished();
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray logoPng(QRgb color) {
    return test::filledPng(color, 24, 12);
}

} // namespace

class TestAccountLogicCrash : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;
    std::unique_ptr<standin::StandIn> m_standIn;

    void resetPhone() {
        QCOMPARE(QProcess::execute(QStringLiteral("rm"),
                                   {QStringLiteral("-rf"), m_dirs->cacheHome(), m_dirs->dataHome()}),
                 0);
    }
    void saveTemplate(const QString &name) {
        const QString root = m_dirs->root() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(root));
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_dirs->cacheHome(),
                                                          m_dirs->dataHome(), root + QLatin1Char('/')}),
                 0);
    }
    void restoreTemplate(const QString &name) {
        resetPhone();
        const QString root = m_dirs->root() + QLatin1Char('/') + name;
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   {QStringLiteral("-a"), root + QStringLiteral("/xdg_cache_home"),
                                    root + QStringLiteral("/xdg_data_home"), m_dirs->root()}),
                 0);
    }

    // Each enrolled account of the service is on the phone whole (row, signing key, one-time-code
    // key, device id) or not at all (neither row nor keys). Gives whether it was kept.
    bool checkWholeOrNothing(const std::string &accountId, const Outcome &found) {
        const QString id = QString::fromStdString(accountId);
        const bool row = found.values.values(QStringLiteral("row")).contains(id);
        const bool signing = found.value(QStringLiteral("signing ") + id) == QLatin1String("1");
        const bool otp = found.value(QStringLiteral("otp ") + id) == QLatin1String("1");
        [&] {
            QCOMPARE(found.value(QStringLiteral("note")), QStringLiteral("0"));
            if (row) {
                QVERIFY2(signing && otp, "an account row without its keys");
                QVERIFY(found.value(QStringLiteral("device")) != QLatin1String("-"));
            } else {
                QVERIFY2(!signing && !otp, "keys without an account");
            }
        }();
        return row;
    }

private Q_SLOTS:
    void init() {
        m_dirs = std::make_unique<test::TempDataDirs>();
        m_standIn = std::make_unique<standin::StandIn>();
        m_standIn->exportEnvironment();
    }
    void cleanup() {
        m_standIn.reset();
        m_dirs.reset();
    }

    // Killed from the moment the service has answered /register until the save is surely over.
    void killedEnrollmentKeepsTheAccountWholeOrNot() {
        standin::RegionServer &ru = m_standIn->region("ru");
        // How long an enrollment takes from the answer on, to spread the kills over it.
        runStep(QStringLiteral("enroll:") + QString::fromStdString(ru.service().addEnrollment().requestId));
        QCOMPARE(ru.service().accounts().size(), size_t(1));

        constexpr int kRounds = 25;
        int kept = 0;
        for (int round = 0; round < kRounds; ++round) {
            resetPhone();
            const size_t before = ru.calls("register").size();
            const std::string requestId = ru.service().addEnrollment().requestId;
            QProcess child;
            startStep(child, QStringLiteral("enroll:") + QString::fromStdString(requestId));
            QVERIFY(waitUntil(
                [&] {
                    const auto calls = ru.calls("register");
                    return calls.size() > before && calls.back().status == 200;
                },
                20000));
            // 0 to 120 ms after the answer, in steps of 5 ms.
            QThread::usleep(useconds_t(round * 5000));
            killNow(child);

            const auto accounts = ru.service().accounts();
            const std::string enrolled = accounts.back().accountId;
            const Outcome found = runStep(QStringLiteral("inspect"), {QString::fromStdString(enrolled)});
            const bool wasKept = checkWholeOrNothing(enrolled, found);
            if (QTest::currentTestFailed()) {
                qWarning("round %d (%d ms): %s", round, round * 5,
                         qPrintable(found.values.values().join(' ')));
                return;
            }
            kept += wasKept ? 1 : 0;
        }
        qInfo("Killed 0-120 ms after the /register answer: %d of %d enrollments kept, the others left "
              "nothing behind",
              kept, kRounds);
    }

    // A file size limit (a nearly full disk) at every point of the save: the account whole, or
    // nothing of it, a storage failure reported as one, and the user told.
    void fullDiskKeepsTheAccountWholeOrTellsTheUser() {
        standin::RegionServer &ru = m_standIn->region("ru");
        // A phone that already has an account: the files exist and have their usual sizes.
        runStep(QStringLiteral("enroll:") + QString::fromStdString(ru.service().addEnrollment().requestId));
        saveTemplate(QStringLiteral("phone"));
        const qint64 storeSize = QFileInfo(storePath()).size();
        const qint64 dbSize = QFileInfo(databasePath()).size();

        int kept = 0, refused = 0;
        const qint64 top = std::max(storeSize, dbSize) + 16384;
        for (qint64 limit = 512; limit <= top; limit += 512) {
            restoreTemplate(QStringLiteral("phone"));
            const std::string requestId = ru.service().addEnrollment().requestId;
            const Outcome run =
                runStep(QStringLiteral("enroll:") + QString::fromStdString(requestId), {}, limit);
            const auto accounts = ru.service().accounts();
            const std::string enrolled = accounts.back().accountId;
            const Outcome found = runStep(QStringLiteral("inspect"), {QString::fromStdString(enrolled)});
            const bool wasKept = checkWholeOrNothing(enrolled, found);
            if (QTest::currentTestFailed()) {
                qWarning("limit %lld: %s / %s", limit, qPrintable(run.values.values().join(' ')),
                         qPrintable(found.values.values().join(' ')));
                return;
            }
            const QString result = run.value(QStringLiteral("result"));
            if (wasKept) {
                ++kept;
                QCOMPARE(result, QStringLiteral("ok"));
            } else {
                ++refused;
                // The service has the account; the phone says it could not keep it, and why.
                QVERIFY2(!result.contains(QLatin1String("Network Exception")) &&
                             result != QLatin1String("ok"),
                         qPrintable(result));
                QCOMPARE(run.value(QStringLiteral("told")), QStringLiteral("main.account.enroll_not_saved"));
            }
        }
        qInfo("File size limits 512 B to %lld B: %d enrollments kept whole, %d refused and told", top, kept,
              refused);
        QVERIFY(refused > 0);
        QVERIFY(kept > 0);
    }

    // A kill just after the logo answer, or anywhere 0-120 ms after it: the next start shows one
    // whole look, the old or the new, never the new logo with the old colours.
    void killedBrandingLeavesOneLook() {
        standin::RegionServer &ru = m_standIn->region("ru");
        const standin::AccountInfo account = ru.service().enrollDirect({.scope = "acme"});
        {
            SecureStoragePlugin plugin(storePath());
            plugin.setSecret(storageSecret());
            test::runTask(plugin.write(QString::fromStdString(account.accountId),
                                       QString::fromStdString(account.signingKey)));
            test::runTask(plugin.write(QStringLiteral("deviceId"), QString::fromStdString(account.deviceId)));
            test::runTask(plugin.write(QStringLiteral("lang"), QStringLiteral("ru")));
            DatabaseProvider db(databasePath());
            Account row;
            row.accountId = QString::fromStdString(account.accountId);
            row.scope = QStringLiteral("acme");
            row.key = QStringLiteral("ru");
            row.deviceId = QString::fromStdString(account.deviceId);
            test::runTask(db.addAccount(row));
        }
        const auto look = [](const char *timestamp, quint32 font, QRgb logoColor) {
            standin::Customization c;
            c.timestamp = timestamp;
            c.colorTheme = standin::ColorTheme{.fontColor = font};
            c.logoPng = logoPng(logoColor).toStdString();
            return c;
        };
        const standin::Customization oldLook = look("2026-01-01T10:00:00Z", 0x112233, 0xFFFF0000);
        const standin::Customization newLook = look("2026-02-01T10:00:00Z", 0x445566, 0xFF0000FF);
        const auto lookText = [](const standin::Customization &c) {
            return QStringLiteral("acme|%1|ff%2|%3")
                .arg(QDateTime::fromString(QString::fromStdString(c.timestamp), Qt::ISODate)
                         .toMSecsSinceEpoch())
                .arg(*c.colorTheme->fontColor, 6, 16, QLatin1Char('0'))
                .arg(sha(QByteArray::fromStdString(c.logoPng)));
        };
        ru.service().setCustomization("acme", oldLook);
        QCOMPARE(runStep(QStringLiteral("brand")).value(QStringLiteral("result")), QStringLiteral("ok"));
        QCOMPARE(runStep(QStringLiteral("inspect")).value(QStringLiteral("look")), lookText(oldLook));
        saveTemplate(QStringLiteral("branded"));
        ru.service().setCustomization("acme", newLook);

        int asOld = 0, asNew = 0;
        for (int round = 0; round < 25; ++round) {
            restoreTemplate(QStringLiteral("branded"));
            const QString logoPath = paths::temporaryDirectory() + QStringLiteral("/icon.bin");
            const QByteArray oldLogo = fileBytes(logoPath);
            const size_t before = ru.calls("logo").size();
            QProcess child;
            startStep(child, QStringLiteral("brand"));
            QVERIFY(waitUntil(
                [&] {
                    const auto calls = ru.calls("logo");
                    return calls.size() > before && calls.back().status == 200;
                },
                20000));
            if (round % 2 == 0) {
                // Killed as soon as the new logo has taken the old one's place.
                waitUntil([&] { return fileBytes(logoPath) != oldLogo; }, 5000);
            } else {
                QThread::usleep(useconds_t(round * 5000));
            }
            killNow(child);
            const QString found = runStep(QStringLiteral("inspect")).value(QStringLiteral("look"));
            QVERIFY2(found == lookText(oldLook) || found == lookText(newLook),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(found)));
            (found == lookText(oldLook) ? asOld : asNew)++;
        }
        qInfo("Killed after the logo answer: %d starts with the old look, %d with the new, none mixed", asOld,
              asNew);
    }
};

int main(int argc, char **argv) {
    const QString step = QString::fromLocal8Bit(qgetenv(kStepEnv));
    if (!step.isEmpty()) {
        QGuiApplication app(argc, argv);
        const QStringList ids =
            QString::fromLocal8Bit(qgetenv(kIdsEnv)).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (step.startsWith(QLatin1String("enroll:")))
            return enrollStep(step.mid(7));
        if (step == QLatin1String("brand"))
            return brandStep();
        return inspectStep(ids);
    }
    QGuiApplication app(argc, argv);
    TestAccountLogicCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_account_logic_crash.moc"
