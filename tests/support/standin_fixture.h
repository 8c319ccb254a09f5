#pragma once

// Shared set-up of the account logic tests: a stand-in service over TLS, the phone's storage and
// database in a temporary folder, and helpers that put accounts on both sides.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "tools/standin/standin.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/network/http_transport.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"
#include "utils/support/clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>

// Readable failure messages for the value types these tests compare.
namespace QTest {
template <> inline char *toString(const std::optional<QString> &value) {
    return value ? QTest::toString(*value) : qstrdup("nullopt");
}
template <> inline char *toString(const std::optional<QByteArray> &value) {
    return value ? QTest::toString(*value) : qstrdup("nullopt");
}
template <> inline char *toString(const std::optional<std::string> &value) {
    return qstrdup(value ? value->c_str() : "nullopt");
}
template <> inline char *toString(const std::string &value) {
    return qstrdup(value.c_str());
}
template <> inline char *toString(const qv::Json &value) {
    return qstrdup(value.dump().c_str());
}
} // namespace QTest

namespace qv::test {

inline QString regionTag(const std::string &region) {
    return region == "ru" ? QString() : QString::fromStdString(region);
}

inline std::optional<QString> stored(const QString &key) {
    return runTask(SecureKeyValueStorage::instance().read(key));
}

inline void store(const QString &key, std::optional<QString> value) {
    runTask(SecureKeyValueStorage::instance().write(key, std::move(value)));
}

inline QList<Account> storedAccounts() {
    return runTask(DatabaseProvider::db().getAccounts());
}

// Stands in for the push service's approval sheet: records what the cycle hands it.
class RecordingSheet : public RequestSheetOwner {
public:
    QCoro::Task<void> settingModalBottomSheet(QObject *, AccountRequest request) override {
        opened.append(request);
        co_return;
    }
    bool isRequestShown() const override { return shown; }
    bool isPreDecided() const override { return preDecided; }
    // The tests open the sheet's route last.
    void closeSheet() override {
        if (Navigator *navigator = Navigator::instance(); navigator && navigator->canPop())
            navigator->pop();
    }

    QList<AccountRequest> opened;
    bool shown = false;
    bool preDecided = false;
};

inline Json bodyOf(const standin::RecordedCall &call) {
    return Json::parse(call.body);
}

// Every debug line of the process while it lives, so a test can look for the cycle's lines.
class DebugLines {
public:
    DebugLines() {
        current() = this;
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (current() && type == QtDebugMsg)
                    current()->lines.append(text);
            });
    }
    ~DebugLines() {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines;
    QStringList matching(const QString &prefix) const {
        return lines.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    }

private:
    static DebugLines *&current() {
        static DebugLines *lines = nullptr;
        return lines;
    }
    QtMessageHandler m_previous;
};

class StandInFixture {
public:
    // One data folder for the process: the storage and the database pick their files on first use.
    static TempDataDirs &dataDirs() {
        static TempDataDirs dirs;
        return dirs;
    }

    // A fresh service (new ports, empty state) and an empty phone.
    void start() {
        dataDirs();
        clear();
        standIn = std::make_unique<standin::StandIn>();
        standIn->exportEnvironment();
        QVERIFY(config::installExtraCa());
    }

    void stop() {
        clear();
        standIn.reset();
        // Calls the test left running end now, while their callers can still be resumed.
        net::abandonCalls();
    }

    // The phone forgets everything: accounts, their keys, device ids, settings of the cycle.
    void clear() {
        dataDirs();
        for (const Account &account : storedAccounts()) {
            if (!account.accountId)
                continue;
            forgetKeys(*account.accountId);
            runTask(DatabaseProvider::db().deleteAccount(*account.accountId));
        }
        for (const QString &id : m_keysWritten)
            forgetKeys(id);
        m_keysWritten.clear();
        static const QStringList keys = {QStringLiteral("deviceId"),
                                         QStringLiteral("deviceIdkz"),
                                         QStringLiteral("deviceIddev"),
                                         QStringLiteral("activereq"),
                                         QStringLiteral("lastactivereq"),
                                         QStringLiteral("lastProcReq"),
                                         QStringLiteral("regId"),
                                         QStringLiteral("deadAccounts"),
                                         QStringLiteral("approvedId"),
                                         QStringLiteral("declinedId"),
                                         QStringLiteral("ClientTokenUpdated"),
                                         QStringLiteral("androidPushClientToken"),
                                         QStringLiteral("androidPushService")};
        for (const QString &key : keys)
            store(key, std::nullopt);
        runTask(CustomerParams::setTheme(std::nullopt));
        clock::setOverride({});
    }

    standin::RegionServer &region(const std::string &code) { return standIn->region(code); }

    // An account the service knows and the phone holds: keys, device id and row, as enrollment
    // leaves them. The region's stored device is reused so all accounts of a region share it.
    standin::AccountInfo seed(const std::string &code, standin::EnrollmentOptions options = {},
                              std::optional<QDateTime> creationDate = std::nullopt) {
        const QString deviceKey = QStringLiteral("deviceId") + regionTag(code);
        std::optional<std::string> device;
        if (const auto id = stored(deviceKey))
            device = id->toStdString();
        const standin::AccountInfo info = region(code).service().enrollDirect(options, device);
        const QString id = QString::fromStdString(info.accountId);
        store(id, QString::fromStdString(info.signingKey));
        store(QStringLiteral("otpKey") + id, QString::fromStdString(info.otpKey));
        store(deviceKey, QString::fromStdString(info.deviceId));
        m_keysWritten.append(id);
        Account account;
        account.accountId = id;
        account.identity = QString::fromStdString(info.identity);
        account.scope = QString::fromStdString(info.scope);
        account.key = QString::fromStdString(code);
        account.deviceId = QString::fromStdString(info.deviceId);
        account.creationDate = creationDate.value_or(QDateTime::currentDateTime().addDays(-1));
        runTask(DatabaseProvider::db().addAccount(account));
        return info;
    }

    // A phone-side record of an account, as the database holds it.
    static std::optional<Account> storedAccount(const std::string &id) {
        return runTask(DatabaseProvider::db().getAccount(QString::fromStdString(id)));
    }

    std::unique_ptr<standin::StandIn> standIn;

private:
    static void forgetKeys(const QString &id) {
        store(id, std::nullopt);
        store(QStringLiteral("otpKey") + id, std::nullopt);
        store(QStringLiteral("lastRefresh") + id, std::nullopt);
    }
    QStringList m_keysWritten;
};

} // namespace qv::test
