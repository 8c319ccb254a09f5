/*
 * Compares the two page lists by object pointer; the empty cases come first because last() needs a
 * page.
 */
#include "shell/page_change.h"

#include <algorithm>

namespace qv::page_change {

namespace {

bool startsWith(const QList<QObject *> &list, const QList<QObject *> &prefix) {
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

} // namespace

Kind between(const QList<QObject *> &shown, const QList<QObject *> &wanted) {
    if (shown == wanted)
        return None;
    if (wanted.isEmpty())
        return Clear;
    if (shown.isEmpty())
        return PushAll;
    // [A] to [A, B] is PushTop, but [A] to [A, B, C] ends as Replace.
    if (wanted.size() == shown.size() + 1 && startsWith(wanted, shown))
        return PushTop;
    if (wanted.size() < shown.size() && startsWith(shown, wanted))
        return PopTo;
    // For example [A, B] to [C, B].
    if (shown.last() == wanted.last())
        return ResetQuietly;
    return Replace;
}

} // namespace qv::page_change
