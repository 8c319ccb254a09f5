#include "app_notifier.h"

namespace qv {

void AppNotifier::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

AppNotifier &appNotifier() {
    static AppNotifier notifier;
    return notifier;
}

} // namespace qv
