/*
 * Keeps one on/off choice in step with secure storage without making the switch wait. Construction
 * starts a read; a choice changes the value and signals at once, then writes in the background.
 * Both coroutines remember m_revision before waiting and compare it afterwards, so a result older
 * than the latest choice leaves the switch alone.
 */
#include "ui/settings/pin_to_approve_setting.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QDebug>
#include <QPointer>

namespace qv {

PinToApproveSetting::PinToApproveSetting(QObject *parent)
    : QObject(parent) {
    load();
}

QCoro::Task<void> PinToApproveSetting::load() {
    QPointer<PinToApproveSetting> self(this);
    const int revision = m_revision;
    const std::optional<QString> stored =
        co_await SecureKeyValueStorage::instance().read(storage_key::pinToApprove);
    if (!self || revision != m_revision)
        co_return;
    // A missing key compares unequal, so it reads as off.
    const bool checked = stored == QLatin1String("true");
    if (checked != m_checked) {
        m_checked = checked;
        Q_EMIT checkedChanged();
    }
}

void PinToApproveSetting::setChecked(bool checked) {
    if (checked == m_checked)
        return;
    // Raised before store() starts, which takes the new number as its own.
    ++m_revision;
    m_checked = checked;
    Q_EMIT checkedChanged();
    store(checked);
}

QCoro::Task<void> PinToApproveSetting::store(bool checked) {
    QPointer<PinToApproveSetting> self(this);
    const int revision = m_revision;
    try {
        // Off is the absence of the key, as on a phone that never had the setting.
        co_await SecureKeyValueStorage::instance().write(
            storage_key::pinToApprove,
            checked ? std::optional<QString>(QStringLiteral("true")) : std::nullopt);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The approval setting was not saved:" << e.what();
        // What the switch shows is what holds.
        if (self && revision == m_revision) {
            m_checked = !checked;
            Q_EMIT checkedChanged();
        }
    }
}

} // namespace qv
