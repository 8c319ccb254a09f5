#include "data/source/remote/remote_data_source.h"

#include "data/database/account_save.h"
#include "data/database/database.h"
#include "ui/utils/parser.h"
#include "utils/network/http_transport.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/tr.h"

#include <QLoggingCategory>
#include <QTextCodec>

#include <atomic>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcApi, "qv.api", QtInfoMsg)

std::atomic<qint64> g_requestTimeoutMs{net::kCallLimit.count()};

using net::HttpAnswer;

// The frame every call shares (see net::fetch): the URL text parsed as given, only our
// Content-Type header, no cookies, no redirects, and one complete answer within the limit.
QCoro::Task<HttpAnswer> send(QByteArray verb, QString urlText, std::optional<QByteArray> body,
                             qint64 maxBody = net::kMaxApiAnswer, bool ownConnection = false) {
    net::HttpCall call;
    call.method = std::move(verb);
    call.url = std::move(urlText);
    call.jsonBody = std::move(body);
    call.limit = std::chrono::milliseconds(g_requestTimeoutMs.load());
    call.maxBody = maxBody;
    call.ownConnection = ownConnection;
    co_return co_await net::fetch(std::move(call));
}

// The body text by the answer's charset. JSON without a charset is UTF-8 by its own standard;
// other media types without one keep the HTTP default, ISO-8859-1.
QString decodeBody(const HttpAnswer &answer) {
    const QList<QByteArray> parts = answer.contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const int eq = parameter.indexOf('=');
        if (eq > 0 && parameter.left(eq).trimmed().toLower() == "charset") {
            charset = parameter.mid(eq + 1).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            charset = charset.toLower();
        }
    }
    if (charset.isEmpty())
        charset = (mediaType == "application/json" || mediaType.endsWith("+json")) ? "utf-8" : "iso-8859-1";
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii")
        return QString::fromLatin1(answer.body);
    QTextCodec *codec = QTextCodec::codecForName(charset);
    if (!codec)
        throw FormatException("unsupported charset " + charset.toStdString());
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(answer.body.constData(), answer.body.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw FormatException("answer is not valid " + charset.toStdString());
    return text;
}

bool isTrue(const Json *value) {
    return value && value->is_boolean() && value->get<bool>();
}

bool successUnc(const Json &decoded) {
    return isTrue(uncGet(decoded, "success"));
}

// The case-insensitive decoding of an answer that counts: status 200 and `success` true.
std::optional<Json> successfulAnswer(const HttpAnswer &answer) {
    if (answer.status != 200)
        return std::nullopt;
    Json decoded = jsonDecodeUnc(decodeBody(answer));
    if (!successUnc(decoded))
        return std::nullopt;
    return decoded;
}

const char *failureKind(const std::exception &e) {
    if (dynamic_cast<const TimeoutException *>(&e))
        return "time limit";
    if (dynamic_cast<const Json::exception *>(&e) || dynamic_cast<const FormatException *>(&e))
        return "malformed answer";
    if (dynamic_cast<const Exception *>(&e))
        return "transport";
    return "other";
}

// Maps a failure caught in an operation's guard: errors (wrong types) pass unchanged, everything
// else becomes "Network Exception".
[[noreturn]] void rethrowAsNetworkFailure() {
    try {
        throw;
    } catch (const Error &) {
        throw;
    } catch (const StorageException &) {
        // A full disk or an unwritable file on this phone is no fault of the network.
        throw;
    } catch (const Json::type_error &e) {
        throw TypeError(e.what());
    } catch (const std::exception &e) {
        // The kind of failure only: a parser's or a codec's text quotes the answer, and an
        // answer can carry a signing key.
        qCDebug(lcApi) << "mapped to Network Exception:" << failureKind(e);
        throw NetworkException();
    } catch (...) {
        throw NetworkException();
    }
}

struct CommonFields {
    std::optional<QString> appVersion;
    QString lang;
};

// "ver" first, then "lang", as every POST and DELETE reads them.
QCoro::Task<CommonFields> readCommon(SecureKeyValueStorage *storage) {
    CommonFields fields;
    fields.appVersion = co_await storage->read(storage_key::appVersion);
    const std::optional<QString> lang = co_await storage->read(storage_key::language);
    fields.lang = lang.value_or(QStringLiteral("ru"));
    co_return fields;
}

Json signedBody(const QString &accountId, const std::optional<QString> &deviceId, const QString &sign,
                const CommonFields &common) {
    return textMembersToJson({{"AccountId", accountId},
                              {"DeviceId", deviceId},
                              {"Sign", sign},
                              {"appVersion", common.appVersion},
                              {"lang", common.lang}});
}

QByteArray bodyBytes(const Json &body) {
    return QByteArray::fromStdString(body.dump());
}

} // namespace

QString decodeAnswerBody(const QByteArray &body, const QByteArray &contentType) {
    return decodeBody(HttpAnswer{0, body, contentType});
}

RemoteDataSource::RemoteDataSource()
    : storage(&SecureKeyValueStorage::instance()) {}

std::chrono::milliseconds RemoteDataSource::requestTimeout() {
    return std::chrono::milliseconds(g_requestTimeoutMs.load());
}

void RemoteDataSource::setRequestTimeout(std::chrono::milliseconds limit) {
    g_requestTimeoutMs = limit.count();
}

QCoro::Task<bool> RemoteDataSource::registerAccount(RegisterRequest request, QString baseUrl,
                                                    QString regionCode, QString regionTag) {
    SecureKeyValueStorage *st = storage;
    try {
        const std::optional<QString> lang = co_await st->read(storage_key::language);
        request.lang = lang.value_or(QStringLiteral("ru"));
        request.appVersion = co_await st->read(storage_key::appVersion);
        const HttpAnswer answer = co_await send("POST", baseUrl + QStringLiteral("/register"),
                                                bodyBytes(registerRequestToJson(request)));
        if (answer.status != 200)
            co_return false;
        const QString text = decodeBody(answer);
        // The acceptance test of /register is the one that reads `success` with exact case.
        if (!isTrue(jsonGet(jsonDecodeExact(text), "success")))
            co_return false;

        // The service has taken the token with the enrollment, whatever follows.
        co_await st->write(storage_key::clientTokenUpdated, QStringLiteral("false"));

        const Json decoded = jsonDecodeUnc(text);
        const Json *model = uncGet(decoded, "model");
        if (!model || !model->is_object())
            throw TypeError("enrollment answer has no model object");
        Account account = Account::fromJson(*model);
        if (!account.creationDate)
            account.creationDate = clock::now();
        if (!account.accountId)
            throw TypeError("enrollment answer has no accountId");
        const QString accountId = *account.accountId;
        // The region names the account, and the writes below replace whatever keys that name
        // holds: an account of another region or an external account must never be taken over.
        const QList<Account> known = co_await DatabaseProvider::db().getAccounts();
        for (const Account &existing : known) {
            if (existing.accountId == accountId && existing.key.value_or(QStringLiteral("ru")) != regionCode)
                throw TypeError("account id refused: it names another account on this device");
        }
        const std::optional<QString> signingKey =
            optionalJsonText(uncGet(*model, "signingKey"), "signingKey");
        SecureKeyValueStorage::Changes secrets;
        if (!signingKey) {
            // Older accounts sign with their one-time-code key.
            secrets.append({accountId, account.key});
        } else {
            secrets.append({accountId, signingKey});
            secrets.append({storage_key::otpKey(accountId), account.key});
            secrets.append({storage_key::lastRefresh(accountId), QString::number(clock::nowMs())});
        }
        account.key = regionCode;
        // An answer without a device id must not wipe the region's identifier: every other
        // account of the region is signed with it.
        if (account.deviceId)
            secrets.append({storage_key::deviceId(regionTag), account.deviceId});
        // The keys and the row in one save each, tied by a note: a full disk or a crash leaves
        // the account whole or not at all, never a row without keys or keys without a row.
        QList<Account> rows{account};
        co_await account_save::save(*st, DatabaseProvider::db(), std::move(rows), std::move(secrets));
        co_return true;
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<RegisterCodeStatusModel> RemoteDataSource::sendRegisterCode(std::optional<QString> code,
                                                                        std::optional<QString> clientToken,
                                                                        std::optional<QString> service,
                                                                        QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    try {
        const CommonFields common = co_await readCommon(st);
        const Json body = textMembersToJson({{"code", code},
                                             {"clientToken", clientToken},
                                             {"service", service},
                                             {"appVersion", common.appVersion},
                                             {"lang", common.lang}});
        const HttpAnswer answer =
            co_await send("POST", baseUrl + QStringLiteral("/enrollment"), bodyBytes(body));
        RegisterCodeStatusModel model = registerCodeStatusModelFromJson(jsonDecodeUnc(decodeBody(answer)));
        if (answer.status != 200)
            model.message = qv::tr("main.error");
        co_return model;
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<std::optional<AccountKeys>> RemoteDataSource::getKeys(QString accountId, QString sign,
                                                                  QString deviceId, QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    try {
        const CommonFields common = co_await readCommon(st);
        const HttpAnswer answer = co_await send("POST", baseUrl + QStringLiteral("/account"),
                                                bodyBytes(signedBody(accountId, deviceId, sign, common)));
        const std::optional<Json> decoded = successfulAnswer(answer);
        if (!decoded)
            co_return std::nullopt;
        const Json *model = uncGet(*decoded, "model");
        if (!model || !model->is_object())
            throw TypeError("keys answer has no model object");
        AccountKeys keys;
        keys.otpKey = optionalJsonText(uncGet(*model, "otpKey"), "otpKey");
        keys.signingKey = optionalJsonText(uncGet(*model, "signingKey"), "signingKey");
        co_return keys;
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<bool> RemoteDataSource::confirmKeys(QString accountId, QString sign, QString deviceId,
                                                QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    try {
        const CommonFields common = co_await readCommon(st);
        const HttpAnswer answer = co_await send("POST", baseUrl + QStringLiteral("/confirm"),
                                                bodyBytes(signedBody(accountId, deviceId, sign, common)));
        co_return successfulAnswer(answer).has_value();
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<void> RemoteDataSource::removeAccount(QString accountId, QString sign,
                                                  std::optional<QString> deviceId, QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    if (!sign.isEmpty()) {
        const CommonFields common = co_await readCommon(st);
        // A connection of its own for this one request, closed when the request is over (also
        // when the wait for it ran out); failures reach the caller as they are.
        co_await send("DELETE", baseUrl, bodyBytes(signedBody(accountId, deviceId, sign, common)),
                      net::kMaxApiAnswer, true);
    }
    co_await DatabaseProvider::db().deleteAccount(accountId);
}

QCoro::Task<std::optional<Json>> RemoteDataSource::getAccountsStatus(QString deviceId, QString baseUrl) {
    try {
        const HttpAnswer answer =
            co_await send("GET", baseUrl + QStringLiteral("/accounts?deviceId=") + deviceId, {});
        const std::optional<Json> decoded = successfulAnswer(answer);
        if (!decoded)
            co_return std::nullopt;
        const Json *model = uncGet(*decoded, "model");
        if (!model || !model->is_array())
            throw TypeError("status answer has no model list");
        // A list longer than any device's accounts is refused whole rather than cut: a cut list
        // would have the accounts left out marked dead.
        if (model->size() > std::size_t(maxStatusEntries))
            throw TypeError("status list too long");
        JsonObjectBuilder statuses;
        for (const Json &element : *model) {
            const Json *id = uncGet(element, "id");
            if (!element.is_object() || !id || !id->is_string())
                throw TypeError("status entry without a text id");
            statuses.set(id->get<std::string>(), element);
        }
        co_return statuses.take();
    } catch (...) {
        // Every failure, wrong types included, means "no status from this region".
        throw NetworkException();
    }
}

QCoro::Task<std::optional<QList<AccountRequest>>>
RemoteDataSource::getRequests(QString accountId, QString sign, QString deviceId, QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    const std::optional<QString> token = co_await st->read(storage_key::pushClientToken);
    const std::optional<QString> updated = co_await st->read(storage_key::clientTokenUpdated);
    try {
        const CommonFields common = co_await readCommon(st);
        Json body = signedBody(accountId, deviceId, sign, common);
        // The token travels only when the service has not seen it yet.
        if (updated == QStringLiteral("true"))
            body["ClientToken"] = token ? Json(toStd(*token)) : Json(nullptr);
        const HttpAnswer answer =
            co_await send("POST", baseUrl + QStringLiteral("/requests"), bodyBytes(body));
        if (answer.status == 410) {
            AccountRequest dead;
            dead.accountId = QStringLiteral("dead");
            co_return QList<AccountRequest>{dead};
        }
        if (answer.status != 200)
            co_return std::nullopt;
        const QString text = decodeBody(answer);
        if (!successUnc(jsonDecodeUnc(text)))
            co_return std::nullopt;
        co_return parseListRequests(text);
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<void> RemoteDataSource::answerAuthRequest(CallbackRequest request, QString baseUrl) {
    SecureKeyValueStorage *st = storage;
    try {
        const CommonFields common = co_await readCommon(st);
        request.lang = common.lang;
        request.appVersion = common.appVersion;
        co_await send("POST", baseUrl + QStringLiteral("/callback"),
                      bodyBytes(callbackRequestToJson(request)));
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<std::optional<Json>> RemoteDataSource::getCustomerSettings(std::optional<QString> deviceId,
                                                                       std::optional<QString> scopeId,
                                                                       QString baseUrl) {
    try {
        QString url = baseUrl + QStringLiteral("/settings?deviceId=") + deviceId.value_or(QString());
        if (scopeId)
            url += QStringLiteral("&scopeId=") + *scopeId;
        const HttpAnswer answer = co_await send("GET", url, {});
        if (answer.status != 200)
            co_return std::nullopt;
        const Json decoded = jsonDecodeUnc(decodeBody(answer));
        if (!successUnc(decoded))
            co_return Json::object();
        const Json *model = uncGet(decoded, "model");
        if (!model || model->is_null())
            co_return Json(nullptr);
        if (!model->is_object())
            throw TypeError("settings model is not an object");
        co_return *model;
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<std::optional<QByteArray>> RemoteDataSource::getLogo(QString url) {
    try {
        const HttpAnswer answer = co_await send("GET", url, {}, net::kMaxLogo);
        if (answer.status != 200)
            co_return std::nullopt;
        co_return answer.body;
    } catch (...) {
        rethrowAsNetworkFailure();
    }
}

QCoro::Task<void> RemoteDataSource::insertData(Account account) {
    DatabaseProvider &db = DatabaseProvider::db();
    const QList<Account> stored = co_await db.getAccounts();
    for (const Account &a : stored)
        if (a == account)
            co_return;
    co_await db.addAccount(account);
}

} // namespace qv
