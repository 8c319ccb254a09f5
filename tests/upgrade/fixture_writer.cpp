// Leaves a data folder as a user of the build it is compiled in would leave it: external accounts
// added from links, a service account enrolled against the stand-in service, the customer's
// branding and logo fetched from there, a PIN and the settings that build knows. Compiled inside
// an older checkout by make-fixture.sh, so that every write goes through that build's own code;
// it uses only calls every build since the first complete one has. The standard locations
// (XDG_*) name the folder. Prints the manifest: what a newer build must read back.
//
// Settings without a call of their own outside the screens are written under the key and in the
// form that build's settings code writes them (its storage_keys.h), gated by FIXTURE_HAS_* flags
// the script sets from that checkout.

#include "data/database/database.h"
#include "tools/standin/standin.h"
#include "ui/bloc/account_bloc.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"

#if FIXTURE_HAS_ORGANISE
#include "data/database/activity_log.h"
#endif

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <iostream>

using namespace qv;

namespace {

// A failure ends the program: QCoro::waitFor would wait for ever on a task that threw.
[[noreturn]] void failed(const std::exception &e) {
    std::cerr << "fixture_writer: " << e.what() << "\n";
    std::_Exit(1);
}
template <typename T> QCoro::Task<T> guarded(QCoro::Task<T> task) {
    try {
        co_return co_await std::move(task);
    } catch (const std::exception &e) {
        failed(e);
    }
}
QCoro::Task<void> guarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        failed(e);
    }
}
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(guarded(std::move(task)));
}
void run(QCoro::Task<void> task) {
    QCoro::waitFor(guarded(std::move(task)));
}

void put(const char *key, const QString &value) {
    run(SecureKeyValueStorage::instance().write(QString::fromLatin1(key), value));
}

void line(const QString &text) {
    std::cout << text.toStdString() << "\n";
}

QSet<QString> accountIds() {
    QSet<QString> ids;
    for (const Account &account : run(DatabaseProvider::db().getAccounts()))
        ids.insert(account.accountId.value_or(QString()));
    return ids;
}

struct External {
    const char *secret;
    const char *algorithm;
    int digits;
    int period;
    QString issuer;
    QString name;
};

// A 1x1 PNG stands in for the customer's logo: its bytes are what the newer build must show.
const QByteArray kLogo = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    standin::StandIn standIn;
    standIn.exportEnvironment();
    if (!config::installExtraCa()) {
        std::cerr << "fixture_writer: the stand-in's certificate was not taken\n";
        return 1;
    }
    AccountBloc bloc;

    // External accounts, each through the add of a link as the app's add screen does it.
    const External externals[] = {
        {"JBSWY3DPEHPK3PXP", "SHA1", 6, 30, QStringLiteral("GitHub"), QStringLiteral("alice@example.org")},
        {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "SHA256", 8, 30, QStringLiteral("Bank"),
         QStringLiteral("alice")},
        {"MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U", "SHA512", 6, 60, QStringLiteral("Почта"),
         QStringLiteral("Анна Владимировна Кузнецова-Преображенская, бухгалтерия головного офиса")},
    };
    for (const External &e : externals) {
        const QSet<QString> before = accountIds();
        // The colon between issuer and name as apps write it; each side percent-encoded.
        const QString label =
            QString::fromUtf8(QUrl::toPercentEncoding(e.issuer) + ':' + QUrl::toPercentEncoding(e.name));
        // Put together without QString::arg: the label's escapes (%2C) would read as its markers.
        const QString link =
            QStringLiteral("otpauth://totp/") + label + QStringLiteral("?secret=") + QLatin1String(e.secret) +
            QStringLiteral("&issuer=") + QString::fromUtf8(QUrl::toPercentEncoding(e.issuer)) +
            QStringLiteral("&algorithm=") + QLatin1String(e.algorithm) + QStringLiteral("&digits=") +
            QString::number(e.digits) + QStringLiteral("&period=") + QString::number(e.period);
        run(bloc.registerExternalAccount(link));
        const QSet<QString> added = accountIds() - before;
        if (added.size() != 1) {
            std::cerr << "fixture_writer: " << link.toStdString() << " added no account\n";
            return 1;
        }
        line(QStringLiteral("external\t%1\t%2\t%3\t%4\t%5")
                 .arg(*added.begin(), QLatin1String(e.secret), QLatin1String(e.algorithm))
                 .arg(e.digits)
                 .arg(e.period));
    }

    // A service account, enrolled as a scanned enrollment link has it enrolled.
    standin::RegionService &service = standIn.region("ru").service();
    standin::EnrollmentOptions options;
    options.identity = "ivan.petrov@example.org";
    options.scope = "acme";
    const standin::Enrollment enrollment = service.addEnrollment(options);
    const QSet<QString> before = accountIds();
    run(bloc.registerAccount(QString::fromStdString(enrollment.requestId)));
    const QSet<QString> enrolled = accountIds() - before;
    if (enrolled.size() != 1) {
        std::cerr << "fixture_writer: the enrollment added no account\n";
        return 1;
    }
    const QString serviceId = *enrolled.begin();
    const std::optional<QString> otpKey =
        run(SecureKeyValueStorage::instance().read(QStringLiteral("otpKey") + serviceId));
    line(QStringLiteral("service\t%1\t%2").arg(serviceId, otpKey.value_or(QString())));

    // The customer's branding of the account's scope, fetched and saved as the list does it.
    standin::Customization look;
    look.timestamp = "2026-12-01T10:00:00Z";
    look.colorTheme = standin::ColorTheme{0xFF0A2540, 0xFFFFFFFF, 0xFF123456, 0xFF00AA88};
    look.logoPng = kLogo.toStdString();
    service.setCustomization("acme", look);
    run(bloc.updateCustomersSettings());
    line(QStringLiteral("customer.scope\tacme"));
    line(QStringLiteral("customer.iconColor\tff00aa88"));
    line(QStringLiteral("customer.logoSha256\t%1")
             .arg(QString::fromLatin1(QCryptographicHash::hash(kLogo, QCryptographicHash::Sha256).toHex())));

    run(bloc.setUserPassword(QStringLiteral("2468")));
    line(QStringLiteral("pin\t2468"));

#if FIXTURE_HAS_AUTO_LOCK
    put("autoLockTimeout", QStringLiteral("300"));
    line(QStringLiteral("autoLockTimeout\t300"));
#endif
#if FIXTURE_HAS_WINDOW
    put("windowGeometry", QStringLiteral("40,60,420,760"));
    line(QStringLiteral("windowGeometry\t40,60,420,760"));
#endif
#if FIXTURE_HAS_ORGANISE
    // Renamed, then put first: the user's own order, listed as added.
    const QString github = [&] {
        for (const Account &account : run(DatabaseProvider::db().getAccounts(QStringLiteral("otpauth"))))
            if (account.scope == QStringLiteral("GitHub"))
                return account.accountId.value_or(QString());
        return QString();
    }();
    if (run(bloc.renameExternalAccount(github, QStringLiteral("GitHub Work"), QStringLiteral("alice"))) !=
        AccountBloc::RenameResult::Renamed) {
        std::cerr << "fixture_writer: the rename failed\n";
        return 1;
    }
    QStringList order;
    QString renamedId;
    for (const Account &account : run(DatabaseProvider::db().getAccounts(QStringLiteral("otpauth")))) {
        if (account.scope == QStringLiteral("GitHub Work"))
            renamedId = account.accountId.value_or(QString());
        else
            order.append(account.accountId.value_or(QString()));
    }
    order.append(renamedId);
    run(bloc.setExternalOrder(order));
    line(QStringLiteral("renamed\t%1\tGitHub Work\talice\t%2").arg(renamedId, github));
    line(QStringLiteral("order\t%1").arg(order.join(QLatin1Char(','))));
    run(bloc.setAccountSortChoice(QStringLiteral("issuer")));
    line(QStringLiteral("accountSort\tissuer"));
    run(bloc.setCodesInList(true));
    line(QStringLiteral("codesInList\ttrue"));
    put("pinToApprove", QStringLiteral("true"));
    line(QStringLiteral("pinToApprove\ttrue"));
    ActivityEntry entry;
    entry.accountId = serviceId;
    entry.requestId = QStringLiteral("req-fixture-1");
    entry.arrivedMs = QDateTime(QDate(2026, 12, 18), QTime(2, 0), Qt::UTC).toMSecsSinceEpoch();
    entry.service = QStringLiteral("Web portal");
    entry.message = QStringLiteral("Вход в личный кабинет");
    entry.source = QStringLiteral("push");
    run(ActivityLog::instance().recordArrival(entry));
    run(ActivityLog::instance().recordOutcome(serviceId, entry.requestId, ActivityOutcome::Approved,
                                              entry.arrivedMs + 5000));
    line(QStringLiteral("activity\t%1\t%2\tapproved").arg(serviceId, entry.requestId));
#endif
    return 0;
}
