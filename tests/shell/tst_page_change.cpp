/*
 * Checks how page_change::between picks one stack operation from the pages shown and the pages
 * wanted. Each table row writes both stacks as letters, bottom page first, and stack() turns them
 * into addresses of four shared objects, so the same letter on both sides means the same page. The
 * result is compared as an int.
 */
#include "shell/page_change.h"

#include <QtTest>

#include <array>

using namespace qv;

// Which StackView operation the window uses to follow the navigator's pages.
class TestPageChange : public QObject {
    Q_OBJECT
    std::array<QObject, 4> pages;

    // "ab" -> {pages[0], pages[1]}
    QList<QObject *> stack(const QString &letters) {
        QList<QObject *> list;
        // Letters must lie in 'a' to 'd': 'c' gives index 2, while 'e' would index past the four
        // pages.
        for (const QChar c : letters)
            list << &pages[c.unicode() - u'a'];
        return list;
    }

private Q_SLOTS:
    void between_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("change");
        QTest::newRow("same") << "ab"
                              << "ab" << int(page_change::None);
        QTest::newRow("both empty") << ""
                                    << "" << int(page_change::None);
        QTest::newRow("none wanted") << "ab"
                                     << "" << int(page_change::Clear);
        QTest::newRow("first pages") << ""
                                     << "ab" << int(page_change::PushAll);
        QTest::newRow("one more") << "ab"
                                  << "abc" << int(page_change::PushTop);
        QTest::newRow("two more") << "a"
                                  << "abc" << int(page_change::Replace);
        QTest::newRow("top gone") << "abc"
                                  << "ab" << int(page_change::PopTo);
        QTest::newRow("two gone") << "abc"
                                  << "a" << int(page_change::PopTo);
        // The top page c stays in place and just the pages under it differ, so no transition is
        // wanted.
        QTest::newRow("middle gone") << "abc"
                                     << "ac" << int(page_change::ResetQuietly);
        QTest::newRow("bottom replaced") << "ab"
                                         << "cb" << int(page_change::ResetQuietly);
        QTest::newRow("new stack") << "ab"
                                   << "c" << int(page_change::Replace);
        QTest::newRow("new top, same size") << "ab"
                                            << "ac" << int(page_change::Replace);
        // Page b survives, but the new top d was not shown before, so this is a Replace and not a
        // quiet reset.
        QTest::newRow("one more over a changed stack") << "ab"
                                                       << "cbd" << int(page_change::Replace);
    }
    void between() {
        QFETCH(QString, shown);
        QFETCH(QString, wanted);
        QFETCH(int, change);
        QCOMPARE(int(page_change::between(stack(shown), stack(wanted))), change);
    }
};

// Only addresses are compared, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPageChange)
#include "tst_page_change.moc"
