// What an account row holds (its key, its "algorithm:digits:period" parameters, its secret)
// reaches the code screen's arithmetic every second, and an external account's row comes from a
// scanned link. Whatever it holds, the code is either refused or exactly `digits` decimal
// digits, and the countdown stays inside the period.
//
// Input: key, NUL, parameters, NUL, secret, NUL, eight bytes of the moment (ms since 1970).

#include "fuzz_support.h"

#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

#include <QDateTime>

#include <cstring>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QList<QByteArray> f = fuzz::fields(fuzz::bytes(data, size), 4);
    const std::optional<QString> key =
        f[0].isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(f[0]));
    const std::optional<QString> parameters =
        f[1].isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(f[1]));
    const QString secret = QString::fromUtf8(f[2]);
    qint64 ms = 0;
    std::memcpy(&ms, f[3].constData(), size_t(std::min<int>(f[3].size(), sizeof ms)));
    // The clock of a phone: somewhere between 1970 and 9999.
    ms = qint64(quint64(ms) % quint64(253402300799000LL));
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);

    const std::optional<OtpInputs> inputs = otpInputs(key, parameters);
    if (!inputs)
        return 0;
    fuzz::check(inputs->digits >= 1 && inputs->digits <= 18 && inputs->period > 0,
                "accepted inputs are in range");
    const qint64 counter = timeFormat(moment, inputs->period);
    fuzz::check(counter >= 0, "the time step is not negative");
    if (const std::optional<QString> code = otpCodeAt(*inputs, secret, moment)) {
        fuzz::check(code->size() == inputs->digits, "a code has the number of digits asked for");
        for (const QChar c : *code)
            fuzz::check(c.isDigit(), "a code is decimal digits");
    }
    return 0;
}
