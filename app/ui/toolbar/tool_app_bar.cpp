/*
 * Keeps a title bar's title and height, signalling only when a value really changes, and passes
 * the back arrow on to the navigator.
 */
#include "ui/toolbar/tool_app_bar.h"

#include "navigation/navigator.h"

namespace qv {

ToolAppBar::ToolAppBar(QString title, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title)) {}

void ToolAppBar::setTitle(const QString &title) {
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void ToolAppBar::setToolbarHeight(int height) {
    // Zero is accepted; a negative height is silently ignored and the old one stays.
    if (height == m_toolbarHeight || height < 0)
        return;
    m_toolbarHeight = height;
    // Also the notifier of the derived preferredHeight: a height of 64 makes it 84.
    Q_EMIT heightChanged();
}

bool ToolAppBar::back() {
    Navigator *navigator = Navigator::instance();
    return navigator && navigator->pop();
}

} // namespace qv
