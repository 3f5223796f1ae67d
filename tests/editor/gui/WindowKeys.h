#pragma once

// Keys and message boxes of the editor's widget tests as the desktop gives
// them: keys through the window system (the shortcut check first, then the
// window that has the keyboard), message boxes as real modal windows.

#include "platform/MessageBox.h"
#include "platform/gui/WidgetMessageBoxes.h"
#include "support/ShowWatch.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace tramelo::test {

// A key pressed and released: to the open pop-up's window while one is
// open, else to the window of the widget that has the keyboard.
inline void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target && QApplication::focusWidget())
        target = QApplication::focusWidget()->window();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target->windowHandle(), k, modifiers);
}

// Text typed letter by letter (Cyrillic included), each letter to the
// window that has the keyboard at that moment.
inline void type(const QString &text)
{
    for (const QChar ch : text) {
        QWidget *target = QApplication::activePopupWidget();
        if (!target && QApplication::focusWidget())
            target = QApplication::focusWidget()->window();
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::Click, target->windowHandle(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The program's real message boxes, each answered with the given button as
// soon as it shows (the first one, OK or Yes, unless told otherwise); what
// they said is kept.
class RealMessageBoxes {
public:
    RealMessageBoxes()
    {
        m_previous = setMessageBoxHandler(nullptr);
        installWidgetMessageBoxes();
    }
    ~RealMessageBoxes() { setMessageBoxHandler(m_previous); }
    QStringList texts;
    // The text of the button the next boxes are answered with ("Нет").
    QString answer;

private:
    MessageBoxHandler m_previous;
    ShowWatch<QMessageBox> m_watch{[this](QMessageBox *box) {
        texts.append(box->text());
        for (QAbstractButton *b : box->buttons()) {
            if (!answer.isEmpty() && b->text() == answer) {
                b->click();
                return;
            }
        }
        if (QAbstractButton *b = box->defaultButton())
            b->click();
        else
            box->accept();
    }};
};

} // namespace tramelo::test
