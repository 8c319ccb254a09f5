#include "ui/settings/password/pin_text.h"

namespace qv::pin {

QString newBuffer() {
    QString text;
    text.reserve(bufferCapacity);
    return text;
}

void wipe(QString &text) {
    if (text.isEmpty())
        return;
    // A shared text is not ours to overwrite: detach first (the copy is then ours alone).
    QChar *data = text.data();
    volatile ushort *chars = reinterpret_cast<volatile ushort *>(data);
    for (int i = 0; i < text.size(); ++i)
        chars[i] = 0;
    text.resize(0);
}

bool constantTimeEquals(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return false;
    ushort diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

} // namespace qv::pin
