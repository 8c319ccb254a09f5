/*
 * Copies the text once, inserting U+200B before inner "@" and "." characters.
 */
#include "shell/text_breaks.h"

namespace qv {

QString TextBreaks::breakable(const QString &text) {
    static constexpr QChar zeroWidthSpace(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool inside = i > 0 && i + 1 < text.size() && !text.at(i - 1).isSpace() &&
                            text.at(i - 1) != zeroWidthSpace && !text.at(i + 1).isSpace();
        if (inside && (c == u'@' || c == u'.'))
            out.append(zeroWidthSpace);
        out.append(c);
    }
    return out;
}

} // namespace qv
