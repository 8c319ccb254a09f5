// libFuzzer target: export files of other authenticators come from wherever the user found them.
#include "late/builtin_codecs.h"
#include "utils/account_files/foreign_files.h"
#include "utils/support/base32.h"
#include "utils/support/otp_generator.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

namespace {

// Small enough that an input costs milliseconds, large enough for the seeds made with low costs
// (2FAS's fixed 10 000 iterations included); the real files' costs are refused as TooLarge.
qv::KdfBounds fuzzBounds() {
    qv::KdfBounds bounds;
    bounds.maxPbkdf2Iterations = 10000;
    bounds.maxScryptMemory = 128 * 1024 * 8;
    bounds.maxScryptWork = 1024 * 8;
    return bounds;
}

void checkAccounts(const qv::AccountsFileResult &result) {
    const auto *file = std::get_if<qv::AccountsFile>(&result);
    if (!file)
        return;
    qv::fuzz::check(file->accounts.size() + file->skipped.size() <= qv::maxAccountsFileEntries,
                    "no more entries than the bound");
    qv::fuzz::check(!file->format.isEmpty(), "a read file names its format");
    for (const qv::ExternalAccount &account : file->accounts) {
        // What the reader accepts, the rest of the app can keep and make codes for.
        qv::fuzz::check(qv::normalizedOtpSecret(account.secret) == account.secret, "secret normalised");
        const auto inputs = qv::otpInputs(QStringLiteral("otpauth"), account.parameters);
        qv::fuzz::check(inputs.has_value(), "parameters give a code");
        qv::fuzz::check(qv::isSupportedOtpAlgorithm(inputs->algorithm.isEmpty() ? QStringLiteral("sha1")
                                                                                : inputs->algorithm),
                        "supported algorithm");
        (void)qv::getOtp(account.secret, 1, inputs->algorithm, false, inputs->digits);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Migration links inside files go through the codecs the app loads late; here, linked in.
    static const bool codecsReady = (qv::useCodecs(qv::builtInCodecs()), true);
    (void)codecsReady;
    qv::fuzz::ensureApplication();
    const QByteArray bytes = qv::fuzz::bytes(data, size);
    static const qv::KdfBounds bounds = fuzzBounds();
    checkAccounts(qv::readForeignFile(bytes, std::nullopt, bounds));
    checkAccounts(qv::readForeignFile(bytes, QStringLiteral("test"), bounds));
    return 0;
}
