#pragma once

#include <QList>
#include <QObject>

namespace qv {

// How the page stack of the window gets from the pages it shows to the navigator's pages, in
// one StackView operation: the common moves animate, anything else happens at once.
namespace page_change {
Q_NAMESPACE

enum Kind {
    None,         // already the same
    Clear,        // no page wanted
    PushAll,      // nothing shown yet: all at once, without animation
    PushTop,      // one page more on top
    PopTo,        // the top pages went: pop back to the new top
    ResetQuietly, // something below the top changed: rebuild at once, the top stays
    Replace,      // a new top over a different stack
};
Q_ENUM_NS(Kind)

Kind between(const QList<QObject *> &shown, const QList<QObject *> &wanted);

} // namespace page_change

} // namespace qv
