// quorvant-cli: the external one-time-code accounts of the app's own data, from a terminal.
#include "account_files_commands.h"
#include "activity.h"
#include "qr_png.h"
#include "rename.h"

#include "data/database/database.h"
#include "data/models/account_secret.h"
#include "late/builtin_codecs.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"
#include "utils/support/otp_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace qv::cli {

namespace {

enum Status { Ok = 0, BadInput = 1, BadUsage = 2, DataHeld = 3, Failure = 4, PinRefused = 5 };

// The app's keypad rules for wrong PINs: from the third wrong PIN on it waits this long. A run
// of this program cannot know the wrong PINs of the runs before it, so a PIN read with
// --pin-stdin counts as one after two wrong ones.
constexpr int kPinAttempts = 3;
constexpr std::chrono::milliseconds kWrongPinWait{5000};

const char kUsage[] = R"(Usage: quorvant-cli COMMAND [ARGUMENTS]

  list               all accounts: ID, kind (external/service), region, issuer, name
  code [--pin-stdin] [ID]
                     current codes of the external accounts, or of the account ID:
                     ID, label, code, seconds left
  add LINK           add or replace an account from an otpauth://totp/ link
  import LINK        import the accounts of a migration link (otpauth-migration://offline?data=...
                     or quorvant://resolve?data=...)
  import [--password-stdin] FILE
                     import the accounts of a backup file or of another authenticator's export
  backup [--pin-stdin | --password-stdin] FILE
                     every external account into FILE, encrypted under a password typed twice
  restore [--password-stdin] FILE
                     the accounts of a backup file; accounts already there are kept
  rename ID ISSUER NAME
                     give the external account ID a new issuer and name (its ID follows them)
  export [--pin-stdin] [--png DIR]
                     the migration links of the external accounts, one a line; with --png, also
                     each as a QR code image DIR/quorvant-export-N.png
  activity           the sign-in requests this device saw, newest first: time, outcome
                     (approved/denied/expired/elsewhere/open), account, service, notes
                     (burst, locked), message

A LINK of "-" is read from the standard input, which keeps its secret out of the shell's
history and the process list. With a PIN set in the app, code and export ask for it on the
terminal, or read it from the first line of the standard input with --pin-stdin. Output columns are separated by tabs. The data is the app's own (XDG_CACHE_HOME and
XDG_DATA_HOME). While the app runs, add and import refuse to write. The QR codes of export are
readable by their owner only.
Passwords of files are typed on the terminal without echo, or read from the first line of the
standard input with --password-stdin; never from the arguments.
Exit status: 0 done, 1 unusable input, 2 wrong usage or a file or password that is refused, 3 the
app holds the data, 4 storage failure (the data cannot be read or written, or a newer version of
the app wrote it), 5 the PIN is missing or wrong.
)";

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err() {
    static QTextStream stream(stderr);
    return stream;
}

int fail(Status status, const QString &message) {
    err() << "quorvant-cli: " << message << Qt::endl;
    return status;
}

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first line of the standard input, for a link that should not appear on the command line.
QString linkFromInput() {
    QTextStream in(stdin);
    return in.readLine(1 << 20).trimmed();
}

// Overwrites a PIN's characters before its text is freed.
void wipe(QString &text) {
    text.fill(QChar(0));
    text.clear();
}

// One line typed on the terminal without echo; none when the standard input is no terminal.
std::optional<QString> pinFromTerminal() {
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    // Echo goes off before the prompt shows: setting it flushes what was typed, and nothing typed
    // after the prompt may be lost or shown.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    err() << "PIN: " << Qt::flush;
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    QString pin = QString::fromUtf8(line.data(), int(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return pin;
}

bool samePin(const QString &typed, const QString &stored) {
    const QByteArray a = typed.toUtf8();
    const QByteArray b = stored.toUtf8();
    // Constant time: how much of a wrong PIN was right does not show in the time taken.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// With a PIN set in the app, the codes and secrets it guards are shown here only for it too:
// Ok when there is none or it was given, else the status to exit with.
QCoro::Task<int> requirePin(bool fromStdin) {
    const std::optional<QString> stored =
        co_await SecureKeyValueStorage::instance().readChecked(storage_key::userPassword);
    if (!stored)
        co_return Ok;
    if (fromStdin) {
        QString pin = linkFromInput();
        const bool right = samePin(pin, *stored);
        wipe(pin);
        if (right)
            co_return Ok;
        std::this_thread::sleep_for(kWrongPinWait);
        co_return fail(PinRefused, QStringLiteral("wrong PIN"));
    }
    if (!isatty(STDIN_FILENO))
        co_return fail(PinRefused,
                       QStringLiteral("a PIN is set in the app: type it in a terminal, or give it "
                                      "on the standard input with --pin-stdin"));
    for (int attempt = 1; attempt <= kPinAttempts; ++attempt) {
        std::optional<QString> pin = pinFromTerminal();
        if (!pin)
            break;
        const bool right = samePin(*pin, *stored);
        wipe(*pin);
        if (right)
            co_return Ok;
        err() << "wrong PIN" << Qt::endl;
    }
    std::this_thread::sleep_for(kWrongPinWait);
    co_return fail(PinRefused, QStringLiteral("wrong PIN"));
}

QString label(const Account &account) {
    const QString scope = account.scope.value_or(QString());
    const QString identity = account.identity.value_or(QString());
    if (identity.isEmpty())
        return scope;
    return scope.isEmpty() ? identity : scope + QLatin1Char(':') + identity;
}

QString label(const MigrationEntry &entry) {
    Account account;
    account.scope = entry.issuer;
    account.identity = entry.name;
    return label(account);
}

// Reading never creates the database: a command that only reads leaves a fresh data folder as
// it found it.
QCoro::Task<QList<Account>> storedAccounts() {
    if (!QFileInfo::exists(DatabaseProvider::db().filePath()))
        co_return QList<Account>();
    co_return co_await DatabaseProvider::db().getAccounts();
}

// The storage file must be readable before its secrets are used: otherwise every secret would
// read as absent. Throws StorageException saying what is wrong and where.
QCoro::Task<void> requireReadableStore() {
    co_await SecureKeyValueStorage::instance().readChecked(storage_key::appVersion);
}

// Data a newer version of the app wrote is refused whole, before anything in it is read (exit
// status 4). Other faults of a file are left to the reading that needs it.
QCoro::Task<void> refuseNewerData() {
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    try {
        if (QFileInfo::exists(storage.directory() + QLatin1Char('/') +
                              QString::fromLatin1(SecureStoragePlugin::fileName)))
            co_await storage.readChecked(storage_key::storeLayout);
        if (QFileInfo::exists(DatabaseProvider::db().filePath()))
            co_await DatabaseProvider::db().database();
    } catch (const NewerLayoutException &) {
        throw;
    } catch (const std::exception &) {
    }
}

// Commands that write hold the app's data lock for their whole run, so the two never
// overwrite each other's saves. Holding it, a save a crash cut short is finished first.
QCoro::Task<int> takeLock(DataLock &lock) {
    switch (lock.acquire()) {
    case DataLock::Status::Acquired:
        break;
    case DataLock::Status::Held: {
        const auto pid = lock.holderPid();
        co_return fail(DataHeld, QStringLiteral("the data is held by %1; close it and try again")
                                     .arg(pid ? QStringLiteral("process %1").arg(*pid)
                                              : QStringLiteral("another process")));
    }
    case DataLock::Status::CannotWrite:
        co_return fail(Failure, QStringLiteral("cannot write the data: %1").arg(lock.errorString()));
    }
    co_await refuseNewerData();
    co_await AccountBloc::finishInterruptedSave();
    co_return Ok;
}

// Readers finish an interrupted save too when nobody else holds the data, so that what they
// show is whole; a data folder they cannot write is read as it is, and a file that cannot be
// read is reported by the reading that needs it.
QCoro::Task<void> finishWhenFree() {
    DataLock lock;
    const bool ours = lock.acquire() == DataLock::Status::Acquired;
    // Read only once the lock is taken: the store is read once per process.
    co_await refuseNewerData();
    if (!ours || !QFileInfo::exists(DatabaseProvider::db().filePath()))
        co_return;
    try {
        co_await AccountBloc::finishInterruptedSave();
    } catch (const std::exception &) {
    }
}

QCoro::Task<int> list() {
    co_await finishWhenFree();
    for (const Account &account : co_await storedAccounts()) {
        const bool external = isExternalAccount(account.key);
        out() << account.accountId.value_or(QString()) << '\t' << (external ? "external" : "service") << '\t'
              << (external ? QStringLiteral("-") : account.key.value_or(QStringLiteral("ru"))) << '\t'
              << account.scope.value_or(QString()) << '\t' << account.identity.value_or(QString()) << '\n';
    }
    co_return Ok;
}

QCoro::Task<int> code(std::optional<QString> id, bool pinFromStdin) {
    co_await finishWhenFree();
    if (const int status = co_await requirePin(pinFromStdin); status != Ok)
        co_return status;
    QList<Account> selected;
    for (const Account &account : co_await storedAccounts()) {
        if (id ? account.accountId == id : isExternalAccount(account.key))
            selected.append(account);
    }
    if (id && selected.isEmpty())
        co_return fail(BadInput, QStringLiteral("no account with ID %1 (see quorvant-cli list)").arg(*id));

    if (!selected.isEmpty())
        co_await requireReadableStore();
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    const QDateTime now = clock::now();
    bool allShown = true;
    for (const Account &account : selected) {
        const QString accountId = account.accountId.value_or(QString());
        const std::optional<QString> secret = co_await readAccountSecret(storage, account);
        const auto inputs = otpInputs(account.key, account.deviceId);
        const auto value = inputs && secret ? otpCodeAt(*inputs, *secret, now) : std::nullopt;
        allShown = allShown && value;
        out() << accountId << '\t' << label(account) << '\t' << value.value_or(QStringLiteral("-")) << '\t';
        if (value)
            out() << inputs->period - now.toSecsSinceEpoch() % inputs->period;
        else
            out() << '-';
        out() << '\n';
    }
    if (id && !allShown)
        co_return fail(BadInput, QStringLiteral("account %1 has no usable secret or parameters").arg(*id));
    co_return Ok;
}

QString refusalText(ExternalRefusal refusal) {
    switch (refusal) {
    case ExternalRefusal::Unreadable:
        break;
    case ExternalRefusal::NoSecret:
        return QStringLiteral("the link has no secret");
    case ExternalRefusal::BadSecret:
        return QStringLiteral("the secret is empty or not Base32 (letters A-Z and digits 2-7)");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("the algorithm must be SHA1, SHA256 or SHA512");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("digits must be 1 to %1 and the period 1 to %2 seconds")
            .arg(maxOtpDigits)
            .arg(maxOtpPeriod);
    case ExternalRefusal::Hotp:
        return QStringLiteral("a counter-based (HOTP) account; only time-based codes are made");
    case ExternalRefusal::Steam:
        return QStringLiteral("a Steam Guard account; its codes are not made here");
    }
    return QStringLiteral("not an otpauth://totp/ link");
}

QCoro::Task<int> add(QString link) {
    ExternalRefusal refusal{};
    const auto external = readOtpauthLink(link, &refusal);
    if (!external)
        co_return fail(BadInput, QStringLiteral("not added: ") + refusalText(refusal));
    DataLock lock;
    if (const int status = co_await takeLock(lock); status != Ok)
        co_return status;
    AccountBloc bloc;
    co_await bloc.registerExternalAccount(link);
    out() << "added " << external->accountId() << '\t' << external->issuer << '\t' << external->name << '\n';
    co_return Ok;
}

QCoro::Task<int> import(QString link) {
    // As the app reads scanned links: the payload follows the "=" of a query key ending in "data".
    const int eq = link.indexOf(QLatin1Char('='));
    if (eq < 5 || !link.left(eq).endsWith(QLatin1String("data")))
        co_return fail(BadInput, QStringLiteral("not a migration link (otpauth-migration://offline?data=... "
                                                "or quorvant://resolve?data=...)"));
    const QString payload = link.mid(eq + 1);
    const QList<MigrationEntry> entries = OtpAuthMigration().decode(payload);
    int usable = 0;
    QStringList refused;
    for (const MigrationEntry &entry : entries) {
        ExternalRefusal refusal{};
        if (readMigrationEntry(entry, &refusal))
            ++usable;
        else
            refused.append(QStringLiteral("  %1: %2").arg(label(entry), refusalText(refusal)));
    }
    if (entries.isEmpty())
        co_return fail(BadInput, QStringLiteral("no time-based accounts could be read from this link"));
    if (usable == 0)
        co_return fail(BadInput,
                       QStringLiteral("no account of this link can be added:\n") + refused.join('\n'));
    DataLock lock;
    if (const int status = co_await takeLock(lock); status != Ok)
        co_return status;
    AccountBloc bloc;
    // The same account twice in one link is stored once: the count is the controller's.
    QObject::connect(&bloc, &AccountBloc::externalAccountsAdded,
                     [&usable](const ExternalAddSummary &summary) { usable = summary.added; });
    co_await bloc.importExternalAccounts(payload);
    out() << "imported " << usable << (usable == 1 ? " account" : " accounts") << '\n';
    if (!refused.isEmpty())
        err() << "skipped " << refused.size() << ":\n" << refused.join('\n') << Qt::endl;
    co_return Ok;
}

QCoro::Task<int> exportLinks(std::optional<QString> pngDirectory, bool pinFromStdin) {
    co_await finishWhenFree();
    if (const int status = co_await requirePin(pinFromStdin); status != Ok)
        co_return status;
    QStringList links;
    if (QFileInfo::exists(DatabaseProvider::db().filePath())) {
        co_await requireReadableStore();
        AccountBloc bloc;
        links = co_await bloc.exportExternalAccounts();
    }
    if (links.isEmpty()) {
        err() << "no external accounts to export" << Qt::endl;
        co_return Ok;
    }
    if (pngDirectory) {
        makePrivateFolder(*pngDirectory);
        for (int i = 0; i < links.size(); ++i) {
            const QString path =
                QDir(*pngDirectory).filePath(QStringLiteral("quorvant-export-%1.png").arg(i + 1));
            writeQrPng(links.at(i), path);
            err() << "wrote " << path << Qt::endl;
        }
    }
    for (const QString &link : links)
        out() << link << '\n';
    co_return Ok;
}

QCoro::Task<int> run(QStringList args) {
    const QString command = args.value(0);
    // --pin-stdin goes with the commands that show secrets, anywhere after the command.
    bool pinFromStdin = false;
    if (command == QLatin1String("code") || command == QLatin1String("export"))
        pinFromStdin = args.removeAll(QStringLiteral("--pin-stdin")) > 0;
    const bool fileCommand =
        command == QLatin1String("backup") || command == QLatin1String("restore") ||
        (command == QLatin1String("import") && isFileArgument(args.value(args.size() - 1)));
    const bool passwordFromStdin = fileCommand && args.removeAll(QStringLiteral("--password-stdin")) > 0;
    if (command == QLatin1String("backup"))
        pinFromStdin = args.removeAll(QStringLiteral("--pin-stdin")) > 0;
    const int count = int(args.size()) - 1;
    if (command == QLatin1String("-h") || command == QLatin1String("--help") ||
        command == QLatin1String("help")) {
        out() << kUsage;
        co_return Ok;
    }
    // Arguments are built before each co_await: g++ 12 miscompiles temporaries made inside it.
    const QString argument = args.value(1);
    std::optional<QString> option;
    if (command == QLatin1String("list") && count == 0)
        co_return co_await list();
    if (command == QLatin1String("code") && count <= 1) {
        if (count == 1)
            option = argument;
        co_return co_await code(option, pinFromStdin);
    }
    if (command == QLatin1String("add") && count == 1) {
        const QString link = argument == QLatin1String("-") ? linkFromInput() : argument;
        co_return co_await add(link);
    }
    if (fileCommand && count == 1 && !(pinFromStdin && passwordFromStdin)) {
        DataLock lock;
        if (const int status = co_await takeLock(lock); status != Ok)
            co_return status;
        if (command == QLatin1String("backup")) {
            if (const int status = co_await requirePin(pinFromStdin); status != Ok)
                co_return status;
            co_return co_await backupToFile(argument, passwordFromStdin);
        }
        co_return co_await restoreFromFile(argument, passwordFromStdin, command == QLatin1String("restore"));
    }
    if (command == QLatin1String("import") && count == 1) {
        const QString link = argument == QLatin1String("-") ? linkFromInput() : argument;
        co_return co_await import(link);
    }
    if (command == QLatin1String("activity")) {
        if (count != 0)
            throw UsageError("unknown command or wrong arguments for activity");
        co_return co_await printActivity(out());
    }
    if (command == QLatin1String("rename") && count == 3)
        co_return co_await renameCommand(argument, args.at(2), args.at(3), takeLock, out(), err());
    if (command == QLatin1String("export") &&
        (count == 0 || (count == 2 && argument == QLatin1String("--png")))) {
        if (count == 2)
            option = args.at(2);
        co_return co_await exportLinks(option, pinFromStdin);
    }
    // The arguments are not echoed: a link among them carries a secret.
    const bool known =
        QStringList{QStringLiteral("list"),   QStringLiteral("code"),   QStringLiteral("add"),
                    QStringLiteral("import"), QStringLiteral("export"), QStringLiteral("rename")}
            .contains(command) ||
        fileCommand;
    throw UsageError(command.isEmpty() ? "a command is needed"
                     : known           ? "unknown command or wrong arguments for " + command.toStdString()
                                       : std::string("unknown command or wrong arguments"));
}

QCoro::Task<void> runAndExit(QStringList args) {
    int status = Ok;
    try {
        status = co_await run(std::move(args));
    } catch (const UsageError &e) {
        err() << "quorvant-cli: " << e.what() << "\n\n" << kUsage;
        status = BadUsage;
    } catch (const std::exception &e) {
        status = fail(Failure, QString::fromStdString(e.what()));
    }
    out().flush();
    err().flush();
    QCoreApplication::exit(status);
}

} // namespace

} // namespace qv::cli

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // This program has no private libraries beside it: the codecs are linked in.
    qv::useCodecs(qv::builtInCodecs());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QTimer::singleShot(0, &app, [args] { qv::cli::runAndExit(args); });
    return app.exec();
}
