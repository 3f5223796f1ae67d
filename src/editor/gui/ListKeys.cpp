/*
 * Adds two combo-box helpers and a focus helper. Each combo-box helper is an object attached once
 * as a named child of the box. ListKeyGuard records a closing key seen by the open list during its
 * shortcut check and swallows the matching press when it reaches the box. ListFit recomputes the
 * list's minimum width and per-entry tool-tips whenever rows are inserted, removed or reset.
 * focusControl moves the keyboard to a named control, or to the next usable one after it.
 */
#include "editor/gui/ListKeys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace tramelo {

namespace {

bool closesList(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt+Up and Alt+Down close the list; without Alt they only move within it.
        return e->modifiers() & Qt::AltModifier;
    default:
        return false;
    }
}

class ListKeyGuard : public QObject {
public:
    static constexpr const char *kName = "tramelo_listKeyGuard";
    explicit ListKeyGuard(QComboBox *combo) : QObject(combo), m_combo(combo)
    {
        setObjectName(QLatin1String(kName));
        combo->installEventFilter(this);
        combo->view()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A shortcut check is recorded only from the view. The pending flag is set only while the
        // list is visible and the key closes it; any other key clears the flag.
        if (event->type() == QEvent::ShortcutOverride && watched == m_combo->view()) {
            const auto *k = static_cast<QKeyEvent *>(event);
            m_pending = m_combo->view()->isVisible() && closesList(k);
            // Key, modifiers and timestamp together identify the one press. A later press of the
            // same key has another timestamp and goes through.
            m_key = k->key();
            m_modifiers = k->modifiers();
            m_timestamp = k->timestamp();
        } else if (event->type() == QEvent::KeyPress && m_pending) {
            const auto *k = static_cast<QKeyEvent *>(event);
            // The next press clears the flag whether or not it matches, so a stale record never
            // swallows a later key.
            m_pending = false;
            // The press of the key whose shortcut check closed the list.
            if (watched == m_combo && k->key() == m_key && k->modifiers() == m_modifiers
                && k->timestamp() == m_timestamp)
                return true;
        }
        return false;
    }

private:
    QComboBox *m_combo;
    bool m_pending = false;
    int m_key = 0;
    Qt::KeyboardModifiers m_modifiers;
    quint64 m_timestamp = 0;
};

class ListFit : public QObject {
public:
    static constexpr const char *kName = "tramelo_listFit";
    explicit ListFit(QComboBox *combo) : QObject(combo), m_combo(combo)
    {
        setObjectName(QLatin1String(kName));
        QAbstractItemModel *model = combo->model();
        // Insertions, removals and resets trigger a refit; a change of text in place does not.
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { fit(); });
        fit();
    }

private:
    void fit()
    {
        if (m_fitting)
            return;
        m_fitting = true;
        QAbstractItemView *view = m_combo->view();
        QAbstractItemModel *model = m_combo->model();
        const QFontMetrics fm(view->font());
        int widest = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, m_combo->modelColumn());
            const QString text = i.data().toString();
            widest = std::max(widest, fm.horizontalAdvance(text));
            // The whole text on hover, however narrow the list may be.
            if (i.data(Qt::ToolTipRole).toString() != text)
                model->setData(i, text, Qt::ToolTipRole);
        }
        // The minimum width is the widest text, plus frame and focus margins on both sides, plus
        // the scroll bar, plus 8. With widest 180, frame 1, margin 2 and bar 16: 180 + (2 + 6) +
        // 16 + 8 = 212.
        const int frame = 2 * view->frameWidth() + 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int bar = view->verticalScrollBar()->sizeHint().width();
        // Only a minimum is set, so the list still opens at least as wide as its box.
        view->setMinimumWidth(widest + frame + bar + 8);
        m_fitting = false;
    }

    QComboBox *m_combo;
    bool m_fitting = false;
};

} // namespace

void focusControl(QWidget *frame, const QString &name)
{
    if (!frame || name.isEmpty())
        return;
    QWidget *w = frame->findChild<QWidget *>(name);
    if (!w)
        return;
    const auto usable = [frame](QWidget *c) {
        // A usable control accepts Tab focus, is enabled and is visible within the frame.
        return (c->focusPolicy() & Qt::TabFocus) && c->isEnabled() && c->isVisibleTo(frame);
    };
    // A control that cannot take the keyboard (a disabled list): the next
    // one that can, in the frame.
    for (QWidget *c = w; c && frame->isAncestorOf(c); c = c->nextInFocusChain()) {
        if (usable(c)) {
            w = c;
            break;
        }
    }
    // When nothing in the frame qualifies, w is still the named control, which fails this test, so
    // focus stays where it is.
    if (!usable(w))
        return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
}

void keepListKeysInTheList(QComboBox *combo)
{
    // The named direct child marks a box that is already guarded, so repeated calls attach only
    // one filter.
    if (combo && !combo->findChild<QObject *>(QLatin1String(ListKeyGuard::kName), Qt::FindDirectChildrenOnly))
        new ListKeyGuard(combo);
}

void fitListToEntries(QComboBox *combo)
{
    if (combo && !combo->findChild<QObject *>(QLatin1String(ListFit::kName), Qt::FindDirectChildrenOnly))
        new ListFit(combo);
}

} // namespace tramelo
