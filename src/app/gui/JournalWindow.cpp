/*
 * Two widgets over the send journal. TJournalWindow lists entries through TJournalModel, filtered
 * by session, date range and outcome, with a proxy that highlights unresolved entries. A
 * double-click or Enter on a row opens a modal TJournalEntryDialog, which shows that entry's
 * summary as HTML above a table of field values per position. Each filter change builds a
 * JournalFilter from the widgets. The same filter drives the list and the CSV export, so the
 * export holds exactly what the list selects. Showing the window re-applies the filter.
 */
#include "app/gui/JournalWindow.h"

#include "app/gui/FileDialogs.h"
#include "platform/MessageBox.h"
#include "store/JournalModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tramelo {

using store::JournalOutcome;
using store::TJournalModel;

// Used by both the list and the entry dialog, so an unresolved entry carries the same mark in
// each.
const QString TJournalWindow::kUnresolvedMark = QStringLiteral("⚠ ");

namespace {

// The date edits' lowest date stands for "no limit".
const QDate kNoDate(2000, 1, 1);

// Entries whose lot may or may not be filed stand out: dark red, bold, and a
// mark in the outcome for those who do not see the colour.
class UnresolvedHighlight : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The unresolved flag is read from the same index's UnresolvedRole, and only for the four
    // roles overridden here. Every other role passes straight through. An unresolved row is dark
    // red and bold, carries an explanatory tooltip, and has its outcome text replaced.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const bool unresolved = (role == Qt::ForegroundRole || role == Qt::FontRole || role == Qt::DisplayRole
                                 || role == Qt::ToolTipRole)
            && QIdentityProxyModel::data(index, TJournalModel::UnresolvedRole).toBool();
        if (!unresolved)
            return QIdentityProxyModel::data(index, role);
        switch (role) {
        case Qt::ForegroundRole: return QColor(0xA0, 0x00, 0x00);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::ToolTipRole:
            return QStringLiteral("Ответ биржи не получен: заявка могла быть подана. Программа проверит это по "
                                  "списку поданных заявок, когда связь восстановится.");
        default: {
            const QVariant v = QIdentityProxyModel::data(index, role);
            // Only DisplayRole reaches here. Other columns keep their text, while the outcome
            // column always shows the mark plus the Unknown text, whatever outcome is stored
            // (Pending, for instance).
            if (index.column() != TJournalModel::OutcomeColumn)
                return v;
            // A pending entry of a program that has ended is just as unknown.
            return TJournalWindow::kUnresolvedMark + store::OutcomeText(JournalOutcome::Unknown);
        }
        }
    }
};

// Escaping comes first and the newline replacement second. In the other order, the inserted "<br>"
// tags would themselves be escaped and appear as text.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

// ---------------------------------------------------------------- entry

TJournalEntryDialog::TJournalEntryDialog(const store::JournalEntry &e, const TemplateCaption &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("JournalEntryDialog"));
    setWindowTitle(QStringLiteral("Запись журнала отправки"));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);

    m_summary = new QTextBrowser(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    QStringList lines;
    const auto line = [&lines](const QString &label, const QString &value) {
        lines.append(QStringLiteral("<b>%1:</b> %2").arg(label.toHtmlEscaped(), escaped(value)));
    };
    line(QStringLiteral("Время"), e.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    line(QStringLiteral("Сессия"), QString::number(e.session));
    line(QStringLiteral("Тип заявки"), QString::number(e.bidType));
    line(QStringLiteral("Направление"), e.direction);
    // An unresolved entry shows Unknown whatever its stored outcome. A resolved one keeps its
    // outcome and notes that it was settled from the list of filed bids.
    QString outcome = store::OutcomeText(e.unresolved() ? JournalOutcome::Unknown : e.outcome);
    if (e.unresolved())
        outcome = TJournalWindow::kUnresolvedMark + outcome + QStringLiteral(" (заявка могла быть подана)");
    else if (e.resolved)
        outcome += QStringLiteral(" (выяснено по списку поданных заявок)");
    line(QStringLiteral("Исход"), outcome);
    line(QStringLiteral("№ лота"), e.numLot.isEmpty() ? QStringLiteral("—") : e.numLot);
    if (!e.sentNumLot.isEmpty())
        line(QStringLiteral("Изменялся лот"), e.sentNumLot);
    line(QStringLiteral("Ответ"), e.message.isEmpty() ? QStringLiteral("—") : e.message);
    QStringList terms;
    // Terms are trimmed and blank ones dropped, then joined with "; ". The whole line is omitted
    // when no term remains.
    for (const QString &t : e.uslPostArr) {
        if (!t.trimmed().isEmpty())
            terms.append(t.trimmed());
    }
    if (!terms.isEmpty())
        line(QStringLiteral("Условия оплаты (как отправлены)"), terms.join(QStringLiteral("; ")));
    m_summary->setHtml(lines.join(QStringLiteral("<br>")));
    m_summary->setMaximumHeight(190);
    layout->addWidget(m_summary);

    // A row per field with a value in some position, a column per position.
    const QList<store::NamedPosition> positions = e.positions();
    m_fields = new QTableWidget(this);
    m_fields->setObjectName(QStringLiteral("fields"));
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers{QStringLiteral("Поле")};
    // The first position is headed "Лот", the rest by their number. For example, three positions
    // give the columns Поле, Лот, Позиция 2, Позиция 3.
    for (int p = 0; p < positions.size(); ++p)
        headers.append(p == 0 ? QStringLiteral("Лот") : QStringLiteral("Позиция %1").arg(p + 1));
    m_fields->setColumnCount(int(headers.size()));
    m_fields->setHorizontalHeaderLabels(headers);
    for (const store::JournalField &f : e.fields) {
        // Values are looked up by the field name in lower case.
        const QString key = f.name.toLower();
        bool any = false;
        for (const store::NamedPosition &pos : positions)
            any = any || !pos.value(key).trimmed().isEmpty();
        // A field with no non-blank value in any position gets no row. With no positions at all,
        // the table has only its "Поле" column.
        if (!any)
            continue;
        // The caption falls back in order: the template caption for this bid type and field, then
        // the field's own caption, then its raw name. A whitespace-only caption counts as missing.
        // The tooltip always keeps the raw name.
        QString text = caption ? caption(e.bidType, f.name) : QString();
        if (text.trimmed().isEmpty())
            text = f.caption;
        if (text.trimmed().isEmpty())
            text = f.name;
        const int r = m_fields->rowCount();
        m_fields->insertRow(r);
        auto *captionItem = new QTableWidgetItem(text.simplified());
        captionItem->setToolTip(f.name);
        m_fields->setItem(r, 0, captionItem);
        for (int p = 0; p < positions.size(); ++p)
            m_fields->setItem(r, p + 1, new QTableWidgetItem(positions[p].value(key)));
    }
    m_fields->verticalHeader()->hide();
    m_fields->resizeColumnsToContents();
    m_fields->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_fields, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// ---------------------------------------------------------------- window

TJournalWindow::TJournalWindow(std::shared_ptr<store::SendJournal> journal, QWidget *parent)
    : QWidget(parent, Qt::Window), m_journal(std::move(journal))
{
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(QStringLiteral("Журнал отправки"));
    resize(980, 560);
    auto *layout = new QVBoxLayout(this);

    auto *filters = new QHBoxLayout;
    // The label's buddy lets its "&" mnemonic move focus to the field. Each label and field pair
    // is added to the filter row.
    const auto caption = [this, filters](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        filters->addWidget(l);
        filters->addWidget(buddy);
    };
    m_session = new QLineEdit(this);
    m_session->setObjectName(QStringLiteral("session"));
    // Only whole numbers from 1 to 999999999 can be typed. Empty text means every session (see
    // filter()).
    m_session->setValidator(new QIntValidator(1, 999999999, m_session));
    m_session->setPlaceholderText(QStringLiteral("все"));
    m_session->setClearButtonEnabled(true);
    m_session->setMaximumWidth(110);
    caption(QStringLiteral("&Сессия:"), m_session);
    // At the minimum date, the edit shows "любая", and filter() treats that date as no limit. Both
    // edits start there.
    const auto dateEdit = [this](const char *name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        d->setMinimumDate(kNoDate);
        d->setSpecialValueText(QStringLiteral("любая"));
        d->setDate(kNoDate);
        return d;
    };
    m_from = dateEdit("from");
    m_to = dateEdit("to");
    caption(QStringLiteral("&Дата с:"), m_from);
    caption(QStringLiteral("п&о:"), m_to);
    m_outcome = new QComboBox(this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->addItem(QStringLiteral("все"));
    // Unknown and pending go together: a pending entry of a program that
    // ended is unknown too.
    m_outcome->addItem(QStringLiteral("исход неизвестен"),
                       QVariant::fromValue(QList<int>{int(JournalOutcome::Unknown), int(JournalOutcome::Pending)}));
    for (const JournalOutcome o : {JournalOutcome::Accepted, JournalOutcome::Refused, JournalOutcome::NotSent,
                                   JournalOutcome::NotFiled})
        m_outcome->addItem(store::OutcomeText(o), QVariant::fromValue(QList<int>{int(o)}));
    caption(QStringLiteral("&Исход:"), m_outcome);
    filters->addStretch(1);
    m_export = new QPushButton(QStringLiteral("&Экспорт в CSV..."), this);
    m_export->setObjectName(QStringLiteral("exportCsv"));
    filters->addWidget(m_export);
    layout->addLayout(filters);

    // The view shows the identity proxy. Its rows map one to one onto the model's rows, so the
    // view's row numbers can go straight to the model's entryAt.
    m_model = new TJournalModel(m_journal, this);
    auto *highlight = new UnresolvedHighlight(this);
    highlight->setSourceModel(m_model);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("journalList"));
    m_view->setModel(highlight);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights: the view never measures rows it does not show.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Fixed widths cover the first five columns; the last column stretches.
    const int widths[] = {150, 70, 85, 90, 150};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_view->setColumnWidth(c, widths[c]);
    // The window filters the view's key presses so that Enter can open the current entry (see
    // eventFilter).
    m_view->installEventFilter(this);
    layout->addWidget(m_view, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    layout->addWidget(m_count);

    connect(m_session, &QLineEdit::textChanged, this, &TJournalWindow::applyFilter);
    connect(m_from, &QDateEdit::dateChanged, this, &TJournalWindow::applyFilter);
    connect(m_to, &QDateEdit::dateChanged, this, &TJournalWindow::applyFilter);
    connect(m_outcome, &QComboBox::currentIndexChanged, this, &TJournalWindow::applyFilter);
    connect(m_export, &QPushButton::clicked, this, &TJournalWindow::exportCsvClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { openEntry(i.row()); });
    // Fills the list and the count before the window is first shown.
    applyFilter();
}

TJournalWindow::~TJournalWindow() = default;

// A limit is set only where a widget gives one. Session text that does not parse as a number, or a
// date left at the minimum, adds no limit. For example, empty session text with "from" at
// 01.01.2000 leaves both open.
store::JournalFilter TJournalWindow::filter() const
{
    store::JournalFilter f;
    bool ok = false;
    const int session = m_session->text().trimmed().toInt(&ok);
    if (ok)
        f.session = session;
    if (m_from->date() > kNoDate)
        f.from = m_from->date();
    if (m_to->date() > kNoDate)
        f.to = m_to->date();
    for (const int o : m_outcome->currentData().value<QList<int>>())
        f.outcomes.append(JournalOutcome(o));
    return f;
}

void TJournalWindow::applyFilter()
{
    // The count shows the rows left after filtering. The first row becomes current, so Enter can
    // open an entry straight away.
    m_model->setFilter(filter());
    m_count->setText(QStringLiteral("Записей: %1").arg(m_model->rowCount()));
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_view->model()->index(0, 0));
}

void TJournalWindow::refresh()
{
    applyFilter();
}

void TJournalWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sends and settled outcomes since the window was last shown.
    refresh();
}

// Returns false when the row has no entry. Otherwise the dialog runs modally and is destroyed on
// return.
bool TJournalWindow::openEntry(int row)
{
    const std::optional<store::JournalEntry> e = m_model->entryAt(row);
    if (!e)
        return false;
    TJournalEntryDialog dialog(*e, templateCaption, this);
    dialog.exec();
    return true;
}

bool TJournalWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return or Enter with a valid current row is handled. Returning true keeps the key from
    // the view; every other event passes on.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_view->currentIndex().isValid()) {
            openEntry(m_view->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TJournalWindow::exportCsvClick()
{
    // Cancelling yields an empty path, and then nothing is written.
    const QString path = askFileName(this, FileDialogMode::Save, QStringLiteral("Экспорт журнала отправки"),
                                     QDir::homePath() + QStringLiteral("/журнал-отправки.csv"),
                                     QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    if (!path.isEmpty())
        exportCsv(path);
}

bool TJournalWindow::exportCsv(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed export
    // therefore leaves any existing file unchanged.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Uses the same filter as the list, so the file holds the rows on screen.
        store::WriteJournalCsv(*m_journal, filter(), file);
        if (file.commit())
            return true;
    }
    // Reached when either opening or committing fails. The message shows the path with the
    // platform's separators and the file's error text.
    showMessageBox({QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                    QStringLiteral("Экспорт журнала отправки"), MsgIcon::Error, MsgButtons::Ok});
    return false;
}

} // namespace tramelo
