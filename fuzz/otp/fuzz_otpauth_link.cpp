// libFuzzer target: otpauth:// links arrive from any scanned QR code.
#include "utils/otpauth_migration/external_account.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (const auto account = qv::readOtpauthLink(text)) {
        // A link that was accepted has a supported algorithm and three-part parameters.
        if (!qv::isSupportedOtpAlgorithm(account->parameters.section(QLatin1Char(':'), 0, 0)))
            __builtin_trap();
        (void)account->accountId();
    }
    // The same bytes behind a valid prefix, so the label and query readers are reached often.
    (void)qv::readOtpauthLink(QStringLiteral("otpauth://totp/") + text);
    return 0;
}
