#include "ui/settings/export_screen.h"

#include "shell/screen_registry.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/otpauth_migration/otpauth_migration.h"

namespace qv {

QV_REGISTER_SCREEN({.name = QStringLiteral("ExportScreen"),
                    .create = [](const QVariantMap &a) -> QObject * {
                        return new ExportScreen(a.value(QStringLiteral("records")).toStringList());
                    },
                    .sample = []() -> QObject * { return ExportScreen::sample(); }});

ExportScreen::ExportScreen(QStringList records, QObject *parent)
    : QObject(parent)
    , m_appBar(new ToolAppBar(QString(), this))
    , m_records(std::move(records)) {}

ExportScreen *ExportScreen::sample() {
    const OtpAuthMigration codec;
    QStringList records;
    for (const char *issuer : {"Example Mail", "Example Cloud", "Example Bank"}) {
        const QString name = QStringLiteral("alice@example.com");
        records << codec.encode({{QStringLiteral("JBSWY3DPEHPK3PXP"), name, QString::fromLatin1(issuer),
                                  QStringLiteral("SHA1"), 6, 30},
                                 {QStringLiteral("KRSXG5CTMVRXEZLU"), QStringLiteral("bob"),
                                  QString::fromLatin1(issuer), QStringLiteral("SHA256"), 8, 30}});
    }
    return new ExportScreen(records);
}

QObject *ExportScreen::appBarObject() const {
    return m_appBar;
}

QString ExportScreen::pageNumber() const {
    return QStringLiteral("%1/%2").arg(m_page + 1).arg(m_records.size());
}

void ExportScreen::previousPage() {
    if (m_page <= 0)
        return;
    --m_page;
    Q_EMIT pageChanged();
}

void ExportScreen::nextPage() {
    if (m_page >= qint64(m_records.size()) - 1)
        return;
    ++m_page;
    Q_EMIT pageChanged();
}

} // namespace qv
