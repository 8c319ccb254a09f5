/*
 * Clamps the dot count first, since it bounds the filled count, and signals only real changes.
 */
#include "ui/widgets/password_dots_widget.h"

#include <QtGlobal>

namespace qv {

void PasswordDotsWidget::set(int count, int filled) {
    count = qMax(0, count);
    filled = qBound(0, filled, count);
    if (count == m_count && filled == m_filled)
        return;
    m_count = count;
    m_filled = filled;
    Q_EMIT changed();
}

} // namespace qv
