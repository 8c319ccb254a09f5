/*
 * Plays the server side of one region's sign-in API entirely in memory. The app's calls enter
 * through handle(), which picks a do method by endpoint name; control calls such as addEnrollment,
 * queueSignIn and setStatus prepare the accounts, requests and branding those methods then answer
 * from. All of this state is guarded by m_mutex: the entry points lock it, while helpers such as
 * findAccount, deviceFor, createAccount and push expect it to be held. Pushes are gathered in a
 * local list under the lock and handed to the sink by deliver() after it is released.
 */
#include "region_service.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace qv::standin {

namespace crypto {

// Throws when OpenSSL cannot supply random bytes, so no key, code or identifier is ever built from
// the zero-filled buffer.
std::string randomBytes(int count) {
    std::string out(size_t(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

std::string base64(const std::string &bytes) {
    return QByteArray(bytes.data(), int(bytes.size())).toBase64().toStdString();
}

// Takes the input as one bit stream and emits a letter per 5 bits, padding to a multiple of 8
// letters. The one byte 0x66 (01100110) gives 01100 = M, then the remaining 110 widened to 11000 =
// Y, so the result is "MY======".
std::string base32(const std::string &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // At most 4 unread bits are left from the previous byte, so 12 bits matter here; older
        // bits shifted out of the unsigned value are already written.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out += alphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // The last 1 to 4 bits are moved up to fill a 5-bit group with zeros on the right. A 20-byte
    // key is 160 bits, exactly 32 letters, and needs neither this nor padding.
    if (bits > 0)
        out += alphabet[(buffer << (5 - bits)) & 31];
    while (out.size() % 8 != 0)
        out += '=';
    return out;
}

// The key is base64 text and is decoded first; the 32-byte MAC comes back as 44 base64 characters.
// A one-time-code key can serve here too: base32 letters are all valid base64, so its 32
// characters decode to 24 key bytes. None means the key did not decode or the MAC failed.
std::optional<std::string> hmacSha256Base64(const std::string &text, const std::string &base64Key) {
    // Without the abort flag Qt skips invalid characters, and a garbled key would quietly sign as
    // some other key.
    const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64Key),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key)
        return std::nullopt;
    const QByteArray &keyData = key.decoded;
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // Gives an empty key a non-null pointer with length 0, since OpenSSL takes a null key pointer
    // to mean that no key was given.
    static const unsigned char none[1] = {0};
    const auto *keyBytes =
        keyData.isEmpty() ? none : reinterpret_cast<const unsigned char *>(keyData.constData());
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyBytes, size_t(keyData.size()),
                   reinterpret_cast<const unsigned char *>(text.data()), text.size(), mac, sizeof mac,
                   &length))
        return std::nullopt;
    return base64(std::string(reinterpret_cast<const char *>(mac), length));
}

} // namespace crypto

std::string isoNowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

namespace {

// Writes 16 random bytes as 36 characters, with dashes before bytes 4, 6, 8 and 10, which makes
// groups of 8, 4, 4, 4 and 12 digits.
std::string uuid() {
    const std::string b = crypto::randomBytes(16);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise give a
        // negative index. 0xAF becomes "af".
        out += hex[(unsigned char)b[size_t(i)] >> 4];
        out += hex[(unsigned char)b[size_t(i)] & 15];
    }
    return out;
}

Answer reply(int status, const Json &body) {
    return Answer{status, body.dump(), "application/json; charset=utf-8"};
}

Answer refuse(int status, const std::string &message) {
    Json body = Json::object();
    body["success"] = false;
    body["message"] = message;
    return reply(status, body);
}

// A null model leaves the member out, so a plain success is {"success":true}. An empty array is
// not null and is still sent as "model":[].
Answer ok(Json model = nullptr) {
    Json body = Json::object();
    body["success"] = true;
    if (!model.is_null())
        body["model"] = std::move(model);
    return reply(200, body);
}

// Member of the request body as the app spells it; none when absent or not a text.
std::optional<std::string> text(const Json &body, const char *name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The comparison takes the same time wherever the first difference lies. Sizes are checked first
// because CRYPTO_memcmp reads the same count from both sides.
bool sameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Draws a placeholder logo: a 32 by 32 square with a 16-pixel border, its hue taken from the
// scope's hash so that scopes tend to look different. The remainder by 360 keeps the hue in the 0
// to 359 that fromHsv accepts.
std::string generatedLogo(const std::string &scope) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(64, 130, 188));
    QPainter painter(&image);
    painter.fillRect(16, 16, 32, 32, QColor::fromHsv(int(std::hash<std::string>{}(scope) % 360), 200, 230));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

} // namespace

RegionService::RegionService(std::string code)
    : m_code(std::move(code)) {}

// Accounts, settings and logo work from the query or scope alone, so they are dispatched before
// the body is looked at. The content type is matched by prefix, which lets "application/json;
// charset=utf-8" through.
Answer RegionService::handle(const std::string &endpoint, const std::map<std::string, std::string> &query,
                             const std::string &contentType, const std::string &body,
                             const std::string &logoScope) {
    if (endpoint == "accounts")
        return doAccounts(query);
    if (endpoint == "settings")
        return doSettings(query);
    if (endpoint == "logo")
        return doLogo(logoScope);
    // The app always says what it sends; anything else is not this app talking.
    if (contentType.rfind("application/json", 0) != 0)
        return refuse(415, "Content-Type must be application/json");
    Json parsed;
    try {
        parsed = Json::parse(body);
    } catch (const Json::exception &) {
        return refuse(400, "Malformed JSON");
    }
    // An array or a bare value is valid JSON too, but the methods below look members up by name.
    if (!parsed.is_object())
        return refuse(400, "Body must be a JSON object");
    if (endpoint == "register")
        return doRegister(parsed);
    if (endpoint == "enrollment")
        return doEnrollment(parsed);
    if (endpoint == "account")
        return doAccount(parsed);
    if (endpoint == "confirm")
        return doConfirm(parsed);
    if (endpoint == "remove")
        return doRemove(parsed);
    if (endpoint == "requests")
        return doRequests(parsed);
    if (endpoint == "callback")
        return doCallback(parsed);
    // Reached only with a well-formed JSON object: an unknown endpoint with another content type
    // gets 415, not 404.
    return refuse(404, "No such endpoint");
}

// ---- enrollment -------------------------------------------------------------------------------

AccountInfo RegionService::createAccount(const EnrollmentOptions &options, const std::string &deviceId) {
    // Called with m_mutex held. The caller gets a copy, while the stored account is the last one
    // in m_accounts, which doRegister relies on.
    AccountInfo a;
    a.accountId = options.accountId.value_or(uuid());
    a.identity = options.identity;
    a.scope = options.scope;
    a.deviceId = deviceId;
    a.signingKey = options.signingKey.value_or(crypto::base64(crypto::randomBytes(32)));
    a.otpKey = crypto::base32(crypto::randomBytes(20));
    a.creationDate = isoNowUtc();
    // Appending can move the stored accounts, so a pointer from findAccount must not be used after
    // this.
    m_accounts.push_back(a);
    return a;
}

// Finds the device or adds one. An identifier the region does not know is not adopted: the new
// device gets a fresh one, which doRegister can report back. The reference points into m_devices,
// so use it before anything else can add a device.
Device &RegionService::deviceFor(const std::optional<std::string> &deviceId) {
    if (deviceId) {
        for (Device &d : m_devices)
            if (d.deviceId == *deviceId)
                return d;
    }
    // A device the region does not know yet (first enrollment here) gets a new identifier.
    m_devices.push_back(Device{uuid(), {}, {}, {}, {}, {}, {}, {}});
    return m_devices.back();
}

// Turns an enrollment offer into an account on the calling device. An offer works once: an unknown
// request id gets 404 and a second use 409.
Answer RegionService::doRegister(const Json &body) {
    std::lock_guard lock(m_mutex);
    const auto requestId = text(body, "requestId");
    // The test of requestId comes first, so a body without one matches no offer and the empty
    // optional is not read.
    auto offer = std::find_if(m_enrollments.begin(), m_enrollments.end(),
                              [&](const Enrollment &e) { return requestId && e.requestId == *requestId; });
    if (offer == m_enrollments.end())
        return refuse(404, "Unknown enrollment request");
    if (offer->used)
        return refuse(409, "Enrollment request already used");
    // Set under the same lock as the lookup, so of two simultaneous calls with one request id only
    // the first gets an account.
    offer->used = true;
    Device &device = deviceFor(text(body, "deviceId"));
    // A known device is overwritten with what this call sends. Leaving out clientToken therefore
    // clears the stored token, and push() then has nowhere to send.
    device.clientToken = text(body, "clientToken");
    device.service = text(body, "service");
    device.platform = text(body, "platform");
    device.platformVersion = text(body, "platformVersion");
    device.deviceName = text(body, "deviceName");
    device.appVersion = text(body, "appVersion");
    device.lang = text(body, "lang");
    const AccountInfo a = createAccount(offer->options, device.deviceId);

    Json model = Json::object();
    model["accountId"] = a.accountId;
    model["identity"] = a.identity;
    model["scope"] = a.scope;
    model["key"] = a.otpKey;
    if (offer->options.withDeviceId)
        model["deviceId"] = a.deviceId;
    if (offer->options.withCreationDate)
        model["creationDate"] = a.creationDate;
    // The copy in a still holds the separate signing key made by createAccount, so the other
    // branch has to change the stored account; under the lock that is still the last one.
    if (offer->options.withSigningKey) {
        model["signingKey"] = a.signingKey;
    } else {
        // Without a separate signing key the one-time-code key signs, as older accounts did.
        m_accounts.back().signingKey = a.otpKey;
    }
    return ok(std::move(model));
}

// Trades the short code for the enrollment request id, which travels only in the push. The offer
// is not marked used here but in doRegister, so the same code can be sent again until then. A
// wrong or used code is answered with status 200 and success false.
Answer RegionService::doEnrollment(const Json &body) {
    std::vector<PushMessage> out;
    Answer answer;
    {
        std::lock_guard lock(m_mutex);
        const auto code = text(body, "code");
        auto offer = std::find_if(m_enrollments.begin(), m_enrollments.end(),
                                  [&](const Enrollment &e) { return code && e.code == *code && !e.used; });
        if (offer == m_enrollments.end()) {
            answer = reply(200, Json{{"success", false}, {"message", "Код не найден или уже использован"}});
        } else {
            // The device learns the enrollment request id through its push token.
            const auto token = text(body, "clientToken");
            // Without a clientToken the code is still accepted, but no push goes out.
            if (token) {
                Json data = Json::object();
                data["Type"] = "Enroll";
                data["RequestId"] = offer->requestId;
                Json frame = Json::object();
                frame["Data"] = std::move(data);
                out.push_back(PushMessage{m_code, *token, std::move(frame)});
                m_pushes.push_back(out.back());
            }
            answer = reply(200, Json{{"success", true}, {"message", "Код принят, подтвердите подключение"}});
        }
    }
    // deliver() locks m_mutex itself, so the block above has to end first.
    deliver(out);
    return answer;
}

// ---- keys ---------------------------------------------------------------------------------------

AccountInfo *RegionService::findAccount(const std::string &accountId) {
    // The pointer leads into m_accounts and is good only while the lock is held and no account is
    // added or removed.
    for (AccountInfo &a : m_accounts)
        if (a.accountId == accountId)
            return &a;
    return nullptr;
}

// Current tries only the key in force, PendingOnly only the key handed out but not confirmed, and
// CurrentOrPending the first and then the second. A key that is not valid base64 matches nothing.
bool RegionService::signatureMatches(const AccountInfo &account, const std::string &signedText,
                                     const std::string &sign, KeyUse use) const {
    auto matches = [&](const std::string &key) {
        const auto expected = crypto::hmacSha256Base64(signedText, key);
        return expected && sameText(*expected, sign);
    };
    if (use != KeyUse::PendingOnly && matches(account.signingKey))
        return true;
    return use != KeyUse::Current && account.pendingSigningKey && matches(*account.pendingSigningKey);
}

// Common gate of the signed calls. None means the call may go on, with account, signedText and
// sign filled in; otherwise the result is the refusal to return. The signed text is account and
// device joined by a colon, such as "a1:d1". When use is none the signature is not checked and the
// caller must do it, as doConfirm does.
std::optional<Answer> RegionService::checkSigned(const Json &body, int unknownStatus,
                                                 std::optional<KeyUse> use, AccountInfo *&account,
                                                 std::string &signedText, std::string &sign) {
    const auto accountId = text(body, "AccountId"), deviceId = text(body, "DeviceId"),
               given = text(body, "Sign");
    account = accountId ? findAccount(*accountId) : nullptr;
    if (!account)
        return refuse(unknownStatus, unknownStatus == 410 ? "Account is gone" : "Unknown account");
    // A missing device id or signature is refused just like a foreign device.
    if (!deviceId || *deviceId != account->deviceId || !given)
        return refuse(403, "Account does not belong to this device");
    signedText = *accountId + ":" + *deviceId;
    sign = *given;
    if (use && !signatureMatches(*account, signedText, sign, *use))
        return refuse(403, "Invalid signature");
    return std::nullopt;
}

// First half of a key rotation: hands out new keys but leaves the current ones in force until
// doConfirm.
Answer RegionService::doAccount(const Json &body) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = nullptr;
    std::string signedText, sign;
    // A retry after a failed confirmation is signed with the keys handed out last time.
    if (auto refused = checkSigned(body, 404, KeyUse::CurrentOrPending, a, signedText, sign))
        return *refused;
    if (a->status == "Inactive" || a->status == "Corrupted")
        return refuse(403, "Account is not active");
    Json model = Json::object();
    if (a->status == "Outdated" || a->status == "Pending") {
        // New keys are made only once per rotation. If the app loses the answer and asks again it
        // gets the same pair, so a confirmation signed with either copy fits.
        if (!a->pendingSigningKey) {
            a->pendingSigningKey = crypto::base64(crypto::randomBytes(32));
            a->pendingOtpKey = crypto::base32(crypto::randomBytes(20));
        }
        model["otpKey"] = *a->pendingOtpKey;
        model["signingKey"] = *a->pendingSigningKey;
    } else {
        // Nothing to rotate: the phone restores the keys it should already hold.
        model["otpKey"] = a->otpKey;
        model["signingKey"] = a->signingKey;
    }
    return ok(std::move(model));
}

// Second half of a rotation: puts the pending keys in force once the phone shows that it holds
// them.
Answer RegionService::doConfirm(const Json &body) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = nullptr;
    std::string signedText, sign;
    if (auto refused = checkSigned(body, 404, std::nullopt, a, signedText, sign))
        return *refused;
    if (a->pendingSigningKey) {
        // Only the new key will do here. Accepting the old one would drop it while the phone might
        // not have stored its replacement.
        if (!signatureMatches(*a, signedText, sign, KeyUse::PendingOnly))
            return refuse(403, "Confirmation must be signed with the new key");
        a->signingKey = *a->pendingSigningKey;
        a->otpKey = *a->pendingOtpKey;
        a->pendingSigningKey.reset();
        a->pendingOtpKey.reset();
        a->status = "Active";
        return ok();
    }
    // Lets a repeated confirmation succeed: after the first one the new key is the current key and
    // the status is Active, so the same signed body passes here.
    if (a->status == "Active" && signatureMatches(*a, signedText, sign, KeyUse::Current))
        return ok();
    return refuse(403, "Nothing to confirm");
}

Answer RegionService::doRemove(const Json &body) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = nullptr;
    std::string signedText, sign;
    if (auto refused = checkSigned(body, 404, KeyUse::CurrentOrPending, a, signedText, sign))
        return *refused;
    // The pointer's distance from the start of the array is the account's index. After the erase
    // it no longer points at this account and must not be used.
    m_accounts.erase(m_accounts.begin() + (a - m_accounts.data()));
    return ok();
}

// Needs no signature. A missing or unknown deviceId gives an empty list with success, and accounts
// that are not active are listed with their status.
Answer RegionService::doAccounts(const std::map<std::string, std::string> &query) {
    std::lock_guard lock(m_mutex);
    const auto it = query.find("deviceId");
    Json list = Json::array();
    if (it != query.end()) {
        for (const AccountInfo &a : m_accounts) {
            if (a.deviceId != it->second)
                continue;
            Json entry = Json::object();
            entry["id"] = a.accountId;
            entry["status"] = a.status;
            entry["identity"] = a.identity;
            entry["scope"] = a.scope;
            entry["hasNotification"] = a.hasNotification;
            list.push_back(std::move(entry));
        }
    }
    return ok(std::move(list));
}

// ---- sign-in requests ---------------------------------------------------------------------------

Answer RegionService::doRequests(const Json &body) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = nullptr;
    std::string signedText, sign;
    // An unknown account is answered with 410 here, where the other signed calls use 404.
    if (auto refused = checkSigned(body, 410, KeyUse::CurrentOrPending, a, signedText, sign))
        return *refused;
    if (a->status == "Inactive" || a->status == "Corrupted")
        return refuse(403, "Account is not active");
    // Polling also refreshes the push token; a call without ClientToken keeps the stored one.
    if (const auto token = text(body, "ClientToken"))
        deviceFor(a->deviceId).clientToken = *token;
    // Read once, so the expiry test and the remaining time of all entries rest on the same moment.
    const auto now = std::chrono::steady_clock::now();
    Json list = Json::array();
    for (const SignInRequest &r : m_requests) {
        if (r.accountId != a->accountId || r.decided || r.expires <= now)
            continue;
        Json e = Json::object();
        e["requestId"] = r.requestId;
        e["accountId"] = r.accountId;
        e["title"] = r.options.title;
        e["message"] = r.options.message;
        e["name"] = r.options.name;
        // Sends the time left, not the original span, cut to whole seconds: a request queued for
        // 60 seconds and fetched 0.4 seconds later shows 59. In its last second it shows 0 but is
        // still listed.
        e["ttl"] =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(r.expires - now).count());
        e["allAccounts"] = r.options.allAccounts;
        list.push_back(std::move(e));
    }
    return ok(std::move(list));
}

// Judges the user's answer to a sign-in request and records each attempt, refused ones with their
// reason. The checks run from account and signature to action and request, so a caller without a
// valid signature learns nothing about the request.
Answer RegionService::doCallback(const Json &body) {
    std::lock_guard lock(m_mutex);
    Decision d;
    // Missing members become empty texts, so that an incomplete call can still be recorded.
    d.requestId = text(body, "RequestId").value_or("");
    d.accountId = text(body, "AccountId").value_or("");
    d.deviceId = text(body, "DeviceId").value_or("");
    d.action = text(body, "Action").value_or("");
    const std::string sign = text(body, "Sign").value_or("");
    AccountInfo *a = findAccount(d.accountId);
    auto request = std::find_if(m_requests.begin(), m_requests.end(),
                                [&](const SignInRequest &r) { return r.requestId == d.requestId; });
    Answer answer;
    // The signed text joins action, request, account and device, such as "Approve:r1:a1:d1", so a
    // signature for Approve does not fit Reject or another request. Another device's id skips this
    // check.
    if (a && d.deviceId == a->deviceId)
        d.signatureValid =
            signatureMatches(*a, d.action + ":" + d.requestId + ":" + d.accountId + ":" + d.deviceId, sign,
                             KeyUse::CurrentOrPending);
    if (!a) {
        d.reason = "unknown account";
        answer = refuse(404, "Unknown account");
    } else if (!d.signatureValid) {
        d.reason = "invalid signature";
        answer = refuse(403, "Invalid signature");
    } else if (d.action != "Approve" && d.action != "Reject") {
        d.reason = "unknown action";
        answer = refuse(400, "Unknown action");
    } else if (request == m_requests.end() || request->accountId != d.accountId) {
        // A request that belongs to another account is answered exactly like one that does not
        // exist.
        d.reason = "unknown request";
        answer = refuse(404, "Unknown request");
    } else if (request->decided) {
        d.reason = "already decided";
        answer = refuse(409, "Request already decided");
    } else if (request->expires <= std::chrono::steady_clock::now()) {
        d.reason = "expired";
        answer = refuse(410, "Request expired");
    } else {
        // Accepted means that the answer was taken, for Reject as well as Approve. From here on
        // the request is no longer listed, and another answer to it gets 409.
        request->decided = true;
        d.accepted = true;
        answer = ok();
    }
    m_decisions.push_back(d);
    return answer;
}

// ---- branding -----------------------------------------------------------------------------------

Json RegionService::settingsModel(const std::string &scope) const {
    // Called with m_mutex held. A scope without branding still gets a full model, with null for
    // timestamp and customization.
    Json model = Json::object();
    model["scopeId"] = scope;
    const auto it = m_customizations.find(scope);
    if (it == m_customizations.end()) {
        model["timestamp"] = nullptr;
        model["customization"] = nullptr;
        return model;
    }
    const Customization &c = it->second;
    model["timestamp"] = c.timestamp;
    Json custom = Json::object();
    custom["logoName"] = c.logoName ? Json(*c.logoName) : Json(nullptr);
    if (c.colorTheme) {
        Json colors = Json::object();
        // An unset colour is sent as null, so the four names are present whenever there is a
        // theme.
        auto put = [&](const char *name, const std::optional<std::uint32_t> &v) {
            colors[name] = v ? Json(*v) : Json(nullptr);
        };
        put("backgroundColor", c.colorTheme->backgroundColor);
        put("fontColor", c.colorTheme->fontColor);
        put("cardColor", c.colorTheme->cardColor);
        put("iconColor", c.colorTheme->iconColor);
        custom["colorTheme"] = std::move(colors);
    } else {
        custom["colorTheme"] = nullptr;
    }
    model["customization"] = std::move(custom);
    return model;
}

// Picks the branding for a device, with a given scopeId first, then the first branded account,
// then the first account. With accounts in scopes A and B and branding only for B, a call without
// scopeId gets B. Refusals have status 200 and success false.
Answer RegionService::doSettings(const std::map<std::string, std::string> &query) {
    std::lock_guard lock(m_mutex);
    const auto device = query.find("deviceId");
    // The test against end() comes first, since the search reads device->second.
    const bool known =
        device != query.end() && std::any_of(m_devices.begin(), m_devices.end(),
                                             [&](const Device &d) { return d.deviceId == device->second; });
    if (!known)
        return reply(200, Json{{"success", false}, {"message", "Unknown device"}});
    std::vector<std::string> scopes;
    for (const AccountInfo &a : m_accounts)
        if (a.deviceId == device->second)
            scopes.push_back(a.scope);
    const auto scope = query.find("scopeId");
    if (scope != query.end()) {
        // A device may ask only about scopes it has an account in, even if others have branding.
        if (std::find(scopes.begin(), scopes.end(), scope->second) == scopes.end())
            return reply(200, Json{{"success", false}, {"message", "Unknown scope"}});
        return ok(settingsModel(scope->second));
    }
    // Without a scope the customer is the first one of the device's accounts that has branding.
    for (const std::string &s : scopes)
        if (m_customizations.count(s))
            return ok(settingsModel(s));
    if (!scopes.empty())
        return ok(settingsModel(scopes.front()));
    // A known device without accounts is no error: it gets success with three nulls.
    Json empty = Json::object();
    empty["scopeId"] = nullptr;
    empty["timestamp"] = nullptr;
    empty["customization"] = nullptr;
    return ok(std::move(empty));
}

// Answers 404 in plain text also when branding exists but names no logo, although setCustomization
// has stored an image for it.
Answer RegionService::doLogo(const std::string &scope) {
    std::lock_guard lock(m_mutex);
    const auto it = m_customizations.find(scope);
    if (it == m_customizations.end() || !it->second.logoName)
        return Answer{404, "Not found", "text/plain"};
    return Answer{200, it->second.logoPng, "image/png"};
}

// ---- control ------------------------------------------------------------------------------------

Enrollment RegionService::addEnrollment(EnrollmentOptions options) {
    std::lock_guard lock(m_mutex);
    Enrollment e;
    const std::string raw = crypto::randomBytes(16);
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : raw) {
        e.requestId += hex[c >> 4];
        e.requestId += hex[c & 15];
    }
    // Draws again until no earlier offer, used or not, has the same code. The remainder plus
    // 10000000 keeps it at eight digits with no leading zero: n = 90000005 leaves 5 and gives
    // 10000005.
    do {
        const std::string r = crypto::randomBytes(4);
        const unsigned n = (unsigned char)r[0] << 24 | (unsigned char)r[1] << 16 | (unsigned char)r[2] << 8 |
                           (unsigned char)r[3];
        e.code = std::to_string(10000000 + n % 90000000);
    } while (std::any_of(m_enrollments.begin(), m_enrollments.end(),
                         [&](const Enrollment &o) { return o.code == e.code; }));
    e.link = "quorvant://enroll?r=" + e.requestId;
    e.options = std::move(options);
    // The caller gets a copy made before any use; whether the offer was taken up shows only in
    // enrollments().
    m_enrollments.push_back(e);
    return e;
}

// Creates an account without an offer, code or push; the result carries both keys. A device added
// here has no push token until the app sends one, for instance with doRequests.
AccountInfo RegionService::enrollDirect(EnrollmentOptions options, std::optional<std::string> deviceId) {
    std::lock_guard lock(m_mutex);
    const std::string device = deviceFor(deviceId).deviceId;
    return createAccount(options, device);
}

// Queues a request for the account and pushes it to its device. The request is stored even if the
// device has no token, and the app can then find it through doRequests. Throws for an unknown
// account.
std::string RegionService::queueSignIn(const std::string &accountId, SignInOptions options) {
    std::vector<PushMessage> out;
    std::string requestId;
    {
        std::lock_guard lock(m_mutex);
        const AccountInfo *a = findAccount(accountId);
        if (!a)
            throw std::invalid_argument("no account " + accountId + " in region " + m_code);
        requestId = uuid();
        // Expiry is kept on the steady clock, so a change of the system time neither lengthens nor
        // shortens it.
        SignInRequest r{requestId, accountId, options,
                        std::chrono::steady_clock::now() + std::chrono::seconds(options.ttl), false};
        m_requests.push_back(r);
        Json data = Json::object();
        data["Type"] = "Request";
        data["RequestId"] = requestId;
        data["Message"] = options.message;
        // The push carries the span as text and in full, while doRequests sends a number with the
        // time left.
        data["TTL"] = std::to_string(options.ttl);
        data["AccountId"] = accountId;
        data["Name"] = options.name;
        data["allAccounts"] = options.allAccounts;
        push(a->deviceId, std::move(data), out);
    }
    deliver(out);
    return requestId;
}

// Only collects: the caller holds m_mutex and passes the list to deliver() after unlocking. A
// device without a token gets nothing, and nothing is recorded. The data is moved at most once
// because the loop returns right after.
void RegionService::push(const std::string &deviceId, Json data, std::vector<PushMessage> &out) {
    for (const Device &d : m_devices) {
        if (d.deviceId == deviceId && d.clientToken) {
            Json frame = Json::object();
            frame["Data"] = std::move(data);
            out.push_back(PushMessage{m_code, *d.clientToken, std::move(frame)});
            m_pushes.push_back(out.back());
            return;
        }
    }
}

// Must be called without m_mutex. The sink is copied under the lock and run outside it, so it may
// call back into this service; replacing it meanwhile does not affect messages already being
// delivered.
void RegionService::deliver(const std::vector<PushMessage> &messages) {
    std::function<void(const PushMessage &)> sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_pushSink;
    }
    if (sink)
        for (const PushMessage &m : messages)
            sink(m);
}

// Only "Outdated" and "Pending" make the next doAccount hand out new keys; any other status is
// stored without starting a rotation.
void RegionService::orderRotation(const std::string &accountId, const std::string &status) {
    setStatus(accountId, status);
}

// The text is stored unchecked, and pending keys already handed out stay until doConfirm.
// "Inactive" and "Corrupted" make doAccount and doRequests refuse.
void RegionService::setStatus(const std::string &accountId, const std::string &status) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = findAccount(accountId);
    if (!a)
        throw std::invalid_argument("no account " + accountId + " in region " + m_code);
    a->status = status;
}

void RegionService::setHasNotification(const std::string &accountId, bool value) {
    std::lock_guard lock(m_mutex);
    AccountInfo *a = findAccount(accountId);
    if (!a)
        throw std::invalid_argument("no account " + accountId + " in region " + m_code);
    a->hasNotification = value;
}

// An unknown account is ignored here, while setStatus throws. Afterwards the app's doRequests gets
// 410 for this account.
void RegionService::forgetAccount(const std::string &accountId) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_accounts, [&](const AccountInfo &a) { return a.accountId == accountId; });
}

// Replaces the scope's branding as a whole, with no merging; none removes it. An empty timestamp
// becomes the current time, so setting the same branding again without one gives it a new
// timestamp.
void RegionService::setCustomization(const std::string &scope, std::optional<Customization> customization) {
    std::lock_guard lock(m_mutex);
    if (!customization) {
        m_customizations.erase(scope);
        return;
    }
    if (customization->timestamp.empty())
        customization->timestamp = isoNowUtc();
    if (customization->logoPng.empty())
        customization->logoPng = generatedLogo(scope);
    m_customizations[scope] = std::move(*customization);
}

// An empty function stops delivery, but pushes are still recorded for pushes().
void RegionService::setPushSink(std::function<void(const PushMessage &)> sink) {
    std::lock_guard lock(m_mutex);
    m_pushSink = std::move(sink);
}

// Like the getters below, returns a copy taken under the lock, which does not follow later
// changes.
std::vector<Enrollment> RegionService::enrollments() const {
    std::lock_guard lock(m_mutex);
    return m_enrollments;
}

std::vector<AccountInfo> RegionService::accounts() const {
    std::lock_guard lock(m_mutex);
    return m_accounts;
}

std::optional<AccountInfo> RegionService::account(const std::string &accountId) const {
    std::lock_guard lock(m_mutex);
    for (const AccountInfo &a : m_accounts)
        if (a.accountId == accountId)
            return a;
    return std::nullopt;
}

std::optional<Device> RegionService::device(const std::string &deviceId) const {
    std::lock_guard lock(m_mutex);
    for (const Device &d : m_devices)
        if (d.deviceId == deviceId)
            return d;
    return std::nullopt;
}

// Uses the same limits as doRequests, so a request expiring exactly now is left out, but covers
// all accounts. Decided and expired requests stay in m_requests and are only filtered out.
std::vector<SignInRequest> RegionService::pendingRequests() const {
    std::lock_guard lock(m_mutex);
    std::vector<SignInRequest> out;
    const auto now = std::chrono::steady_clock::now();
    for (const SignInRequest &r : m_requests)
        if (!r.decided && r.expires > now)
            out.push_back(r);
    return out;
}

std::vector<Decision> RegionService::decisions() const {
    std::lock_guard lock(m_mutex);
    return m_decisions;
}

// Holds pushes in the order they were made, including those for which no sink was set.
std::vector<PushMessage> RegionService::pushes() const {
    std::lock_guard lock(m_mutex);
    return m_pushes;
}

} // namespace qv::standin
