// Database rows are read back from a file on the phone that an older version, a crash or
// someone else may have left in any state: a column of another type, a damaged date, stray
// bytes. A row reads as an account (never a crash, never an exception), and an account read
// from a row is written and read back unchanged.
//
// Input: one field per column, NUL-separated; a field's first byte picks the SQLite storage
// class the driver would hand over (text, integer, real, blob, NULL).

#include "fuzz_support.h"

#include "data/models/account.h"

#include <QVariantMap>

#include <cstring>

using namespace qv;

namespace {
const char *const kColumns[] = {"id", "accountId", "identity", "scope", "key", "deviceId", "creationDate"};

QVariant cell(const QByteArray &field) {
    if (field.isEmpty())
        return QVariant();
    const QByteArray rest = field.mid(1);
    switch (field[0] % 5) {
    case 0:
        return QString::fromUtf8(rest);
    case 1: {
        qint64 n = 0;
        std::memcpy(&n, rest.constData(), size_t(std::min<int>(rest.size(), sizeof n)));
        return n;
    }
    case 2: {
        double d = 0;
        std::memcpy(&d, rest.constData(), size_t(std::min<int>(rest.size(), sizeof d)));
        return d;
    }
    case 3:
        return rest;
    default:
        return QVariant();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QList<QByteArray> fields = fuzz::fields(fuzz::bytes(data, size), int(std::size(kColumns)));
    QVariantMap row;
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        if (!fields[i].isEmpty() || i % 2)
            row.insert(QString::fromLatin1(kColumns[i]), cell(fields[i]));
    const Account account = Account::fromDB(row);
    fuzz::check(Account::fromDB(account.toMap()) == account, "an account survives its row form");
    account.toString();
    account.hash();
    return 0;
}
