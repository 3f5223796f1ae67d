#pragma once

// Driving widgets from the keyboard in tests, as a trader does.

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tramelo::test {

// Chooses a list item with the arrow keys.
inline void chooseByKeys(QComboBox *c, const QString &text)
{
    const int target = c->findText(text);
    ASSERT_GE(target, 0) << qPrintable(text);
    c->setFocus();
    for (int step = 0; step < 20 && c->currentIndex() != target; ++step)
        QTest::keyClick(c, c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(c->currentText(), text);
}

// Replaces an edit's whole text by typing.
inline void retype(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// The cell editor a view shows now (closed ones may linger until deleted).
template <typename T>
T *shownEditor(QWidget *view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (T *w : view->findChildren<T *>()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace tramelo::test
