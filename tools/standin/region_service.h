#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

using Json = nlohmann::ordered_json;

// One answer of the service, before the transport adds faults.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
};

// A message the service hands to the push relay for one device token. `frame` is what the
// relay sends: {"Data": {...}}.
struct PushMessage {
    std::string region;
    std::string clientToken;
    Json frame;
};

struct EnrollmentOptions {
    std::string identity = "user@example.org";
    std::string scope = "scope-main";
    // Leave members out of the /register answer, as older service versions do.
    bool withSigningKey = true;
    bool withCreationDate = true;
    bool withDeviceId = true;
    // A hostile region: names the account as it likes (a key of the phone's store, say) and
    // signs with the key it chose (what it would have recovered from a signature offline).
    std::optional<std::string> accountId{};
    std::optional<std::string> signingKey{};
};

// An enrollment the service offers: scanned as a link, or typed as a code.
struct Enrollment {
    std::string requestId;
    std::string code;
    std::string link; // "quorvant://enroll?r=" + requestId
    EnrollmentOptions options;
    bool used = false;
};

struct Device {
    std::string deviceId;
    std::optional<std::string> clientToken;
    std::optional<std::string> service;
    std::optional<std::string> platform;
    std::optional<std::string> platformVersion;
    std::optional<std::string> deviceName;
    std::optional<std::string> appVersion;
    std::optional<std::string> lang;
};

struct AccountInfo {
    std::string accountId;
    std::string identity;
    std::string scope;
    std::string deviceId;
    std::string signingKey; // Base64, what every signed call must be signed with
    std::string otpKey;     // Base32 one-time-code secret
    // New keys handed out by /account during a rotation, valid once /confirm is signed with them.
    std::optional<std::string> pendingSigningKey;
    std::optional<std::string> pendingOtpKey;
    std::string status = "Active"; // Active, Outdated, Pending, Inactive, Corrupted
    std::string creationDate;      // ISO 8601 UTC
    bool hasNotification = true;
};

struct SignInOptions {
    std::string title = "Sign-in";
    std::string message = "Вход в личный кабинет";
    std::string name = "Web portal";
    int ttl = 90;
    std::vector<std::string> allAccounts{};
};

struct SignInRequest {
    std::string requestId;
    std::string accountId;
    SignInOptions options;
    std::chrono::steady_clock::time_point expires;
    bool decided = false;
};

// Every answer sent to /callback, valid or not, with the service's verdict.
struct Decision {
    std::string requestId;
    std::string accountId;
    std::string deviceId;
    std::string action;
    bool signatureValid = false;
    bool accepted = false;
    std::string reason; // why it was refused; empty when accepted
};

struct ColorTheme {
    std::optional<std::uint32_t> backgroundColor{};
    std::optional<std::uint32_t> fontColor{};
    std::optional<std::uint32_t> cardColor{};
    std::optional<std::uint32_t> iconColor{};
};

// A customer's branding for one scope.
struct Customization {
    std::string timestamp; // ISO 8601; empty: the time it is set
    std::optional<std::string> logoName = "logo.png";
    std::optional<ColorTheme> colorTheme = ColorTheme{};
    std::string logoPng; // bytes served at /img/mobile/<scope>; empty: a small generated image
};

// The state and the endpoint logic of one region of the authentication service. Thread-safe:
// the transport calls `handle` from its worker threads while tests use the control operations.
class RegionService {
public:
    explicit RegionService(std::string code);

    const std::string &code() const { return m_code; }

    // One request of the mobile-app API; `endpoint` is one of register, enrollment, account,
    // confirm, remove, accounts, requests, callback, settings, logo.
    Answer handle(const std::string &endpoint, const std::map<std::string, std::string> &query,
                  const std::string &contentType, const std::string &body, const std::string &logoScope = {});

    // Control (tests and the demo program).
    Enrollment addEnrollment(EnrollmentOptions options = {});
    // Makes a device (or uses `deviceId` when known) and an account on it without any HTTP call,
    // so a test can seed a phone's storage with the returned keys.
    AccountInfo enrollDirect(EnrollmentOptions options = {}, std::optional<std::string> deviceId = {});
    // Queues a sign-in request and pushes it to the device's token; returns its id.
    std::string queueSignIn(const std::string &accountId, SignInOptions options = {});
    // Marks the account for a key rotation ("Outdated", or "Pending").
    void orderRotation(const std::string &accountId, const std::string &status = "Outdated");
    void setStatus(const std::string &accountId, const std::string &status);
    void setHasNotification(const std::string &accountId, bool value);
    // The service forgets the account: /requests answers 410, the status list leaves it out.
    void forgetAccount(const std::string &accountId);
    // Branding for a scope; none removes it.
    void setCustomization(const std::string &scope, std::optional<Customization> customization);

    std::vector<Enrollment> enrollments() const;
    std::vector<AccountInfo> accounts() const;
    std::optional<AccountInfo> account(const std::string &accountId) const;
    std::optional<Device> device(const std::string &deviceId) const;
    std::vector<SignInRequest> pendingRequests() const;
    std::vector<Decision> decisions() const;
    std::vector<PushMessage> pushes() const;

    // Receives every push message (from a worker thread or the caller's); the relay hooks in here.
    void setPushSink(std::function<void(const PushMessage &)> sink);

private:
    Answer doRegister(const Json &body);
    Answer doEnrollment(const Json &body);
    Answer doAccount(const Json &body);
    Answer doConfirm(const Json &body);
    Answer doRemove(const Json &body);
    Answer doAccounts(const std::map<std::string, std::string> &query);
    Answer doRequests(const Json &body);
    Answer doCallback(const Json &body);
    Answer doSettings(const std::map<std::string, std::string> &query);
    Answer doLogo(const std::string &scope);

    // Checks Sign over `signedText` with the account's keys; the pending key only where allowed.
    enum class KeyUse { Current, CurrentOrPending, PendingOnly };
    bool signatureMatches(const AccountInfo &account, const std::string &signedText, const std::string &sign,
                          KeyUse use) const;
    // The common checks of a call signed over AccountId ":" DeviceId: a refusal, or none with
    // `account`, the signed text and the signature filled in. Without `use` the signature is left
    // to the caller.
    std::optional<Answer> checkSigned(const Json &body, int unknownStatus, std::optional<KeyUse> use,
                                      AccountInfo *&account, std::string &signedText, std::string &sign);
    AccountInfo *findAccount(const std::string &accountId);
    Device &deviceFor(const std::optional<std::string> &deviceId);
    Json settingsModel(const std::string &scope) const;
    void push(const std::string &deviceId, Json data, std::vector<PushMessage> &out);
    void deliver(const std::vector<PushMessage> &messages);
    AccountInfo createAccount(const EnrollmentOptions &options, const std::string &deviceId);

    const std::string m_code;
    mutable std::mutex m_mutex;
    std::vector<Enrollment> m_enrollments;
    std::vector<Device> m_devices;
    std::vector<AccountInfo> m_accounts;
    std::vector<SignInRequest> m_requests;
    std::vector<Decision> m_decisions;
    std::vector<PushMessage> m_pushes;
    std::map<std::string, Customization> m_customizations;
    std::function<void(const PushMessage &)> m_pushSink;
};

// Helpers the stand-in shares with its tests; independent of the application's own code.
namespace crypto {
std::string randomBytes(int count);
std::string base64(const std::string &bytes);
std::string base32(const std::string &bytes);
// Standard Base64 of HMAC-SHA256; none when the key is not valid Base64.
std::optional<std::string> hmacSha256Base64(const std::string &text, const std::string &base64Key);
} // namespace crypto

std::string isoNowUtc();

} // namespace qv::standin
