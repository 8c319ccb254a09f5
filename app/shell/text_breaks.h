#pragma once

#include <QObject>
#include <QString>

namespace qv {

// Where a long name may break. An address ("anna.petrova@acme.example") is one word to the line
// breaker, which splits it anywhere once it is wider than its line; this marks the places a
// reader expects instead: before the at sign and before each dot inside it. Exposed to the views
// as the singleton `Texts`.
class TextBreaks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `text` with an invisible break opportunity (U+200B) before each "@" and each "." that
    // stands between two other characters; unchanged where there is none.
    Q_INVOKABLE static QString breakable(const QString &text);
};

} // namespace qv
