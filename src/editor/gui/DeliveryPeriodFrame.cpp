/*
 * Builds the delivery-period pop-up's widgets and binds them to a TdeliveryPeriod logic object in
 * both directions. User actions (choosing a method or term, opening the term list, typing a date,
 * the two buttons) are forwarded to the logic. Each changed signal from the logic runs sync, which
 * redraws the two lists and the two date edits from the logic's state. Helpers in the anonymous
 * namespace name widgets, build bold labels and validated date edits, and refill a list only when
 * its entries differ. save wraps the logic's Button1Click between the saving and saved signals and
 * moves the keyboard to the faulty control on refusal.
 */
#include "editor/gui/DeliveryPeriodFrame.h"

#include "editor/DeliveryPeriod.h"
#include "editor/gui/InputHints.h"
#include "editor/gui/ListKeys.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace tramelo {

namespace {

// A pick-only list that says when its list is about to open.
class OpeningComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set by the frame. It runs before the base class opens the list, so whatever it changes is
    // already in the list when the list shows.
    std::function<void()> opening;
    void showPopup() override
    {
        if (opening)
            opening();
        QComboBox::showPopup();
    }
};

template <typename T>
T *named(T *w, const char *name)
{
    // Object names matter: focusControl finds the control at fault by the name the logic reports.
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *boldLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *l = named(new QLabel(text, parent), name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLineEdit *dateEdit(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    // Checked as typed: no day 35, no month 13, no 31.02.
    e->setValidator(new TTypedValidator(TTypedValidator::Date, e));
    e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    e->setClearButtonEnabled(true);
    // Stays disabled until the logic's date state enables it through showDate.
    e->setEnabled(false);
    return e;
}

void showList(QComboBox *c, const TermsList &list)
{
    // The blocker keeps clear, addItem and setCurrentIndex from emitting the box's signals while
    // the view catches up with the logic.
    const QSignalBlocker block(c);
    // Only count and texts are compared. With the box holding A,B and the list A,B, nothing is
    // refilled and only the selection moves. With the list A,B,C, the box is cleared and refilled
    // with texts and ids.
    bool same = c->count() == list.items.size();
    for (int i = 0; same && i < list.items.size(); ++i)
        same = c->itemText(i) == list.items[i].text;
    if (!same) {
        c->clear();
        for (const TermsListItem &item : list.items)
            c->addItem(item.text, item.id);
    }
    c->setCurrentIndex(list.selected);
    c->setEnabled(list.enabled);
}

// The edit shows the text as typed, or the date the logic set.
void showDate(QLabel *label, QLineEdit *e, const TermsDate &date)
{
    // The text is rewritten only when it differs, so text the user just typed, which already
    // reached the logic, is not set again.
    if (e->text() != date.typed) {
        const QSignalBlocker block(e);
        e->setText(date.typed);
    }
    // The label follows the edit's enabled state.
    e->setEnabled(date.enabled);
    label->setEnabled(date.enabled);
}

} // namespace

TDeliveryPeriodFrame::TDeliveryPeriodFrame(TdeliveryPeriod &logic, QWidget *parent) : QWidget(parent), m_logic(logic)
{
    GroupBox1 = named(new QGroupBox(this), "GroupBox1");
    Label2 = boldLabel(QStringLiteral("Начало  поставки"), "Label2", GroupBox1);
    begin_period_Combo = named(new QComboBox(GroupBox1), "begin_period_Combo");
    Label3 = boldLabel(QStringLiteral("Срок поставки"), "Label3", GroupBox1);
    // Kept in its own type so its opening hook can be set below; the member holds it as a plain
    // QComboBox.
    auto *terms = new OpeningComboBox(GroupBox1);
    delivery_period_Combo = named(terms, "delivery_period_Combo");
    // Created disabled and hidden, and never added to any layout.
    cxLookupComboBox1 = named(new QComboBox(GroupBox1), "cxLookupComboBox1");
    cxLookupComboBox1->setEnabled(false);
    cxLookupComboBox1->hide();

    GroupBox2 = named(new QGroupBox(QStringLiteral("Даты поставки"), GroupBox1), "GroupBox2");
    start_date_Label = boldLabel(QStringLiteral("Начала"), "start_date_Label", GroupBox2);
    start_date_Edit = dateEdit("start_date_Edit", GroupBox2);
    end_date_Label = boldLabel(QStringLiteral("Окончания"), "end_date_Label", GroupBox2);
    end_date_Edit = dateEdit("end_date_Edit", GroupBox2);
    start_date_Label->setEnabled(false);
    end_date_Label->setEnabled(false);

    Button1 = named(new QPushButton(QStringLiteral("Сохранить"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Отменить"), this), "Button2");

    auto *dates = new QGridLayout(GroupBox2);
    dates->addWidget(start_date_Label, 0, 0);
    dates->addWidget(start_date_Edit, 0, 1);
    dates->addWidget(end_date_Label, 1, 0);
    dates->addWidget(end_date_Edit, 1, 1);
    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(begin_period_Combo, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(delivery_period_Combo, 1, 1);
    grid->addWidget(GroupBox2, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *top = new QVBoxLayout(this);
    top->addWidget(GroupBox1);
    auto *buttons = new QHBoxLayout;
    hintLine = new THintLine(this);
    // The empty line keeps its place, so the frame's size does not jump when a hint appears.
    hintLine->setKeepsPlace(true);
    buttons->addWidget(hintLine, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    top->addLayout(buttons);
    resize(420, 220);

    // activated fires only on a user's choice, so the selection changes sync makes do not come
    // back to the logic.
    connect(begin_period_Combo, &QComboBox::activated, this, [this](int i) { m_logic.chooseMethod(i); });
    terms->opening = [this] { m_logic.termListOpening(); };
    connect(delivery_period_Combo, &QComboBox::activated, this, [this](int i) { m_logic.chooseTerm(i); });
    // textEdited is not emitted by setText, so only typing reaches the logic and showDate cannot
    // loop back.
    connect(start_date_Edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_logic.setStartDateText(t); });
    connect(end_date_Edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_logic.setEndDateText(t); });
    connect(Button1, &QPushButton::clicked, this, &TDeliveryPeriodFrame::save);
    connect(Button2, &QPushButton::clicked, this, [this] { m_logic.Button2Click(); });

    // A key the date validator refuses shows the validator's own reason on the hint line; this
    // text is used when the validator gave none.
    for (QLineEdit *date : {start_date_Edit, end_date_Edit})
        sayRefusedKeys(date, hintLine, QStringLiteral("Дата вводится цифрами: дд.мм.гггг"));
    for (QComboBox *c : {begin_period_Combo, delivery_period_Combo}) {
        keepListKeysInTheList(c);
        fitListToEntries(c);
    }

    // Each changed re-runs sync, and hideRequested closes the pop-up.
    connect(&m_logic, &TdeliveryPeriod::changed, this, &TDeliveryPeriodFrame::sync);
    connect(&m_logic, &TdeliveryPeriod::hideRequested, this, &TDeliveryPeriodFrame::hidePopup);
    // The first sync shows the logic's state at construction.
    sync();
}

void TDeliveryPeriodFrame::sync()
{
    showList(begin_period_Combo, m_logic.methods());
    showList(delivery_period_Combo, m_logic.terms());
    showDate(start_date_Label, start_date_Edit, m_logic.startDate());
    showDate(end_date_Label, end_date_Edit, m_logic.endDate());
}

void TDeliveryPeriodFrame::save()
{
    emit saving();
    // A non-empty text means the logic accepted the save; an empty one means it refused and set
    // faultControl.
    const bool done = !m_logic.Button1Click().isEmpty();
    emit saved(done);
    if (!done)
        focusFault();
}

void TDeliveryPeriodFrame::focusFault()
{
    // faultControl is matched against the object names set by named above.
    focusControl(this, m_logic.faultControl);
}

void TDeliveryPeriodFrame::hidePopup()
{
    // When the frame has a parent it sits inside a pop-up window, and hiding that window closes
    // the whole pop-up.
    if (QWidget *popup = parentWidget())
        popup->hide();
    else
        hide();
}

} // namespace tramelo
