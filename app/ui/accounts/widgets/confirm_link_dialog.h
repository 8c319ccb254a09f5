#pragma once

#include "utils/otpauth_migration/external_account.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qv {

// What an otpauth:// or otpauth-migration:// link would add, read with the checks the save
// applies, before anything is stored.
struct LinkPreview {
    struct Skipped {
        QString issuer;
        QString name;
        ExternalRefusal reason;
    };
    // The accounts the link would add or replace, in the link's order.
    QList<ExternalAccount> accounts;
    // Entries of a migration link that would not be added.
    QList<Skipped> skipped;
    // Why a link gave nothing at all; nullopt when it holds at least one account.
    std::optional<ExternalRefusal> refusal;
    // The text the accounts list's dispatch takes for this link (scheme case and raw "=" of a
    // migration payload made as the dispatch reads them); empty when nothing would be added.
    QString handOver;
    bool isMigration = false;

    bool usable() const { return !accounts.isEmpty(); }
};

// Longest link taken from outside (clipboard, a form, the desktop): a QR code holds under 3 KB,
// and nothing longer is read any further.
inline constexpr int maxLinkLength = 4096;

// Reads `text` as an otpauth:// (TOTP) link or a migration link ("otpauth-migration:" or any link
// whose part before "=" ends in "data"). Texts longer than maxLinkLength are refused unread.
LinkPreview previewLink(const QString &text);

// The localisation key telling why a link or an entry gives no account.
QString refusalText(ExternalRefusal reason);

// Hands an accepted link to a new accounts list, alone on the stack, which saves it as it saves
// a scanned code. Tests replace it to see what would be saved.
void handOverLink(const QString &text);
void setLinkHandOver(std::function<void(const QString &)> handOver);

// Asks before adding what a link from outside the app (the desktop, another program) holds: the
// accounts by issuer and name, the entries that would be skipped and why. Nothing is added
// unless the user confirms.
class ConfirmLinkDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList accounts READ accounts CONSTANT)
    Q_PROPERTY(QVariantList skipped READ skipped CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd CONSTANT)
    // Localisation key of why nothing can be added ("" when something can).
    Q_PROPERTY(QString refusal READ refusal CONSTANT)
public:
    static constexpr const char *viewName = "ConfirmLinkDialog";

    explicit ConfirmLinkDialog(LinkPreview preview, QObject *parent = nullptr);

    // Each as {issuer, name}; skipped ones with {reason} (a localisation key) as well.
    QVariantList accounts() const;
    QVariantList skipped() const;
    bool canAdd() const { return m_preview.usable(); }
    QString refusal() const;
    const LinkPreview &preview() const { return m_preview; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // Shows the dialog; true when the user chose to add.
    static QCoro::Task<bool> ask(LinkPreview preview);

private:
    LinkPreview m_preview;
};

// A link that reached the app from outside. When a PIN is set, the PIN is asked first (the app
// locks if it is open; a start-up PIN screen is waited out), then the confirmation, and only a
// confirmed link is added. Links over maxLinkLength are dropped unread. Links that arrive while
// one is being handled wait their turn.
void receiveOutsideLink(const QString &text);

} // namespace qv
