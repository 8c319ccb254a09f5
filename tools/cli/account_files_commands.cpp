// The commands that write and read files of accounts: backups and other authenticators' exports.
#include "account_files_commands.h"

#include "ui/bloc/account_bloc.h"
#include "utils/account_files/backup_file.h"
#include "utils/account_files/restore_plan.h"

#include "platform/support/errors.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace qv::cli {

namespace {

// Exit statuses shared with main.cpp's commands.
constexpr int kDone = 0;
// Both numbers match main.cpp's own statuses: 2 there is BadUsage and 4 is Failure, so a script
// sees one meaning whichever file ends the command.
constexpr int kRefused = 2; // a file or password the app does not accept
constexpr int kWriteFailed = 4;

// Hands the status back so that a caller can report and leave in a single co_return. Messages go
// to stderr, which keeps stdout for results.
int refuse(int status, const QString &message) {
    std::fprintf(stderr, "quorvant-cli: %s\n", message.toLocal8Bit().constData());
    return status;
}

void say(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
}

// Echo stays off while the guard lives, and comes back even when reading fails.
class QuietTerminal {
public:
    QuietTerminal() {
        // Fails when the input is no terminal; the guard then changes nothing, and the destructor
        // has nothing to put back.
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // The line break is still echoed, so the cursor leaves the prompt's line although the
        // typed text stays hidden.
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~QuietTerminal() {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time, perhaps while another guard still wants
    // echo off.
    QuietTerminal(const QuietTerminal &) = delete;
    QuietTerminal &operator=(const QuietTerminal &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// One line of the standard input (the terminal with `prompt` and no echo, or whatever feeds it);
// none at its end.
std::optional<QString> readSecretLine(const char *prompt) {
    // Filled only when there is a prompt. Its destructor puts echo back on each way out of the
    // function, the early return included.
    std::optional<QuietTerminal> quiet;
    if (prompt) {
        // Echo goes off before the prompt shows: setting it flushes what was typed, and nothing
        // typed after the prompt may be lost or shown.
        quiet.emplace();
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
    }
    std::string line;
    // Fails only when nothing at all was left to read. A last line without a line break still
    // counts, and a blank line gives an empty string, which callers can tell from none.
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // Input with Windows line ends arrives as "abc\r", since getline strips only the "\n"; the
    // password meant is "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromUtf8(line.data(), int(line.size()));
    // A plain fill of a string about to be freed could be optimised away; this call is not. The
    // returned copy is the caller's to overwrite.
    OPENSSL_cleanse(line.data(), line.size());
    return text;
}

// The password from the standard input's first line, or typed on the terminal after `prompt`.
// Passwords never come from the arguments: they would show in the process list.
std::optional<QString> askPassword(bool fromStdin, const char *prompt) {
    if (fromStdin)
        return readSecretLine(nullptr);
    // Piped input is not taken for a password unless --password-stdin was given. The caller
    // reports the missing password.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    return readSecretLine(prompt);
}

const QString kPasswordNeeded =
    QStringLiteral("a password is needed: type it on a terminal, or give it on the "
                   "standard input with --password-stdin");

QString problemText(AccountsFileProblem problem) {
    switch (problem) {
    case AccountsFileProblem::NotRecognised:
        return QStringLiteral("not a file of accounts this app reads");
    case AccountsFileProblem::NeedsPassword:
        return kPasswordNeeded;
    case AccountsFileProblem::WrongPassword:
        return QStringLiteral("wrong password");
    case AccountsFileProblem::Damaged:
        return QStringLiteral("the file is damaged or cut short");
    case AccountsFileProblem::NewerVersion:
        return QStringLiteral("the file was written by a newer version; update the app to read it");
    case AccountsFileProblem::TooLarge:
        return QStringLiteral("the file is larger than a file of accounts can be");
    }
    // Reached only by a value outside the named cases. Without a default label, compilers can warn
    // when a new problem has no text.
    return QString();
}

// Unreadable leaves the switch and shares the last return with any value outside the enumeration.
QString reasonText(ExternalRefusal reason) {
    switch (reason) {
    case ExternalRefusal::Unreadable:
        break;
    case ExternalRefusal::NoSecret:
        return QStringLiteral("no secret");
    case ExternalRefusal::BadSecret:
        return QStringLiteral("the secret is empty or not Base32");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("an algorithm other than SHA1, SHA256 or SHA512");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("digits or period out of range");
    case ExternalRefusal::Hotp:
        return QStringLiteral("a counter-based (HOTP) account");
    case ExternalRefusal::Steam:
        return QStringLiteral("a Steam Guard account");
    }
    return QStringLiteral("unreadable");
}

// The "added" count is printed even when it is 0, while the other headings appear only when they
// have entries.
void printPlan(const RestorePlan &plan) {
    say(QStringLiteral("added %1").arg(plan.toAdd.size()));
    for (const ExternalAccount &account : plan.toAdd)
        say(QStringLiteral("  ") + accountLabel(account));
    if (!plan.toSkip.isEmpty())
        say(QStringLiteral("already there %1").arg(plan.toSkip.size()));
    for (const QString &label : plan.toSkip)
        say(QStringLiteral("  ") + label);
    if (!plan.keptTwice.isEmpty())
        say(QStringLiteral("kept twice %1 (same label, other secret)").arg(plan.keptTwice.size()));
    // keptTwiceFrom runs parallel to keptTwice and must be at least as long. Passing both texts to
    // one arg() call keeps a "%2" inside a label from being replaced.
    for (int i = 0; i < plan.keptTwice.size(); ++i)
        say(QStringLiteral("  %1 -> %2").arg(plan.keptTwiceFrom.at(i), accountLabel(plan.keptTwice.at(i))));
    if (!plan.cannotHold.isEmpty())
        say(QStringLiteral("cannot hold %1").arg(plan.cannotHold.size()));
    for (const SkippedFileEntry &entry : plan.cannotHold)
        say(QStringLiteral("  %1: %2").arg(entry.label, reasonText(entry.reason)));
}

} // namespace

// Looks at the text alone, not the disk: "accounts.json" is a file argument even if no such file
// exists, and the failure comes when it is opened.
bool isFileArgument(const QString &argument) {
    // Links have a scheme; "-" is a link on the standard input.
    return argument != QLatin1String("-") && !argument.contains(QLatin1String("://"));
}

// The accounts are fetched first, so an empty store is refused without asking for a password. A
// second prompt that reads nothing yields none, which differs from the first password and is
// refused as a mismatch.
QCoro::Task<int> backupToFile(QString path, bool passwordFromStdin) {
    const AccountBloc::BackupContents contents = co_await AccountBloc::backupContents();
    if (contents.accounts.isEmpty())
        co_return refuse(kRefused, QStringLiteral("no external accounts to back up"));
    std::optional<QString> password = askPassword(passwordFromStdin, "New backup password: ");
    if (!password)
        co_return refuse(kRefused, kPasswordNeeded);
    // Typed blind, so typed twice.
    if (!passwordFromStdin && askPassword(false, "The password again: ") != password)
        co_return refuse(kRefused, QStringLiteral("the two passwords differ"));
    // A blank line is an empty string rather than none, so it passes the checks above, even when
    // typed twice.
    if (password->isEmpty())
        co_return refuse(kRefused, QStringLiteral("the password must not be empty"));
    const QByteArray content = writeBackup(contents.accounts, *password);
    // Overwritten before the file is saved, so a failed save does not leave this copy behind.
    password->fill(QChar(0));
    try {
        saveAccountsFile(path, content);
    } catch (const StorageException &e) {
        co_return refuse(kWriteFailed, QString::fromStdString(e.what()));
    }
    say(QStringLiteral("backed up %1 %2 to %3")
            .arg(contents.accounts.size())
            .arg(contents.accounts.size() == 1 ? QStringLiteral("account") : QStringLiteral("accounts"),
                 path));
    if (contents.leftOut > 0)
        std::fprintf(stderr, "left out %d without a stored secret\n", contents.leftOut);
    std::fprintf(stderr, "service accounts are not in backups: they are enrolled again\n");
    co_return kDone;
}

QCoro::Task<int> restoreFromFile(QString path, bool passwordFromStdin, bool backupOnly) {
    QFile file(path);
    // A missing file has size 0 here and goes on to open(), which can name the reason.
    if (QFileInfo(path).size() > maxAccountsFileSize)
        co_return refuse(kRefused, problemText(AccountsFileProblem::TooLarge));
    if (!file.open(QIODevice::ReadOnly))
        co_return refuse(kRefused, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // One byte over the limit is read so that a file that grew after the size check does not look
    // as if it just fits.
    const QByteArray bytes = file.read(maxAccountsFileSize + 1);
    if (backupOnly && !isBackupFile(bytes))
        co_return refuse(
            kRefused, QStringLiteral("not a Quorvant backup file (other files: quorvant-cli import FILE)"));
    // Tried without a password first, so the user is asked only when the file turns out to need
    // one.
    AccountsFileResult result = readAccountsFile(bytes, std::nullopt);
    if (std::get_if<AccountsFileProblem>(&result) &&
        std::get<AccountsFileProblem>(result) == AccountsFileProblem::NeedsPassword) {
        std::optional<QString> password = askPassword(passwordFromStdin, "Password: ");
        if (password) {
            // There is one try: a wrong password ends the command. If no password was read, the
            // earlier NeedsPassword result stands and is reported below.
            result = readAccountsFile(bytes, password);
            password->fill(QChar(0));
        }
    }
    if (const auto *problem = std::get_if<AccountsFileProblem>(&result))
        co_return refuse(kRefused, problemText(*problem));
    const AccountsFile accounts = std::get<AccountsFile>(result);
    if (accounts.accounts.isEmpty()) {
        // Printed ahead of the refusal so that entries the plan cannot hold are listed with their
        // reasons.
        printPlan(planRestore(accounts, {}));
        co_return refuse(kRefused, QStringLiteral("no account of this file can be added"));
    }
    AccountBloc bloc;
    // Made before the co_await: g++ 12 miscompiles temporaries made inside it.
    QCoro::Task<RestorePlan> restoring = bloc.restoreFromFile(accounts);
    const RestorePlan plan = co_await std::move(restoring);
    printPlan(plan);
    if (accounts.format == QLatin1String("quorvant-backup"))
        std::fprintf(stderr, "service accounts are not in backups: enrol them again\n");
    co_return kDone;
}

} // namespace qv::cli
