/*
 * Builds the deposit window around a read-only table with single-row selection over the model of
 * the window's deposit data, between a top and a bottom panel that are created hidden. Column
 * widths grow so that each caption word fits, and the header height follows the tallest wrapped
 * caption. GetDepositInfoData and depositBtnClick both load through the data object and then call
 * showFigures, which refreshes the model, limits row heights to five lines and focuses the first
 * row. A change of the grid's current row and an accepted close are passed on as signals.
 */
#include "views/gui/depositForm.h"

#include "platform/gui/FullTextToolTips.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace tramelo {

namespace {

// Cap on a row's height, in text lines, applied by showFigures.
constexpr int kMaxCellLines = 5;
// Room a caption leaves to its section's frame and margins.
constexpr int kCaptionPadding = 16;

} // namespace

TdepositForm::TdepositForm(Tdata_Mod &dataModule, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_data(dataModule)
{
    setObjectName(QStringLiteral("depositForm"));
    setWindowTitle(QStringLiteral("Задаток"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Panels the window has but never shows or fills.
    m_topPanel = new QWidget(this);
    auto *top = new QHBoxLayout(m_topPanel);
    m_minSumDepValue = new QLabel(m_topPanel);
    m_minSumDepValue->setObjectName(QStringLiteral("minSumDepValue"));
    m_minSumDepValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = m_minSumDepValue->font();
    bold.setBold(true);
    m_minSumDepValue->setFont(bold);
    top->addWidget(m_minSumDepValue);
    m_topPanel->hide();
    layout->addWidget(m_topPanel);

    // The model reads the data object's DepositCDS, so a load through m_data appears in the grid
    // only after m_model->refresh().
    m_model = new TDepositModel(m_data.DepositCDS, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSortingEnabled(false);
    m_grid->setWordWrap(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment::fromInt(Qt::TextWordWrap));
    const QList<DepositColumn> &columns = DepositColumns();
    // A column is at least as wide as its caption's longest word, so that a
    // caption wraps at its blanks and is read whole.
    const QFontMetrics captions(header->font());
    // Starts with the frame on both sides, and only visible columns add to it, so the window's
    // first width covers what is shown. Example: frame 1 and visible columns of 300 and 500 give
    // 802, and the window opens 802 by 170.
    int gridWidth = 2 * m_grid->frameWidth();
    for (int c = 0; c < columns.size(); ++c) {
        int width = columns[c].width;
        // Example: a defined width of 50 and caption words measuring 40 and 60 give max(50, 56,
        // 76) = 76. An empty caption keeps the defined width, and a width of 0 or less then leaves
        // Qt's default.
        for (const QString &word : columns[c].caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            width = std::max(width, captions.horizontalAdvance(word) + kCaptionPadding);
        if (width > 0)
            m_grid->setColumnWidth(c, width);
        m_grid->setColumnHidden(c, !columns[c].visible);
        if (columns[c].visible)
            gridWidth += m_grid->columnWidth(c);
    }
    // Header height follows its wrapped captions.
    int headerHeight = captions.height() + 8;
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].visible)
            continue;
        // Wraps the caption in the column's width less the padding, at least 1 pixel, with 1000
        // pixels of height as room, and the header takes the tallest result plus 8.
        const QRect r = captions.boundingRect(QRect(0, 0, std::max(1, m_grid->columnWidth(c) - kCaptionPadding), 1000),
                                              Qt::TextWordWrap | Qt::AlignCenter, columns[c].caption);
        headerHeight = std::max(headerHeight, r.height() + 8);
    }
    header->setFixedHeight(headerHeight);
    showFullTextOnHover(m_grid);
    layout->addWidget(m_grid, 1);

    m_bottomPanel = new QWidget(this);
    auto *bottom = new QHBoxLayout(m_bottomPanel);
    bottom->addStretch(1);
    auto *refresh = new QPushButton(QStringLiteral("Обновить"), m_bottomPanel);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), m_bottomPanel);
    bottom->addWidget(refresh);
    bottom->addWidget(close);
    m_bottomPanel->hide();
    layout->addWidget(m_bottomPanel);

    // Also fires when showFigures moves the focus to the first row, so the view repaints after
    // each load.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit focusedRecordChanged(); });

    // 745 by 170, wider when the columns need it.
    resize(std::max(745, gridWidth), 170);
    // With no primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TdepositForm::GetDepositInfoData(int id_trader, int id_firm, int id_session, const QString &vsIdnaprav)
{
    // If the read throws, the model is still refreshed, so the grid matches whatever the data now
    // holds, and the exception goes on to the caller; showFigures runs only after a successful
    // read.
    try {
        m_data.GetDepositInfoData(id_trader, id_firm, id_session, vsIdnaprav);
    } catch (...) {
        m_model->refresh();
        throw;
    }
    showFigures();
}

void TdepositForm::showFigures()
{
    m_model->refresh();
    // Rows grow with their text, up to five lines.
    const int line = m_grid->fontMetrics().lineSpacing();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        m_grid->resizeRowToContents(r);
        // Example: a line spacing of 16 caps rows at 5 × 16 + 8 = 88 pixels, and shorter rows keep
        // their content height.
        m_grid->setRowHeight(r, std::min(m_grid->rowHeight(r), kMaxCellLines * line + 8));
    }
    // visibleColumns().value(0) yields 0 when no column is listed.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, TDepositModel::visibleColumns().value(0)));
}

DepositButtonState TdepositForm::depositBtnClick(const DepositContext &ctx, bool buttonDown, int &iDepositBtnVFirst)
{
    // DepositButtonClick decides the load and the button state. The figures are laid out before
    // the window's visibility is set to follow that state.
    const DepositButtonState state = DepositButtonClick(m_data, ctx, buttonDown, iDepositBtnVFirst);
    showFigures();
    setVisible(state.windowVisible);
    return state;
}

void TdepositForm::closeEvent(QCloseEvent *event)
{
    // Hiding the window through setVisible does not pass through here, so closedByUser marks only
    // a close the base handler accepted.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByUser();
}

} // namespace tramelo
