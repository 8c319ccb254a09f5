// The user's arrangement of the accounts list: the order of the external accounts, the sort
// choice, whether codes show in the rows; and the texts that tell what an add or import did.
#include "ui/bloc/account_bloc.h"

#include "data/database/database.h"
#include "ui/bloc/account_order.h"
#include "ui/bloc/external_summary.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/tr.h"

#include <QPointer>

namespace qv {

QCoro::Task<QStringList> AccountBloc::externalOrder() {
    co_return co_await DatabaseProvider::db().accountOrder();
}

QCoro::Task<void> AccountBloc::setExternalOrder(QStringList accountIds) {
    // The bloc may be deleted while the write is pending, so the guard is taken before the wait
    // and the signal is sent only if the bloc is still there.
    QPointer<AccountBloc> self(this);
    co_await DatabaseProvider::db().setAccountOrder(std::move(accountIds));
    if (self)
        Q_EMIT listArrangementChanged();
}

QCoro::Task<QString> AccountBloc::accountSortChoice() {
    const std::optional<QString> stored = co_await storage.read(storage_key::accountSort);
    // Going through the enum and back gives callers one of three known words: nothing stored, or
    // an unknown text such as "size", comes out as "added".
    co_return sortText(sortFromText(stored.value_or(QString())));
}

QCoro::Task<void> AccountBloc::setAccountSortChoice(QString sort) {
    QPointer<AccountBloc> self(this);
    // The same round trip keeps unknown words out of the storage. The match is case-sensitive, so
    // "Issuer" would be stored as "added".
    co_await storage.write(storage_key::accountSort, sortText(sortFromText(sort)));
    if (self)
        Q_EMIT listArrangementChanged();
}

QCoro::Task<bool> AccountBloc::codesInList() {
    // The co_await binds tighter than ==, so the value read is what gets compared. An absent value
    // equals no text, so the answer is false until "true" is stored.
    co_return co_await storage.read(storage_key::codesInList) == QStringLiteral("true");
}

QCoro::Task<void> AccountBloc::setCodesInList(bool shown) {
    QPointer<AccountBloc> self(this);
    co_await storage.write(storage_key::codesInList,
                           shown ? QStringLiteral("true") : QStringLiteral("false"));
    if (self)
        Q_EMIT listArrangementChanged();
}

QString externalLabel(const QString &issuer, const QString &name) {
    // With both parts empty this returns an empty label, and summaryText then writes the reason
    // alone.
    if (name.isEmpty())
        return issuer;
    return issuer.isEmpty() ? name : issuer + QLatin1Char(':') + name;
}

QString refusalKey(ExternalRefusal reason) {
    switch (reason) {
    case ExternalRefusal::Unreadable:
        // Shares the return after the switch, which also catches a value outside the enumerators.
        // Without a default label the compiler can warn when a new reason has no case.
        break;
    case ExternalRefusal::NoSecret:
        return QStringLiteral("main.summary.no_secret");
    case ExternalRefusal::BadSecret:
        return QStringLiteral("main.summary.bad_secret");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("main.summary.unsupported");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("main.summary.out_of_range");
    case ExternalRefusal::Hotp:
        return QStringLiteral("main.summary.hotp");
    case ExternalRefusal::Steam:
        return QStringLiteral("main.summary.steam");
    }
    return QStringLiteral("main.summary.unreadable");
}

QString summaryText(const ExternalAddSummary &summary) {
    // Beyond a few, a toast would not be read to the end.
    constexpr int kNamed = 3;
    QStringList lines;
    lines.append(summary.added > 0 ? qv::tr("main.summary.added").arg(summary.added)
                                   : qv::tr("main.summary.none_added"));
    if (!summary.skipped.isEmpty())
        lines.append(qv::tr("main.summary.skipped").arg(summary.skipped.size()));
    // Five skipped accounts give six lines in all: the added line, the skipped count of 5, three
    // named accounts, and a last line counting the other 2.
    for (qsizetype i = 0; i < summary.skipped.size() && i < kNamed; ++i) {
        const ExternalAddSummary::Skipped &skipped = summary.skipped.at(i);
        const QString why = qv::tr(refusalKey(skipped.reason));
        // One arg() call fills in both values. Chained calls would also replace a marker such as
        // %2 standing inside the label itself.
        lines.append(skipped.label.isEmpty() ? QStringLiteral("• ") + why
                                             : QStringLiteral("• %1: %2").arg(skipped.label, why));
    }
    if (summary.skipped.size() > kNamed)
        lines.append(qv::tr("main.summary.more").arg(summary.skipped.size() - kNamed));
    return lines.join(QLatin1Char('\n'));
}

} // namespace qv
