/*
 * Builds the payment-terms frame's controls and layouts, sends each user action to a setter or
 * chooser on the logic, and redraws every control from the logic's state in sync, which runs on
 * the logic's changed signal. Data flows one way: a typed text or a picked entry goes to the
 * logic, and when a setter refuses the text (returns false) sync at once puts the logic's value
 * back over it. The redraw helpers write under signal blockers and only when the shown value
 * differs, so a redraw neither echoes back as an edit nor overwrites a field still being typed.
 * The logic's hideRequested hides the enclosing pop-up.
 */
#include "editor/gui/UslOplFrame.h"

#include "editor/UslOplUnitNew.h"
#include "editor/gui/InputHints.h"
#include "editor/gui/ListKeys.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tramelo {

namespace {

// Returns the same pointer, so creating, naming and storing a control fit in one expression.
template <typename T>
T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The validator is parented to the edit and goes with it; a keystroke whose result cannot be
// completed to a match of the pattern is refused.
QLineEdit *maskedEdit(const char *name, const QString &pattern, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

QLineEdit *dateEdit(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    // Checked as typed: no day 35, no month 13, no 31.02.
    e->setValidator(new TTypedValidator(TTypedValidator::Date, e));
    e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    e->setClearButtonEnabled(true);
    return e;
}

// Holds only the bank-days entry and stays disabled; sync changes only whether it is shown.
QComboBox *dayKindBox(const char *name, QWidget *parent)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItem(TUslOplIntrnl::kBankDays);
    c->setEnabled(false);
    return c;
}

// Items are rebuilt only when the texts differ from the list's, so a redraw with the same list
// keeps the items as they are; the blocker keeps clear, addItem and setCurrentIndex from
// signalling listeners.
void showList(QComboBox *c, const TermsList &list)
{
    const QSignalBlocker block(c);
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
    c->setHidden(!list.visible);
}

// The text is replaced only when it differs, so when the logic holds exactly what was typed the
// cursor stays where the user left it.
void showEdit(QLineEdit *e, const TermsEdit &edit)
{
    if (e->text() != edit.text) {
        const QSignalBlocker block(e);
        e->setText(edit.text);
    }
    e->setEnabled(edit.enabled);
    e->setHidden(!edit.visible);
}

// Compares dates, not texts, against the date last shown: while a date is half typed the logic's
// date is still the shown one, so the partial text is left alone; shown is also updated by
// dateEdited.
void showDate(QLineEdit *e, const TermsDate &date, QDate &shown)
{
    if (date.date != shown) {
        const QSignalBlocker block(e);
        e->setText(date.text());
        shown = date.date;
    }
    e->setEnabled(date.enabled);
    e->setHidden(!date.visible);
}

} // namespace

TUslOplFrame::TUslOplFrame(TUslOplIntrnlNew &logic, QWidget *parent) : QWidget(parent), m_logic(logic)
{
    // Share: "100" or up to two digits, so 0 to 100, empty allowed; days: up to three digits,
    // empty allowed.
    const QString share = QStringLiteral("100|\\d{0,2}");
    const QString days = QStringLiteral("\\d{0,3}");

    Label1 = named(new QLabel(QStringLiteral("Объем поставки"), this), "Label1");
    cxLookupComboBox1 = named(new QComboBox(this), "cxLookupComboBox1");

    GroupBox1 = named(new QGroupBox(QStringLiteral("Предоплата"), this), "GroupBox1");
    Label2 = named(new QLabel(QStringLiteral("Размер, %"), GroupBox1), "Label2");
    cxMaskEditPrep = maskedEdit("cxMaskEditPrep", share, GroupBox1);
    Label3 = named(new QLabel(QStringLiteral("Срок"), GroupBox1), "Label3");
    GroupBox3 = named(new QGroupBox(QStringLiteral("Срок"), GroupBox1), "GroupBox3");
    cxMaskEditPrepDay = maskedEdit("cxMaskEditPrepDay", days, GroupBox3);
    cxComboBox3 = dayKindBox("cxComboBox3", GroupBox3);
    cxDateEditPrep = dateEdit("cxDateEditPrep", GroupBox3);
    Label4 = named(new QLabel(QStringLiteral("Момент"), GroupBox1), "Label4");
    cxLookupComboBox2 = named(new QComboBox(GroupBox1), "cxLookupComboBox2");

    GroupBox2 = named(new QGroupBox(QStringLiteral("Отсрочка"), this), "GroupBox2");
    Label5 = named(new QLabel(QStringLiteral("Размер, %"), GroupBox2), "Label5");
    cxMaskEditDelay = maskedEdit("cxMaskEditDelay", share, GroupBox2);
    Label6 = named(new QLabel(QStringLiteral("Срок"), GroupBox2), "Label6");
    GroupBox4 = named(new QGroupBox(QStringLiteral("Срок"), GroupBox2), "GroupBox4");
    cxMaskEditDelayDay = maskedEdit("cxMaskEditDelayDay", days, GroupBox4);
    cxComboBox5 = dayKindBox("cxComboBox5", GroupBox4);
    cxDateEditDelay = dateEdit("cxDateEditDelay", GroupBox4);
    Label7 = named(new QLabel(QStringLiteral("Момент"), GroupBox2), "Label7");
    cxLookupComboBox3 = named(new QComboBox(GroupBox2), "cxLookupComboBox3");

    cxMemo1 = named(new QPlainTextEdit(this), "cxMemo1");
    cxMemo1->setReadOnly(true);
    Button1 = named(new QPushButton(QStringLiteral("Сохранить"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Отменить"), this), "Button2");

    // Both term boxes get the same row: the days field at its natural width, the day-kind box and
    // the date field sharing the rest.
    for (auto [box, edit, kind, date] : {std::tuple{GroupBox3, cxMaskEditPrepDay, cxComboBox3, cxDateEditPrep},
                                         std::tuple{GroupBox4, cxMaskEditDelayDay, cxComboBox5, cxDateEditDelay}}) {
        auto *row = new QHBoxLayout(box);
        row->addWidget(edit);
        row->addWidget(kind, 1);
        row->addWidget(date, 1);
    }
    // A share, term and moment box as a three-row grid of label and control, the control column
    // taking the extra width.
    const auto group = [](QGroupBox *box, QLabel *l1, QLineEdit *shareEdit, QLabel *l2, QGroupBox *term, QLabel *l3,
                          QComboBox *moment) {
        auto *grid = new QGridLayout(box);
        grid->addWidget(l1, 0, 0);
        grid->addWidget(shareEdit, 0, 1);
        grid->addWidget(l2, 1, 0);
        grid->addWidget(term, 1, 1);
        grid->addWidget(l3, 2, 0);
        grid->addWidget(moment, 2, 1);
        grid->setColumnStretch(1, 1);
    };
    group(GroupBox1, Label2, cxMaskEditPrep, Label3, GroupBox3, Label4, cxLookupComboBox2);
    group(GroupBox2, Label5, cxMaskEditDelay, Label6, GroupBox4, Label7, cxLookupComboBox3);

    auto *top = new QVBoxLayout(this);
    auto *volume = new QHBoxLayout;
    volume->addWidget(Label1);
    volume->addWidget(cxLookupComboBox1, 1);
    top->addLayout(volume);
    top->addWidget(GroupBox1);
    top->addWidget(GroupBox2);
    top->addWidget(cxMemo1, 1);
    auto *buttons = new QHBoxLayout;
    hintLine = new THintLine(this);
    hintLine->setKeepsPlace(true);
    buttons->addWidget(hintLine, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    top->addLayout(buttons);
    resize(460, 420);

    // activated comes only from the user, not from sync's setCurrentIndex, so the logic sees only
    // real choices.
    connect(cxLookupComboBox1, &QComboBox::activated, this, [this](int i) { m_logic.chooseVolume(i); });
    // textEdited also comes only from typing; a refused share is overwritten by sync with the
    // logic's value.
    connect(cxMaskEditPrep, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_logic.setPrepShareText(t))
            sync();
    });
    // Only this field is watched: its focus-out calls prepShareExit in eventFilter.
    cxMaskEditPrep->installEventFilter(this);
    connect(cxMaskEditPrepDay, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_logic.setPrepDaysText(t))
            sync();
    });
    connect(cxMaskEditDelayDay, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_logic.setDelayDaysText(t))
            sync();
    });
    connect(cxLookupComboBox2, &QComboBox::activated, this, [this](int i) { m_logic.choosePrepMoment(i); });
    connect(cxLookupComboBox3, &QComboBox::activated, this, [this](int i) { m_logic.chooseDelayMoment(i); });
    // Both date fields go through dateEdited, which ignores text that is not a date yet.
    connect(cxDateEditPrep, &QLineEdit::textEdited, this, [this] { dateEdited(cxDateEditPrep, true); });
    connect(cxDateEditDelay, &QLineEdit::textEdited, this, [this] { dateEdited(cxDateEditDelay, false); });
    // A text left that is no date shows the date the frame holds again.
    connect(cxDateEditPrep, &QLineEdit::editingFinished, this, [this] {
        const QSignalBlocker block(cxDateEditPrep);
        cxDateEditPrep->setText(m_logic.prepDate().text());
    });
    connect(cxDateEditDelay, &QLineEdit::editingFinished, this, [this] {
        const QSignalBlocker block(cxDateEditDelay);
        cxDateEditDelay->setText(m_logic.delayDate().text());
    });
    // "Сохранить" goes through save for its signals and fault focus; "Отменить" goes straight to
    // the logic.
    connect(Button1, &QPushButton::clicked, this, &TUslOplFrame::save);
    connect(Button2, &QPushButton::clicked, this, [this] { m_logic.Button2Click(); });

    // Keys the fields refuse are not lost without a word.
    sayRefusedKeys(cxMaskEditPrep, hintLine, QStringLiteral("Размер — целое число процентов от 0 до 100"));
    sayRefusedKeys(cxMaskEditDelay, hintLine, QStringLiteral("Размер — целое число процентов от 0 до 100"));
    for (QLineEdit *days : {cxMaskEditPrepDay, cxMaskEditDelayDay})
        sayRefusedKeys(days, hintLine, QStringLiteral("Срок — число дней, не больше трех цифр"));
    for (QLineEdit *date : {cxDateEditPrep, cxDateEditDelay})
        sayRefusedKeys(date, hintLine, QStringLiteral("Дата вводится цифрами: дд.мм.гггг"));
    // All five lists get the same list-key handling and sizing.
    for (QComboBox *c : {cxLookupComboBox1, cxComboBox3, cxLookupComboBox2, cxComboBox5, cxLookupComboBox3}) {
        keepListKeysInTheList(c);
        fitListToEntries(c);
    }

    // Connected before the first sync, so the frame starts from the logic's state and follows
    // every later change.
    connect(&m_logic, &TUslOplIntrnl::changed, this, &TUslOplFrame::sync);
    connect(&m_logic, &TUslOplIntrnl::hideRequested, this, &TUslOplFrame::hidePopup);
    sync();
}

// The event is passed on, so the field still handles its own focus-out.
bool TUslOplFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxMaskEditPrep && event->type() == QEvent::FocusOut)
        m_logic.prepShareExit();
    return QWidget::eventFilter(watched, event);
}

// Empty text counts as a clear and is passed on; a half-typed text such as "12.0" parses to an
// invalid date and returns here.
void TUslOplFrame::dateEdited(QLineEdit *edit, bool prepayment)
{
    // A text that is not a date yet (still being typed) leaves the date alone.
    const QString text = edit->text().trimmed();
    const QDate d = TermsParseDate(text);
    if (!text.isEmpty() && !d.isValid())
        return;
    if (prepayment) {
        // The shown date is set before the logic call, so a sync triggered by the call finds the
        // same date and keeps the typed text.
        m_shownPrepDate = d;
        m_logic.setPrepDate(d);
    } else {
        m_shownDelayDate = d;
        m_logic.setDelayDate(d);
    }
}

// Rereads every piece of state on each call; labels follow the enabled state of the controls
// beside them.
void TUslOplFrame::sync()
{
    showList(cxLookupComboBox1, m_logic.volumeList());
    showEdit(cxMaskEditPrep, m_logic.prepShare());
    showEdit(cxMaskEditPrepDay, m_logic.prepDays());
    cxComboBox3->setHidden(!m_logic.prepDayKind().visible);
    showList(cxLookupComboBox2, m_logic.prepMoments());
    showDate(cxDateEditPrep, m_logic.prepDate(), m_shownPrepDate);

    showEdit(cxMaskEditDelay, m_logic.delayShare());
    Label5->setEnabled(m_logic.delayShare().enabled);
    showEdit(cxMaskEditDelayDay, m_logic.delayDays());
    cxComboBox5->setHidden(!m_logic.delayDayKind().visible);
    showList(cxLookupComboBox3, m_logic.delayMoments());
    Label7->setEnabled(m_logic.delayMoments().enabled);
    showDate(cxDateEditDelay, m_logic.delayDate(), m_shownDelayDate);

    Label3->setHidden(!m_logic.dayLabelsVisible());
    Label6->setHidden(!m_logic.dayLabelsVisible());
    // The memo is rewritten only when its text differs, keeping its scroll position otherwise.
    if (cxMemo1->toPlainText() != m_logic.memoText())
        cxMemo1->setPlainText(m_logic.memoText());
}

// saving is emitted first and saved afterwards with the result; when Button1Click throws,
// saved(false) is still emitted before the exception goes on, so a listener waiting for saved
// always gets it.
void TUslOplFrame::save()
{
    emit saving();
    bool done = false;
    try {
        // A non-empty result from the logic's check means the terms were taken.
        done = !m_logic.Button1Click().isEmpty();
    } catch (...) {
        emit saved(false);
        throw;
    }
    emit saved(done);
    // On a refusal nothing typed is reset; only the keyboard moves.
    if (!done)
        focusFault();
}

// The logic's faultControl is looked up among the frame's own controls.
void TUslOplFrame::focusFault()
{
    focusControl(this, m_logic.faultControl);
}

// The parent is the pop-up window holding the frame; an unparented frame hides itself.
void TUslOplFrame::hidePopup()
{
    if (QWidget *popup = parentWidget())
        popup->hide();
    else
        hide();
}

} // namespace tramelo
