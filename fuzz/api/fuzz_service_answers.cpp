// The answers that carry accounts and times: the enrollment answer's `model`, the customer
// settings with their time stamp and colours, and the relay's token answer. Whatever the text,
// the readers end with a value or one of our own exception types, and what they read survives
// being written back: an account through its JSON form, a time stamp through the form the rows
// keep, colours always opaque.

#include "fuzz_support.h"

#include "data/models/account.h"
#include "ui/utils/customer_params.h"
#include "utils/support/errors.h"
#include "utils/support/json_functions.h"

using namespace qv;

namespace {

void enrollmentAnswer(const Json &decoded) {
    const Json *model = uncGet(decoded, "model");
    if (!model || !model->is_object())
        return;
    const Account account = Account::fromJson(*model);
    fuzz::check(Account::fromJson(account.toJson()) == account, "an account survives its JSON form");
    fuzz::check(Account::fromDB(account.toMap()) == account, "an account survives its row form");
}

void timeStamp(const QString &text) {
    const QDateTime date = parseIsoDateTime(text);
    if (!date.isValid())
        return;
    const QDateTime again = parseIsoDateTime(formatIsoDateTime(date));
    fuzz::check(again.toMSecsSinceEpoch() == date.toMSecsSinceEpoch(), "a time stamp survives its row form");
}

void customerSettings(const Json &settings) {
    if (!settings.is_object())
        return;
    if (const Json *stamp = uncGet(settings, "timestamp"); stamp && stamp->is_string())
        timeStamp(toQString(stamp->get_ref<const std::string &>()));
    const Json *customization = uncGet(settings, "customization");
    if (!customization || !customization->is_object())
        return;
    if (const Json *colors = uncGet(*customization, "colors")) {
        CustomerParams::setColors(*colors);
        for (const auto &c : {CustomerParams::backgroundColor, CustomerParams::fontColor,
                              CustomerParams::cardColor, CustomerParams::iconColor})
            fuzz::check(!c || qAlpha(*c) == 0xFF, "customer colours are opaque");
    }
}

void tokenAnswer(const QByteArray &body) {
    // The relay's /tokens answer is read with the bounded exact-case reader.
    const Json decoded = jsonDecodeBounded(std::string_view(body.constData(), size_t(body.size())));
    if (decoded.is_object())
        jsonText(jsonGet(decoded, "token"));
}

template <typename F> void guarded(F &&f) {
    try {
        f();
    } catch (const Exception &) {
    } catch (const Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    // Both answers go through the same case-insensitive decoding, which depends on the text
    // alone: decoded once, its result serves both readers.
    guarded([&] {
        const Json decoded = jsonDecodeUnc(text);
        guarded([&] { enrollmentAnswer(decoded); });
        guarded([&] { customerSettings(decoded); });
    });
    if (size < 64)
        guarded([&] { timeStamp(text); });
    guarded([&] { tokenAnswer(input); });
    return 0;
}
