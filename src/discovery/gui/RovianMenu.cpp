/*
 * Builds the service menu, a fixed-size window whose group box holds one push button per line of
 * the entries text. The two hidden placeholder buttons give the first button's place and the
 * vertical step between buttons. prepare copies that geometry to a new button for every entry and
 * grows the window by one step per entry beyond two. A click stores the button's index and accepts
 * the dialog, and choice reads that index only after an accepted close.
 */
#include "discovery/gui/RovianMenu.h"

#include "discovery/Rovian.h"
#include "discovery/RovianDialogRules.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace tramelo {

using namespace rovian;

namespace {

constexpr int kBoxMargin = 8;

} // namespace

TfmRovianMenu::TfmRovianMenu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRovianMenu"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kMenuClientWidth, kMenuClientHeight);
    gbChoice = new QGroupBox(QStringLiteral("Выберите подключение:"), this);
    gbChoice->setObjectName(QStringLiteral("gbChoice"));
    // Inset by kBoxMargin on every side; resizeEvent repeats this so the box follows the window's
    // size.
    gbChoice->setGeometry(kBoxMargin, kBoxMargin, width() - 2 * kBoxMargin, height() - 2 * kBoxMargin);
    btnDummy1 = new QPushButton(QStringLiteral("Место для кнопки 1"), gbChoice);
    btnDummy1->setObjectName(QStringLiteral("btnDummy1"));
    btnDummy1->setGeometry(kMenuButtonLeft, menuButtonTop(0), kMenuButtonWidth, kMenuButtonHeight);
    // Never shown: prepare reads only the placeholders' geometry, as the template for the real
    // buttons.
    btnDummy1->hide();
    btnDummy2 = new QPushButton(QStringLiteral("Место для кнопки 2"), gbChoice);
    btnDummy2->setObjectName(QStringLiteral("btnDummy2"));
    btnDummy2->setGeometry(kMenuButtonLeft, menuButtonTop(1), kMenuButtonWidth, kMenuButtonHeight);
    btnDummy2->hide();
}

void TfmRovianMenu::prepare(const QString &caption, const QString &entries)
{
    setWindowTitle(caption);
    const QStringList lines = textToLines(entries);
    // Distance between two neighbouring buttons, taken from the placeholders at menuButtonTop(0)
    // and menuButtonTop(1).
    const int step = btnDummy2->y() - btnDummy1->y();
    for (int i = 0; i < lines.size(); ++i) {
        auto *b = new QPushButton(lines.at(i), gbChoice);
        b->setObjectName(QStringLiteral("btnChoice%1").arg(i));
        b->setGeometry(btnDummy1->x(), btnDummy1->y() + i * step, btnDummy1->width(), btnDummy1->height());
        // With auto-default off, a focused entry does not become the dialog's default button.
        b->setAutoDefault(false);
        b->setProperty("tag", i);
        // Captures the loop index by value, so each button reports its own entry.
        connect(b, &QPushButton::clicked, this, [this, i] {
            FChoice = i;
            accept();
        });
        buttons.append(b);
    }
    Tag = int(lines.size());
    // The base size fits two buttons. For example, with a step of 40 and five entries the height
    // grows by 3 * 40 = 120; zero or one entries shrink it.
    setFixedSize(width(), height() + step * (Tag - 2));

    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // If no screen can be found at all, a 1024x768 area at the origin is assumed.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect frame = frameGeometry();
    move(centredStart(area.left(), area.left() + area.width(), frame.width()),
         centredStart(area.top(), area.top() + area.height(), frame.height()));
}

int TfmRovianMenu::choice() const
{
    // A close by Escape or the title bar rejects the dialog, so -1 is returned even though FChoice
    // starts at 0.
    return result() == QDialog::Accepted ? FChoice : -1;
}

void TfmRovianMenu::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The group box is anchored on all sides.
    gbChoice->setGeometry(kBoxMargin, kBoxMargin, width() - 2 * kBoxMargin, height() - 2 * kBoxMargin);
}

} // namespace tramelo
