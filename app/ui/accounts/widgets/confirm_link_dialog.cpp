/*
 * Takes links that reach the app from outside and adds nothing without the user's consent.
 * receiveOutsideLink queues a link, and a single handleOutsideLinks loop works the queue: it waits
 * for the PIN, builds a preview, shows the dialog and, once confirmed, hands the link over. The
 * queue and its busy flag are one shared static without a lock, so these calls belong on one
 * thread.
 */
#include "ui/accounts/widgets/confirm_link_dialog.h"

#include "late/codecs.h"
#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "platform/support/wait.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/settings/auto_lock.h"
#include "utils/support/lock_state.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace qv {

namespace {

std::function<void(const QString &)> &handOverFunction() {
    // Empty until setLinkHandOver fills it; living inside the function, it is created on first
    // use, whatever the order of start-up.
    static std::function<void(const QString &)> handOver;
    return handOver;
}

QVariantMap labelMap(const QString &issuer, const QString &name) {
    return {{QStringLiteral("issuer"), issuer}, {QStringLiteral("name"), name}};
}

LinkPreview previewMigration(const QString &head, const QString &payload) {
    LinkPreview preview;
    // Decoding first makes raw and encoded payloads come out alike: both "a+b=" and "a%2Bb%3D" end
    // as "a%2Bb%3D", with no second "=" left and nothing encoded twice.
    preview.isMigration = true;
    // The dispatch splits the link at its one "="; padding written raw is encoded again.
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromPercentEncoding(payload.toUtf8())));
    QList<MigrationEntry> entries;
    try {
        entries = codecs().decodeMigration(encoded);
    } catch (const std::exception &e) {
        qDebug().noquote() << "A migration link could not be read:" << e.what();
    }
    for (const MigrationEntry &entry : std::as_const(entries)) {
        ExternalRefusal why = ExternalRefusal::Unreadable;
        if (auto account = readMigrationEntry(entry, &why))
            preview.accounts.append(std::move(*account));
        else
            preview.skipped.append({entry.issuer, entry.name, why});
    }
    // A refusal is set only when no entry can be added, and the first skipped entry gives the
    // reason. With two readable entries and one skipped, the link goes on with its whole payload.
    if (preview.accounts.isEmpty())
        preview.refusal =
            preview.skipped.isEmpty() ? ExternalRefusal::Unreadable : preview.skipped.first().reason;
    else
        preview.handOver = head + QLatin1Char('=') + encoded;
    return preview;
}

} // namespace

// The result holds either accounts with a text to hand over, or a refusal; the skipped entries
// come on top of either.
LinkPreview previewLink(const QString &input) {
    LinkPreview preview;
    const QString text = input.trimmed();
    if (text.size() > maxLinkLength) {
        preview.refusal = ExternalRefusal::Unreadable;
        return preview;
    }
    if (text.left(8).compare(QLatin1String("otpauth:"), Qt::CaseInsensitive) == 0) {
        ExternalRefusal why = ExternalRefusal::Unreadable;
        if (auto account = readOtpauthLink(text, &why)) {
            preview.accounts.append(std::move(*account));
            // The dispatch knows the scheme in lower case only.
            preview.handOver = QStringLiteral("otpauth:") + text.mid(8);
        } else {
            preview.refusal = why;
        }
        return preview;
    }
    const int equals = text.indexOf(QLatin1Char('='));
    const QString head = text.left(equals);
    // A missing "=" gives -1 and is refused here too. "?data=..." has its "=" at 5 and passes,
    // "data=..." has it at 4 and does not. Later "=" signs remain in the payload.
    if (equals < 5 || !head.endsWith(QLatin1String("data"))) {
        preview.refusal = ExternalRefusal::Unreadable;
        return preview;
    }
    return previewMigration(head, text.mid(equals + 1));
}

QString refusalText(ExternalRefusal reason) {
    switch (reason) {
    case ExternalRefusal::Unreadable:
        return QStringLiteral("main.add_text.link_unreadable");
    case ExternalRefusal::NoSecret:
        return QStringLiteral("main.add_text.secret_empty");
    case ExternalRefusal::BadSecret:
        return QStringLiteral("main.add_text.secret_invalid");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("main.add_text.link_unsupported");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("main.add_text.link_out_of_range");
    case ExternalRefusal::Hotp:
        return QStringLiteral("main.add_text.link_hotp");
    case ExternalRefusal::Steam:
        return QStringLiteral("main.add_text.link_steam");
    }
    return QStringLiteral("main.add_text.link_unreadable");
}

void handOverLink(const QString &text) {
    // An installed function takes the link over entirely; without one, the stack is replaced by a
    // new accounts list, as after a scan.
    if (handOverFunction()) {
        handOverFunction()(text);
        return;
    }
    if (Navigator *navigator = Navigator::instance())
        navigator->replaceAll(AccountListScreen::newRoute(text));
}

void setLinkHandOver(std::function<void(const QString &)> handOver) {
    handOverFunction() = std::move(handOver);
}

ConfirmLinkDialog::ConfirmLinkDialog(LinkPreview preview, QObject *parent)
    : QObject(parent)
    , m_preview(std::move(preview)) {}

QVariantList ConfirmLinkDialog::accounts() const {
    QVariantList list;
    for (const ExternalAccount &account : m_preview.accounts)
        list.append(labelMap(account.issuer, account.name));
    return list;
}

QVariantList ConfirmLinkDialog::skipped() const {
    QVariantList list;
    for (const LinkPreview::Skipped &entry : m_preview.skipped) {
        QVariantMap map = labelMap(entry.issuer, entry.name);
        map.insert(QStringLiteral("reason"), refusalText(entry.reason));
        list.append(map);
    }
    return list;
}

QString ConfirmLinkDialog::refusal() const {
    return m_preview.refusal ? refusalText(*m_preview.refusal) : QString();
}

void ConfirmLinkDialog::confirm() {
    // Answers canAdd() instead of a plain true, so the button alone does not decide what ask
    // returns.
    closeScreenLayer(this, canAdd());
}

void ConfirmLinkDialog::cancel() {
    closeScreenLayer(this, false);
}

QCoro::Task<bool> ConfirmLinkDialog::ask(LinkPreview preview) {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return false;
    auto *route =
        new Route(QString::fromLatin1(viewName), Route::Dialog, new ConfirmLinkDialog(std::move(preview)));
    const QVariant answer = co_await navigator->push(route);
    // A dialog dismissed without an answer gives an invalid variant, which reads as false and so
    // as a refusal.
    co_return answer.toBool();
}

namespace {

// Links waiting for their turn; a burst of launches cannot pile up without end.
constexpr int maxWaitingLinks = 8;
// A PIN that nobody enters: the link is dropped after this long.
constexpr auto longestPinWait = std::chrono::minutes(10);
// The lock state is polled: ten minutes at 200 ms make at most about 3000 rounds.
constexpr auto pinPoll = std::chrono::milliseconds(200);

// `busy` is true while a loop is working the queue. The link in hand has already left `waiting`,
// so eight more can wait beside it.
struct OutsideLinks {
    QStringList waiting;
    bool busy = false;
};

OutsideLinks &outsideLinks() {
    static OutsideLinks links;
    return links;
}

// The start screen has not routed yet, or routed to the start-up PIN screen.
bool startNotPassed(bool *pinScreen) {
    Navigator *navigator = Navigator::instance();
    // Returns before writing `pinScreen`, so the caller has to set it to false for every round.
    if (!navigator || navigator->routes().empty())
        return true;
    const Route *root = navigator->routes().front();
    *pinScreen = root->guard() == Route::Guard::StartUpPin;
    return root->guardsAccounts();
}

// True once the user has entered the PIN since the link came (or no PIN is set); false when the
// wait ran out.
QCoro::Task<bool> pinEntered() {
    // Becomes true once a PIN screen or lock was met, or a lock was requested here. A link
    // arriving at the start-up PIN thus needs no second entry. In an open app the first round
    // locks, and a later one returns true after unlocking, or at once if no PIN is stored.
    bool asked = false;
    // The steady clock keeps the limit unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + longestPinWait;
    while (std::chrono::steady_clock::now() < deadline) {
        bool pinScreen = false;
        if (startNotPassed(&pinScreen) || lock_state::locked()) {
            asked = asked || pinScreen || lock_state::locked();
            if (lock_state::locked())
                lock_state::showPin();
            if (co_await wait::pause(nullptr, pinPoll) == wait::Woken::Gone)
                co_return false; // the app is quitting
            continue;
        }
        if (asked)
            co_return true;
        asked = true;
        // Locks when a PIN is stored; without one the app stays open and the link goes on.
        co_await AutoLock::instance()->lock();
    }
    co_return false;
}

QCoro::Task<void> handleOutsideLinks() {
    OutsideLinks &links = outsideLinks();
    // Set before the first suspension, so links arriving during the waits are only queued and no
    // second dialog loop starts.
    links.busy = true;
    while (!links.waiting.isEmpty()) {
        const QString text = links.waiting.takeFirst();
        if (!co_await pinEntered()) {
            qDebug("An outside link was dropped: the PIN was not entered");
            // Each link has its own time limit; the next one starts a new wait.
            continue;
        }
        LinkPreview preview = previewLink(text);
        // Only counts are logged, as the link itself carries the account secrets.
        qDebug().noquote() << "Outside link: asking to add" << preview.accounts.size() << "account(s),"
                           << preview.skipped.size() << "skipped";
        lock_state::showPin();
        // Copied out first, because the preview is moved into the dialog and its text could not be
        // relied on afterwards.
        const QString handOver = preview.handOver;
        if (co_await ConfirmLinkDialog::ask(std::move(preview)) && !handOver.isEmpty()) {
            qDebug("Outside link: confirmed");
            handOverLink(handOver);
        }
    }
    // Nothing suspends between the last look at the queue and this line, so no link can slip in
    // and be left without a loop.
    links.busy = false;
}

} // namespace

void receiveOutsideLink(const QString &text) {
    // Measured before trimming and before queueing, so an oversized text takes up no place among
    // the waiting links.
    if (text.size() > maxLinkLength) {
        qDebug("An outside link longer than %d characters was dropped", maxLinkLength);
        return;
    }
    OutsideLinks &links = outsideLinks();
    if (links.waiting.size() >= maxWaitingLinks) {
        qDebug("An outside link was dropped: too many are waiting");
        return;
    }
    links.waiting.append(text);
    if (!links.busy)
        handleOutsideLinks();
}

} // namespace qv
