#include "utils/support/tr.h"

#include <QList>

namespace qv {

namespace {
Json &texts() {
    static Json map = Json::object();
    return map;
}

quint64 &generation() {
    static quint64 count = 0;
    return count;
}

QList<LocalTextTranslator *> &translators() {
    static QList<LocalTextTranslator *> list;
    return list;
}
} // namespace

std::optional<QString> lookupText(const QString &key) {
    // Splitting never yields an empty path, so getJsonValue cannot throw here.
    const std::optional<Json> value = getJsonValue(texts(), key.split(QLatin1Char('.')));
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

QString tr(const QString &key) {
    return lookupText(key).value_or(key);
}

QString tr(const char *key) {
    return tr(QString::fromUtf8(key));
}

const Json &localText() {
    return texts();
}

void setLocalText(Json map) {
    texts() = std::move(map);
    ++generation();
    const auto listeners = translators();
    for (LocalTextTranslator *t : listeners)
        Q_EMIT t->textsChanged();
}

quint64 localTextGeneration() {
    return generation();
}

LocalTextTranslator::LocalTextTranslator(QObject *parent)
    : QTranslator(parent) {
    translators().append(this);
}

LocalTextTranslator::~LocalTextTranslator() {
    translators().removeAll(this);
}

QString LocalTextTranslator::translate(const char *, const char *sourceText, const char *, int) const {
    if (!sourceText)
        return {};
    // An empty answer lets Qt fall back to the source text, which is the key itself.
    return lookupText(QString::fromUtf8(sourceText)).value_or(QString());
}

} // namespace qv
