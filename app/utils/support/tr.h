#pragma once

#include "utils/support/json_functions.h"

#include <QString>
#include <QTranslator>

#include <optional>

namespace qv {

// User-visible texts are looked up by dotted localisation keys ("main.account.add_account") in
// the texts of the current language, which CustomerParams::loadLocalText installs.
//
// Call forms (tests/assets checks that every key used in app/ exists in both language files,
// and it recognises exactly these two forms, with the key as one plain string literal):
//   C++:  qv::tr("main.my_accounts")   - always qualified, also inside namespace qv: within a
//                                       QObject the bare name would be QObject::tr instead; the
//                                       test rejects every other spelling of a literal lookup
//   QML:  qsTr("main.my_accounts")     - served by LocalTextTranslator below
// A key computed at run time escapes that check; choose among literal calls instead.

// The text under `key`, or the key itself when there is none (missing, null, not a text).
QString tr(const QString &key);
QString tr(const char *key);

// The text under `key`, or nullopt when there is none.
std::optional<QString> lookupText(const QString &key);

// The parsed texts of the current language (an object; empty before the first load).
const Json &localText();
// Replaces the texts and tells every LocalTextTranslator.
void setLocalText(Json texts);
// Counts the replacements: a caller that set the texts can tell whether they are still its own.
quint64 localTextGeneration();

// Serves qsTr() in QML from the same texts. Install it once with
// QCoreApplication::installTranslator and connect textsChanged() to QQmlEngine::retranslate(),
// so that every qsTr binding is evaluated again when the language changes.
class LocalTextTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit LocalTextTranslator(QObject *parent = nullptr);
    ~LocalTextTranslator() override;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

Q_SIGNALS:
    void textsChanged();
};

} // namespace qv
