/*
 * Builds the widgets of the filed-bids view and of its archive variant around a TUniViewPage,
 * which holds the state and does the loading. The constructor has the page read its column
 * template, then builds the header selectors, the bid tree with a filter row over it, a hidden
 * details side panel and the paging status bar. Selectors and filter cells copy their texts into
 * the page's fields. GetFirstPage and cxScrollBar1Change call the page and then showPage copies
 * the page's status values back into the widgets. Column widths are recomputed from the template
 * weights whenever the tree's viewport resizes, and the filter row follows them. TUniArchView adds
 * an archived-session chooser and searches only once a session is chosen.
 */
#include "views/gui/UniView.h"

#include "app/MainWindowState.h"
#include "platform/gui/LookupCombo.h"
#include "remote/data_Unit.h"
#include "platform/gui/FullTextToolTips.h"
#include "views/gui/depositForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tramelo {

namespace {

// Grey given to the band header as its palette's Mid colour in styleBandHeader.
const QColor kBandFrame(128, 128, 128);
// Height of the band row, the least it has.
constexpr int kBandHeight = 40;
// Room a caption leaves to its band's frame and margins.
constexpr int kCaptionPadding = 16;

// Cells of the bid tree: centred text that wraps within its column, at most
// ten lines high; a lot with sub-lots carries the row image in the tree's
// column.
class BidCellDelegate : public QStyledItemDelegate {
public:
    // The row image is the style's standard folder icon. The delegate is parented to the tree, so
    // it lives as long as the tree.
    explicit BidCellDelegate(QTreeView *tree)
        : QStyledItemDelegate(tree), m_tree(tree), m_lotImage(tree->style()->standardIcon(QStyle::SP_DirIcon))
    {
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
        option->features |= QStyleOptionViewItem::WrapText;
        option->textElideMode = Qt::ElideRight;
        // The image goes only in the column at the tree's position (the one drawn with the
        // branch), and only for a row whose column-0 cell has children, that is, a lot with
        // sub-lots.
        if (index.column() == m_tree->header()->logicalIndex(m_tree->treePosition())
            && index.model()->hasChildren(index.siblingAtColumn(0))) {
            option->icon = m_lotImage;
            option->decorationSize = m_tree->iconSize();
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Eight pixels are kept for the cell's margins. When the column is narrower than that, the
        // base height from the style stays.
        const int width = m_tree->header()->sectionSize(index.column()) - 8;
        if (width > 0) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // A very tall box lets the text wrap freely, so only the column width bounds it. The
            // row is at least one line high, plus 4 pixels.
            const QRect r = option.fontMetrics.boundingRect(QRect(0, 0, width, 100000),
                                                            Qt::AlignCenter | Qt::TextWordWrap, text);
            s.setHeight(qMax(option.fontMetrics.height(), r.height()) + 4);
        }
        // The cap is ten line spacings plus 4: with a line spacing of 16, a cell is at most 164
        // pixels high, and text beyond that does not fit.
        const int cap = option.fontMetrics.lineSpacing() * 10 + 4;
        s.setHeight(qMin(s.height(), cap));
        return s;
    }

private:
    QTreeView *m_tree;
    QIcon m_lotImage;
};

// Widths of columns in proportion to their weights filling the available
// width, none under its own minimum (then they may overflow it): the columns
// that would fall under theirs get it and the rest share what is left.
QList<int> fitWidths(const QList<double> &weights, int available, const QList<int> &minimums)
{
    // Starts every column at its minimum. Each pass of the loop pins the columns whose
    // proportional share would fall below their minimum, then recomputes the shares of the rest.
    const int n = int(weights.size());
    QList<int> out = minimums;
    QList<bool> pinned(n, false);
    // Pins are only ever added, so the loop ends after at most n+1 passes. A pass that pins
    // nothing fills out and leaves again false.
    for (bool again = true; again;) {
        again = false;
        double total = 0;
        // What the unpinned columns share: the available width less the minimums of the pinned
        // ones. It may go negative when the pinned minimums exceed the width.
        int free = available;
        for (int i = 0; i < n; ++i) {
            if (pinned[i])
                free -= minimums[i];
            else
                total += weights[i];
        }
        // Nothing unpinned has weight left (all pinned, or all weights zero): every column keeps
        // its minimum, and the sum may exceed the available width.
        if (total <= 0)
            return out;
        for (int i = 0; i < n; ++i) {
            // Example: weights 100, 100, 300, width 500, minimums 150, 50, 50. First pass: column
            // 0's share of 100 is under 150, so it is pinned. Second pass: free 350, total 400,
            // shares 87 and 262, and the last takes the leftover 1, giving 150, 87, 263.
            if (!pinned[i] && weights[i] * free / total < minimums[i]) {
                pinned[i] = true;
                again = true;
            }
        }
        if (again)
            continue;
        // The last free column takes what rounding leaves.
        int used = 0, last = -1;
        for (int i = 0; i < n; ++i) {
            if (pinned[i])
                continue;
            out[i] = int(weights[i] * free / total);
            used += out[i];
            last = i;
        }
        if (last >= 0)
            out[last] += free - used;
    }
    return out;
}

// The narrowest a column may be with its caption readable: its longest word
// on a line of its own.
int captionMinimum(const QFontMetrics &fm, const QString &caption)
{
    // Splits at runs of whitespace. An empty caption gives 0, which leaves the caller's floor in
    // force.
    int widest = 0;
    for (const QString &word : caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return widest;
}

// Band captions: bold, centred, framed in grey.
void styleBandHeader(QHeaderView *h)
{
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    // Qt::TextWordWrap is a text flag, not an alignment flag, so the combined value is converted
    // with fromInt to go into the header's alignment.
    h->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    QPalette p = h->palette();
    // The grey goes into the Mid role, which the style reads for the header's frame lines.
    p.setColor(QPalette::Mid, kBandFrame);
    h->setPalette(p);
}

QGroupBox *group(QWidget *parent, const QString &caption, QWidget *content)
{
    // One captioned box around a single widget with narrow margins. The layout reparents the
    // content to the box.
    auto *g = new QGroupBox(caption, parent);
    auto *l = new QHBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    l->addWidget(content);
    return g;
}

QLabel *statusLabel(QWidget *parent, const char *name, const QString &text)
{
    // A framed, centred label at least 50 pixels wide. It is named so that it can be found by
    // object name.
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(50);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Lines of a details list: label and value wrap within their columns, the
// row as high as the longer of the two.
class WrappedLineDelegate : public QStyledItemDelegate {
public:
    explicit WrappedLineDelegate(QTreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::WrapText;
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        int height = 0;
        // Measures every cell of the row (label and value in the details lists) at its own section
        // width less the padding. The row takes the tallest.
        for (int c = 0; c < index.model()->columnCount(index.parent()); ++c) {
            const int width = m_tree->header()->sectionSize(c) - kCaptionPadding;
            height = std::max(height, wrappedHeight(option.font, index.siblingAtColumn(c).data().toString(), width));
        }
        // Never lower than the style's own hint.
        s.setHeight(std::max(s.height(), height + 4));
        return s;
    }

private:
    // As the view draws a wrapped cell: at blanks, and inside a word too
    // long for a line.
    static int wrappedHeight(const QFont &font, QString text, int width)
    {
        // A newline becomes a line separator, which QTextLayout breaks at when laying out the
        // text.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font);
        QTextOption wrap;
        // Wrapping anywhere as a fallback matches how the view breaks a word longer than the line.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is at least one pixel, so a section narrower than the padding still lays
            // out, as many very narrow lines.
            line.setLineWidth(std::max(1, width));
            height += line.height();
        }
        layout.endLayout();
        // Rounded up, so a fractional total height is never cut short.
        return int(std::ceil(height));
    }

    QTreeView *m_tree;
};

QTreeWidget *detailsList(QWidget *parent, const char *name)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setColumnCount(2);
    t->setHeaderHidden(true);
    t->setRootIsDecorated(false);
    t->setWordWrap(true);
    t->setUniformRowHeights(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setItemDelegate(new WrappedLineDelegate(t));
    // No horizontal scrolling: values wrap inside the stretched second column.
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // The label column starts at 120 pixels. fitLabelColumn resizes it once lines are filled.
    t->header()->resizeSection(0, 120);
    t->header()->setStretchLastSection(true);
    // Rows measure their wrapped text again at every new width.
    QObject::connect(t->header(), &QHeaderView::sectionResized, t, [t] {
        // The relayout is deferred to the next event loop pass, so the size hints read the widths
        // as they finally settle after the resize.
        QTimer::singleShot(0, t, [t] { t->doItemsLayout(); });
    });
    showFullTextOnHover(t);
    return t;
}

// The label column as wide as its longest label, up to half the list, and
// narrower where a value has a word too long for the rest; a longer label
// wraps.
void fitLabelColumn(QTreeWidget *list)
{
    // Measures the longest label and the longest single word of any value (split at spaces only).
    const QFontMetrics fm(list->font());
    int widestLabel = 0, widestWord = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        widestLabel = std::max(widestLabel, fm.horizontalAdvance(item->text(0)));
        for (const QString &word : item->text(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, fm.horizontalAdvance(word));
    }
    const int width = list->viewport()->width();
    // Example: a viewport of 400, a widest value word of 250 and a widest label of 150 give a
    // limit of max(80, min(200, 134)) = 134. The label column is clamp(166, 80, 134) = 134. The
    // limit is never below 80, so the clamp bounds stay ordered.
    const int most = std::max(80, std::min(width / 2, width - widestWord - kCaptionPadding));
    list->header()->resizeSection(0, std::clamp(widestLabel + kCaptionPadding, 80, most));
}

void fillDetails(QTreeWidget *list, const QList<DetailLine> &lines)
{
    // Replaces all lines. Each value is also its own tooltip, so a cut-off value can still be
    // read.
    list->clear();
    for (const DetailLine &line : lines) {
        auto *item = new QTreeWidgetItem(list, {line.label, line.value});
        item->setToolTip(1, line.value);
    }
    // Refitted after filling, because the width depends on the texts just added.
    fitLabelColumn(list);
}

// Resets a flag however the scope is left.
struct FlagGuard {
    bool &flag;
    // On leaving the scope the flag is set to false, whatever it held before the guard.
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

// The three unnamed int parameters are ignored. The plain view gets a plain TUniViewPage.
TUniView::TUniView(Tdata_Mod &dataModule, const TMainWindowState &host, int, int, int idClientGridNumber,
                   QWidget *parent)
    : TUniView(dataModule, host, std::make_unique<TUniViewPage>(dataModule, idClientGridNumber), parent)
{
}

TUniView::TUniView(Tdata_Mod &dataModule, const TMainWindowState &host, std::unique_ptr<TUniViewPage> page,
                   QWidget *parent)
    : QWidget(parent), data_Mod(dataModule), m_host(host), m_page(std::move(page))
{
    setObjectName(QStringLiteral("UniView"));
    // The template must be read before build: buildFilterRow and applyColumnVisibility take their
    // columns from the page's model.
    m_page->buildColumns();
    build();
    // The hint timer runs once at creation.
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(1000);
    // The hint label exists only once showOkrbHint has created it, so the lookup may find nothing.
    connect(m_hintTimer, &QTimer::timeout, this, [this] {
        if (auto *hint = findChild<QLabel *>(QStringLiteral("okrbHint")))
            hint->hide();
    });
    // Started at once, so showOkrbHint, which refuses while the timer runs, shows no hint in the
    // first second.
    m_hintTimer->start();
}

TUniView::~TUniView()
{
    // The tree must let go of the model before the page that owns it goes.
    if (cxDBTreeList1)
        cxDBTreeList1->setModel(nullptr);
}

void TUniView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // Header selectors and buttons.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header_Panel"));
    auto *h = new QHBoxLayout(m_header);
    h->setContentsMargins(2, 2, 2, 2);
    cbxNaprav = new QComboBox;
    cbxNaprav->setObjectName(QStringLiteral("cbxNaprav"));
    cbxNaprav->addItems({viewnames::kPurchase, viewnames::kSale});
    // An index of -1 leaves the selector empty, so readyToSearch fails until the user picks both
    // direction and view.
    cbxNaprav->setCurrentIndex(-1);
    cbxNaprav->setMinimumWidth(110);
    cbxView = new QComboBox;
    cbxView->setObjectName(QStringLiteral("cbxView"));
    cbxView->addItems({viewnames::kAllBids, viewnames::kMyBids, viewnames::kMyRejectedBids});
    cbxView->setCurrentIndex(-1);
    cbxView->setMinimumWidth(260);
    cbxPageSize = new QComboBox;
    cbxPageSize->setObjectName(QStringLiteral("cbxPageSize"));
    cbxPageSize->addItems({QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")});
    // Index 1 is "40", which matches the page's default pageSizeText and its starting range text
    // "1-40".
    cbxPageSize->setCurrentIndex(1);
    // currentTextChanged fires for changes made from code as well, so the page's fields always
    // hold what the selectors show.
    connect(cbxNaprav, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_page->direction = t; });
    connect(cbxView, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_page->viewName = t; });
    connect(cbxPageSize, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_page->pageSizeText = t; });
    // A changed selector shows its rows at once.
    for (QComboBox *selector : {cbxNaprav, cbxView, cbxPageSize})
        connect(selector, &QComboBox::activated, this, [this] { requestSearch(); });
    h->addWidget(group(m_header, QStringLiteral("Направление"), cbxNaprav));
    h->addWidget(group(m_header, QStringLiteral("Просмотреть"), cbxView));
    h->addWidget(group(m_header, QStringLiteral("Выводить по"), cbxPageSize));
    btnInfo = new QToolButton(m_header);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnInfo->setText(QStringLiteral("Подробнее о заявке"));
    btnInfo->setCheckable(true);
    btnInfo->setShortcut(QKeySequence(Qt::Key_F3));
    btnInfo->setToolTip(QStringLiteral("Подробнее о заявке (F3)"));
    connect(btnInfo, &QToolButton::clicked, this, [this] { btnInfoClick(); });
    depositBtn = new QToolButton(m_header);
    depositBtn->setObjectName(QStringLiteral("depositBtn"));
    depositBtn->setText(QStringLiteral("Расчет задатка на сессию"));
    depositBtn->setCheckable(true);
    depositBtn->setEnabled(false);
    depositBtn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // The tooltip shows the shortcut in the platform's native notation.
    depositBtn->setToolTip(QStringLiteral("Расчет задатка на сессию (")
                           + depositBtn->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    connect(depositBtn, &QToolButton::clicked, this, [this] { depositBtnClick(); });
    h->addWidget(btnInfo, 0, Qt::AlignBottom);
    h->addWidget(depositBtn, 0, Qt::AlignBottom);
    h->addStretch(1);
    column->addWidget(m_header);

    // The bid tree with the filter row above it, the details at the side.
    cxSplitter1 = new QSplitter(Qt::Horizontal, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    auto *left = new QWidget(cxSplitter1);
    left->setObjectName(QStringLiteral("tree_Panel"));
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);

    cxDBTreeList1 = new QTreeView(left);
    cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
    // The tree shows the page's own model. Hence the destructor detaches it before the page goes.
    cxDBTreeList1->setModel(&m_page->model);
    cxDBTreeList1->setItemDelegate(new BidCellDelegate(cxDBTreeList1));
    cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxDBTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxDBTreeList1->setUniformRowHeights(false);
    cxDBTreeList1->setWordWrap(true);
    // The columns fill the width; when it is too narrow for them all, the
    // scroll bar reaches the right-most ones.
    cxDBTreeList1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cxDBTreeList1->setIconSize(QSize(12, 12));
    // Resize events of the viewport reach eventFilter, which refits the columns.
    cxDBTreeList1->viewport()->installEventFilter(this);
    showFullTextOnHover(cxDBTreeList1);
    // The band row starts at 40 pixels. fitColumns raises it when captions wrap to more lines.
    cxDBTreeList1->header()->setFixedHeight(kBandHeight);
    // No last-section stretch: fitColumns sets every visible width itself.
    cxDBTreeList1->header()->setStretchLastSection(false);
    cxDBTreeList1->header()->setSectionsMovable(false);
    styleBandHeader(cxDBTreeList1->header());
    // A collapse made by the user is recorded in the model. When the collapsed row is the focused
    // one, focusChanged runs again, which closes an open details panel.
    connect(cxDBTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (!m_loading)
            m_page->model.setCollapsed(i, true, true);
        if (i.isValid() && focusedRow().isValid() && focusedRow().siblingAtColumn(0) == i.siblingAtColumn(0))
            focusChanged(focusedRow());
    });
    // Expansions during expandLoadedRows are ignored, so the expandAll after each load does not
    // overwrite the collapse states kept in the model. The third argument is true only for a
    // top-level row while iFirstExpand is 1.
    connect(cxDBTreeList1, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (m_loading)
            return;
        m_page->model.setCollapsed(i, false, !i.parent().isValid() && m_page->iFirstExpand == 1);
    });
    // Every focus move updates the dataset's current record and, while the details button is down,
    // the details.
    connect(cxDBTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { focusChanged(current); });
    connect(cxDBTreeList1->header(), &QHeaderView::sectionResized, this, [this] {
        // The filter cells follow the tree's new section widths at once.
        realignPanels();
        // Rows re-measure their wrapped text once the widths have settled.
        if (!m_relayoutPending) {
            // Many section resizes in one pass (fitColumns resizes every column) lead to a single
            // deferred relayout.
            m_relayoutPending = true;
            QTimer::singleShot(0, this, [this] {
                m_relayoutPending = false;
                cxDBTreeList1->doItemsLayout();
            });
        }
    });

    buildFilterRow();
    // The filter row scrolls with the columns under it.
    cxTreeList1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(cxDBTreeList1->horizontalScrollBar(), &QScrollBar::valueChanged, cxTreeList1->horizontalScrollBar(),
            &QScrollBar::setValue);
    auto *filterStrip = new QWidget(left);
    filterStrip->setObjectName(QStringLiteral("filter_Panel"));
    auto *fh = new QHBoxLayout(filterStrip);
    // A left margin equal to the tree's frame lines the filter cells up with the tree's columns
    // inside that frame.
    fh->setContentsMargins(cxDBTreeList1->frameWidth(), 0, 0, 0);
    fh->setSpacing(0);
    fh->addWidget(cxTreeList1, 1);
    // The clear button sits at the right end. realignPanels narrows the last filter column by its
    // width, so the row ends level with the tree.
    fh->addWidget(btnFilter);
    lv->addWidget(filterStrip);
    lv->addWidget(cxDBTreeList1, 1);

    // Side panel: a vertical splitter with the participant block above the bid block.
    side_Panel = new QWidget(cxSplitter1);
    side_Panel->setObjectName(QStringLiteral("side_Panel"));
    auto *sv = new QVBoxLayout(side_Panel);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *detailsSplitter = new QSplitter(Qt::Vertical, side_Panel);
    participant_Block = new QWidget(detailsSplitter);
    auto *pv = new QVBoxLayout(participant_Block);
    pv->setContentsMargins(0, 0, 0, 0);
    auto *pCaption = new QLabel(QStringLiteral(" Информация об участнике"), participant_Block);
    pCaption->setObjectName(QStringLiteral("participant_Caption"));
    pCaption->setAlignment(Qt::AlignCenter);
    pCaption->setStyleSheet(QStringLiteral("font-weight: bold; border: 1px solid rgb(128,128,128);"));
    cxTreeList2 = detailsList(participant_Block, "cxTreeList2");
    pv->addWidget(pCaption);
    pv->addWidget(cxTreeList2, 1);
    auto *bidBlock = new QWidget(detailsSplitter);
    auto *bv = new QVBoxLayout(bidBlock);
    bv->setContentsMargins(0, 0, 0, 0);
    auto *bCaption = new QLabel(QStringLiteral(" Информация о заявке"), bidBlock);
    bCaption->setObjectName(QStringLiteral("bid_Caption"));
    bCaption->setAlignment(Qt::AlignCenter);
    bCaption->setStyleSheet(QStringLiteral("font-weight: bold; border: 1px solid rgb(128,128,128);"));
    cxTreeList3 = detailsList(bidBlock, "cxTreeList3");
    // Both details viewports are filtered for resizes, which refit their label columns. The bid
    // list is also filtered for mouse presses, which may show the classifier hint.
    cxTreeList3->viewport()->installEventFilter(this);
    cxTreeList2->viewport()->installEventFilter(this);
    bv->addWidget(bCaption);
    bv->addWidget(cxTreeList3, 1);
    sv->addWidget(detailsSplitter);
    side_Panel->setMinimumWidth(200);
    // Hidden until showDetails first opens it.
    side_Panel->hide();
    cxSplitter1->addWidget(left);
    cxSplitter1->addWidget(side_Panel);
    // Extra width goes to the tree, and the side panel keeps its size.
    cxSplitter1->setStretchFactor(0, 1);
    cxSplitter1->setStretchFactor(1, 0);
    column->addWidget(cxSplitter1, 1);

    // Status bar: paging, page, range and total.
    auto *status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    auto *st = new QHBoxLayout(status);
    st->setContentsMargins(2, 0, 2, 0);
    cxScrollBar1 = new QScrollBar(Qt::Horizontal, status);
    cxScrollBar1->setObjectName(QStringLiteral("cxScrollBar1"));
    cxScrollBar1->setFixedWidth(200);
    // A range of 1 to 2 with a page step of 1: each click moves one page. showPage replaces the
    // range after a count.
    cxScrollBar1->setRange(1, 2);
    cxScrollBar1->setPageStep(1);
    cxScrollBar1->setValue(1);
    connect(cxScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // m_paging is set while showPage writes the bar, so positions set from code load no page.
        if (!m_paging)
            cxScrollBar1Change(v);
    });
    lblCurList = statusLabel(status, "lblCurList", QStringLiteral("1"));
    pnlViewAct = statusLabel(status, "pnlViewAct", QStringLiteral("1-40"));
    pnlAllLot = statusLabel(status, "pnlAllLot", QStringLiteral("0"));
    st->addWidget(cxScrollBar1);
    st->addWidget(new QLabel(QStringLiteral("Раздел "), status));
    st->addWidget(lblCurList);
    st->addWidget(new QLabel(QStringLiteral("Заявки:"), status));
    st->addWidget(pnlViewAct);
    st->addWidget(new QLabel(QStringLiteral("Всего заявок"), status));
    st->addWidget(pnlAllLot);
    st->addStretch(1);
    column->addWidget(status);

    // Runs once the tree, the filter row and its button all exist, and fits the first widths.
    applyColumnVisibility();
}

void TUniView::buildFilterRow()
{
    const QList<ViewColumn> &columns = m_page->model.columns();
    // One row with a cell for every template column, hidden ones included, so filter column c
    // matches model column c.
    cxTreeList1 = new QTableWidget(1, int(columns.size()), this);
    QTableWidget *f = cxTreeList1;
    f->setObjectName(QStringLiteral("cxTreeList1"));
    f->horizontalHeader()->hide();
    f->verticalHeader()->hide();
    f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f->setFrameShape(QFrame::NoFrame);
    f->horizontalHeader()->setMinimumSectionSize(0);
    for (int c = 0; c < columns.size(); ++c) {
        QWidget *cell = nullptr;
        // An iEditType of 1 gives a plain edit. Any other value gives an editable drop-down.
        if (columns[c].rec.iEditType == 1) {
            auto *edit = new QLineEdit(f);
            edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // Any keystroke rebuilds the whole filterTexts list.
            connect(edit, &QLineEdit::textChanged, this, [this] { syncFilterTexts(); });
            cell = edit;
        } else {
            // A typed-in drop-down: it offers nothing of its own.
            auto *box = new QComboBox(f);
            box->setEditable(true);
            // Typed text is not added to the drop-down's list.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->lineEdit()->setAlignment(Qt::AlignCenter);
            connect(box, &QComboBox::currentTextChanged, this, [this] { syncFilterTexts(); });
            cell = box;
        }
        cell->setObjectName(QStringLiteral("filter_") + columns[c].name);
        f->setCellWidget(0, c, cell);
    }
    // The row height is that of a default line edit. The table is fixed to it, so only the one row
    // shows.
    const int rowHeight = QLineEdit().sizeHint().height();
    f->setRowHeight(0, rowHeight);
    f->setFixedHeight(rowHeight);

    btnFilter = new QToolButton(this);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setText(QStringLiteral("X"));
    btnFilter->setToolTip(QStringLiteral("Очистить фильтр"));
    // A square button as high as the filter row.
    btnFilter->setFixedSize(rowHeight, rowHeight);
    connect(btnFilter, &QToolButton::clicked, this, [this] { btnFilterClick(); });
}

void TUniView::setFilterText(int column, const QString &text)
{
    // Cells are told apart by widget type. A column without a cell widget is left alone.
    QWidget *cell = cxTreeList1->cellWidget(0, column);
    if (auto *edit = qobject_cast<QLineEdit *>(cell))
        edit->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(cell))
        box->setEditText(text);
}

QString TUniView::filterText(int column) const
{
    QWidget *cell = cxTreeList1->cellWidget(0, column);
    if (auto *edit = qobject_cast<QLineEdit *>(cell))
        return edit->text();
    if (auto *box = qobject_cast<QComboBox *>(cell))
        return box->currentText();
    // A column without a cell widget reads as empty.
    return {};
}

void TUniView::syncFilterTexts()
{
    // One entry per filter column, hidden ones included, in template order.
    QStringList texts;
    for (int c = 0; c < cxTreeList1->columnCount(); ++c)
        texts.append(filterText(c));
    m_page->filterTexts = texts;
}

void TUniView::btnFilterClick()
{
    // Each cleared cell already resyncs through its change signal. The final call makes sure the
    // list is rebuilt even when nothing changed.
    for (int c = 0; c < cxTreeList1->columnCount(); ++c)
        setFilterText(c, QString());
    syncFilterTexts();
    // The rows the filter chose go with it.
    requestSearch();
}

bool TUniView::readyToSearch() const
{
    // Both selectors must hold a value. The archive view adds the need for a chosen session.
    return !cbxNaprav->currentText().isEmpty() && !cbxView->currentText().isEmpty();
}

void TUniView::requestSearch()
{
    // Only emits the signal. The loading is left to whoever is connected to it.
    if (readyToSearch())
        emit searchRequested();
}

void TUniView::applyColumnVisibility()
{
    const int n = m_page->model.columnCount();
    for (int c = 0; c < n; ++c) {
        const bool visible = m_page->model.columnVisible(c);
        // The same columns are hidden in the tree and in the filter row, which realignPanels
        // checks before copying widths.
        cxDBTreeList1->setColumnHidden(c, !visible);
        cxTreeList1->setColumnHidden(c, !visible);
    }
    fitColumns();
}

void TUniView::fitColumns()
{
    // fitColumns can run from resize events before build has made both views.
    if (!cxDBTreeList1 || !cxTreeList1)
        return;
    // Columns share the tree's width in proportion to their template widths;
    // the tree's own column first gets room for the branch, the row image
    // and a sub-lot's indent.
    const QList<ViewColumn> &columns = m_page->model.columns();
    const QList<int> visible = m_page->model.visibleColumns();
    if (visible.isEmpty())
        return;
    QList<double> weights;
    for (const int c : visible) {
        // Template widths are text. A non-numeric or non-positive width weighs as 100.
        bool ok = false;
        const double w = columns[c].width.toDouble(&ok);
        weights.append(ok && w > 0 ? w : 100.0);
    }
    QHeaderView *header = cxDBTreeList1->header();
    // The position of the tree column among the visible ones, or -1 when that column is hidden.
    const int treeColumn = int(visible.indexOf(header->logicalIndex(cxDBTreeList1->treePosition())));
    // Two indentations are taken from the shared width and added back to the tree column. Example:
    // an indentation of 20 on an 800-pixel viewport shares 760 pixels, and the tree column gets
    // its share plus 40.
    const int treeRoom = treeColumn >= 0 ? 2 * cxDBTreeList1->indentation() : 0;
    // No column narrower than its caption's longest word: a caption wraps
    // at its blanks, never inside a word.
    const int floor = std::max(header->minimumSectionSize(), 3 * fontMetrics().averageCharWidth());
    const QFontMetrics captionMetrics(header->font());
    QList<int> minimums;
    for (const int c : visible)
        minimums.append(std::max(floor, captionMinimum(captionMetrics, columns[c].caption) + kCaptionPadding));
    const QList<int> widths = fitWidths(weights, cxDBTreeList1->viewport()->width() - treeRoom, minimums);
    for (int i = 0; i < visible.size(); ++i)
        header->resizeSection(visible[i], widths[i] + (i == treeColumn ? treeRoom : 0));
    // The band row is as high as its longest wrapped caption (at least 40).
    int headerHeight = kBandHeight;
    for (int i = 0; i < visible.size(); ++i) {
        // Each caption is wrapped at its column's width less the padding, to measure the height it
        // needs.
        const QRect needed = captionMetrics.boundingRect(QRect(0, 0, std::max(1, widths[i] - kCaptionPadding), 100000),
                                                         Qt::AlignCenter | Qt::TextWordWrap, columns[visible[i]].caption);
        headerHeight = std::max(headerHeight, needed.height() + kCaptionPadding);
    }
    header->setFixedHeight(headerHeight);
    // The filter row follows the new widths.
    realignPanels();
}

void TUniView::realignPanels()
{
    if (!cxTreeList1 || !cxDBTreeList1)
        return;
    const QList<int> visible = m_page->model.visibleColumns();
    // Counts the filter columns shown. The tree's sections can resize while applyColumnVisibility
    // is still hiding columns one by one, and then the counts differ.
    int filterVisible = 0;
    for (int c = 0; c < cxTreeList1->columnCount(); ++c)
        filterVisible += cxTreeList1->isColumnHidden(c) ? 0 : 1;
    // Skipped while the two disagree. fitColumns, which ends applyColumnVisibility, calls this
    // again once they match.
    if (filterVisible != visible.size())
        return;
    for (int i = 0; i < visible.size(); ++i) {
        int w = cxDBTreeList1->header()->sectionSize(visible[i]);
        // The last visible filter column gives up the button's width, so the button sits over the
        // tree's last column.
        if (i == visible.size() - 1)
            w -= btnFilter->width();
        cxTreeList1->setColumnWidth(visible[i], qMax(w, 0));
    }
}

void TUniView::restoreTreeLayout()
{
    // Recomputes the geometry and row layout of the tree, the filter row and the bid details list,
    // then refits the columns.
    for (QAbstractItemView *tree : {static_cast<QAbstractItemView *>(cxDBTreeList1),
                                    static_cast<QAbstractItemView *>(cxTreeList1),
                                    static_cast<QAbstractItemView *>(cxTreeList3)}) {
        tree->updateGeometry();
        tree->doItemsLayout();
    }
    fitColumns();
}

void TUniView::expandLoadedRows()
{
    // While the guard holds, the expanded handler leaves the model's collapse states alone.
    FlagGuard loading(m_loading);
    cxDBTreeList1->expandAll();
}

void TUniView::showPage()
{
    {
        // While the guard holds, writing the bar loads no page through cxScrollBar1Change.
        FlagGuard paging(m_paging);
        const PageScrollBar &bar = m_page->scrollBar;
        cxScrollBar1->setRange(bar.minimum, bar.maximum);
        cxScrollBar1->setValue(bar.position);
        cxScrollBar1->setEnabled(bar.enabled);
    }
    lblCurList->setText(m_page->currentPageText);
    pnlViewAct->setText(m_page->rangeText);
    pnlViewAct->show();
    pnlAllLot->setText(m_page->totalText);
    expandLoadedRows();
    // A load can change which columns show (analogue, rejection reason), so visibility and widths
    // are applied again.
    applyColumnVisibility();
    cxDBTreeList1->viewport()->update();
    cxTreeList1->viewport()->update();
}

void TUniView::GetFirstPage(int id_session, int id_trader)
{
    // The page builds its view parameters from filterTexts, so the cells are read first.
    syncFilterTexts();
    btnInfo->setChecked(false);
    m_page->currentPageText = QStringLiteral("1");
    // The destructor runs showPage however the page call ends, a thrown exception included, so the
    // widgets show whatever state the page reached.
    struct Refresh {
        TUniView *v;
        ~Refresh() { v->showPage(); }
    } refresh{this};
    m_page->GetFirstPage(id_session, id_trader);
}

void TUniView::cxScrollBar1Change(int position)
{
    // Same order as GetFirstPage: filters read first, status shown at the end in any case.
    syncFilterTexts();
    struct Refresh {
        TUniView *v;
        ~Refresh() { v->showPage(); }
    } refresh{this};
    m_page->scrollTo(position);
}

void TUniView::setReasonRejectColumn()
{
    // The page decides the column's visibility. The widgets then follow it.
    m_page->setReasonRejectColumn();
    applyColumnVisibility();
}

bool TUniView::hasRows() const
{
    return m_page->model.rowCount() > 0;
}

QModelIndex TUniView::focusedRow() const
{
    // Always column 0 of the focused row, so model lookups and comparisons do not depend on the
    // column clicked.
    const QModelIndex i = cxDBTreeList1->currentIndex();
    return i.isValid() ? i.siblingAtColumn(0) : QModelIndex();
}

void TUniView::focusRow(const QModelIndex &row)
{
    if (row.isValid())
        cxDBTreeList1->setCurrentIndex(row.siblingAtColumn(0));
}

void TUniView::CloseVg()
{
    // Hides the panel and resets both the page's flag and the button.
    side_Panel->hide();
    m_page->iBtnInfoPressed = 0;
    btnInfo->setChecked(false);
}

void TUniView::GetLotIdGoods(QString &sIdGood, QString &sAddGood) const
{
    m_page->GetLotIdGoods(focusedRow(), sIdGood, sAddGood);
}

bool TUniView::DelDBLot(int id_trader)
{
    return m_page->DelDBLot(focusedRow(), id_trader);
}

int TUniView::GetFocusBeforeDel() const
{
    return m_page->GetFocusBeforeDel(focusedRow());
}

QString TUniView::focusedLotText() const
{
    QModelIndex lot = focusedRow();
    if (!lot.isValid())
        return {};
    // A sub-lot's text describes its lot: climbs to the top-level row.
    while (lot.parent().isValid())
        lot = lot.parent();
    const TUniViewModel &m = m_page->model;
    const QString number = m.value(lot, u"NUM_LOT").toString().trimmed();
    const QString good = m.value(lot, u"NAME_GOOD").toString().trimmed();
    QString text = QStringLiteral("Лот");
    if (!number.isEmpty())
        text += QStringLiteral(" № ") + number;
    if (!good.isEmpty())
        text += QStringLiteral(": ") + good;
    // Positions count the lot itself too: a lot with 3 sub-lots reads "(позиций в лоте: 4)". A lot
    // without sub-lots shows no count.
    if (const int positions = m.rowCount(lot); positions > 0)
        text += QStringLiteral(" (позиций в лоте: %1)").arg(positions + 1);
    return text;
}

void TUniView::SetFocusAfterDel(int iIdGood)
{
    // An invalid index from the page leaves the focus where it is.
    focusRow(m_page->SetFocusAfterDel(iIdGood));
}

void TUniView::repaintTree()
{
    cxDBTreeList1->viewport()->update();
}

void TUniView::resetDepositBtn()
{
    // setChecked does not emit clicked, so depositBtnClick does not run here.
    if (depositBtn->isChecked())
        depositBtn->setChecked(false);
}

void TUniView::btnInfoClick()
{
    const QModelIndex row = focusedRow();
    // clicked comes after the toggle, so this is the button's new state.
    const bool pressed = btnInfo->isChecked();
    if (!pressed) {
        // Pressed again while open: the panel closes.
        CloseVg();
        return;
    }
    // With no focused row, or a collapsed one, the button pops back up and no panel opens.
    if (!row.isValid() || m_page->model.isCollapsed(row)) {
        btnInfo->setChecked(false);
        return;
    }
    showDetails();
}

void TUniView::showDetails()
{
    const QModelIndex row = focusedRow();
    // The dataset's current record is moved to the row first, so the details reads take that row.
    m_page->setCurrent(row);
    const std::optional<ViewDetails> details = m_page->loadDetails(row);
    // Details that could not be loaded close the panel without a message.
    if (!details) {
        CloseVg();
        return;
    }
    fillDetails(cxTreeList3, details->bid);
    // The participant block is shown and filled only when the page asks for it.
    participant_Block->setVisible(details->showParticipant);
    if (details->showParticipant)
        fillDetails(cxTreeList2, details->participant);
    if (!side_Panel->isVisible()) {
        side_Panel->show();
        const int total = cxSplitter1->width();
        // Only on first opening: the panel gets 300 pixels and the tree the rest, at least 100. A
        // 1000-pixel splitter gives 700 and 300. Later calls keep the sizes the user set.
        cxSplitter1->setSizes({qMax(total - 300, 100), 300});
    }
    m_page->iBtnInfoPressed = 1;
    btnInfo->setChecked(true);
}

void TUniView::focusChanged(const QModelIndex &current)
{
    // The dataset follows the focus always. The details are refreshed only while the button is
    // down.
    const QModelIndex row = current.siblingAtColumn(0);
    if (row.isValid())
        m_page->setCurrent(row);
    if (!btnInfo->isChecked())
        return;
    // Moving to no row or to a collapsed row closes the open panel.
    if (!row.isValid() || m_page->model.isCollapsed(row)) {
        CloseVg();
        return;
    }
    showDetails();
}

bool TUniView::eventFilter(QObject *watched, QEvent *event)
{
    // Whatever changes the tree's width (the window, the details panel, the
    // splitter, its own vertical scroll bar), the columns fill it again.
    if (cxDBTreeList1 && watched == cxDBTreeList1->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    for (QTreeWidget *details : {cxTreeList2, cxTreeList3}) {
        if (details && watched == details->viewport() && event->type() == QEvent::Resize)
            fitLabelColumn(details);
    }
    // A press on a line of the bid details offers that line's label to the hint.
    if (cxTreeList3 && watched == cxTreeList3->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (const QTreeWidgetItem *item = cxTreeList3->itemAt(me->position().toPoint()))
            showOkrbHint(me->globalPosition().toPoint(), item->text(0));
    }
    // The event is never consumed here: the watched widgets still handle it.
    return QWidget::eventFilter(watched, event);
}

void TUniView::showOkrbHint(const QPoint &globalPos, const QString &label)
{
    // Only labels containing "ОКРБ" show the hint. While the timer runs (the first second after
    // creation, or a second after the last hint) nothing is shown.
    if (!label.contains(QStringLiteral("ОКРБ")) || m_hintTimer->isActive())
        return;
    auto *hint = findChild<QLabel *>(QStringLiteral("okrbHint"));
    if (!hint) {
        // Made once as a tooltip-style child label and found again by its object name.
        hint = new QLabel(this, Qt::ToolTip);
        hint->setObjectName(QStringLiteral("okrbHint"));
        hint->setWordWrap(true);
        hint->setMaximumWidth(300);
        hint->setFrameShape(QFrame::Box);
    }
    // The text is the page's gsNameOkrb, as it was when the press came.
    hint->setText(m_page->gsNameOkrb);
    hint->adjustSize();
    hint->move(globalPos + QPoint(0, 20));
    hint->show();
    // Restarted here, so the hint hides after a second.
    m_hintTimer->start();
}

void TUniView::hideDepositWindow()
{
    if (depositForm)
        depositForm->hide();
}

void TUniView::depositBtnClick()
{
    // The form is made on first use, hidden and parented to this view.
    if (!depositForm) {
        // A window of its own, created hidden on first use.
        depositForm = new TdepositForm(data_Mod, this);
        depositForm->hide();
        connect(depositForm, &TdepositForm::closedByUser, this, [this] { emit depositWindowClosed(); });
        connect(depositForm, &TdepositForm::focusedRecordChanged, this, [this] { repaintTree(); });
    }
    // The context takes the host's trader, firm and session. The session type is read from
    // sessions_CDS only when it is active and has records, and is null otherwise.
    DepositContext ctx;
    ctx.idTrader = m_host.id_trader;
    ctx.idFirm = m_host.id_firm;
    ctx.idSession = m_host.id_session;
    ClientDataSet &sessions = data_Mod.sessions_CDS;
    if (sessions.active() && sessions.recordCount() > 0) {
        const auto type = sessions.findField(u"id_session_type");
        ctx.sessionType = type ? type->value() : QVariant();
    }
    // The form returns the state the button takes.
    const DepositButtonState state = depositForm->depositBtnClick(ctx, depositBtn->isChecked(), iDepositBtnVFirst);
    depositBtn->setChecked(state.buttonDown);
    // The button's visibility changes only when the form returns a value for it.
    if (state.buttonVisible)
        depositBtn->setVisible(*state.buttonVisible);
}

// ------------------------------------------------------------------ archive

TUniArchView::TUniArchView(Tdata_Mod &dataModule, const TMainWindowState &host, int, int, int idClientGridNumber,
                           QWidget *parent)
    : TUniView(dataModule, host, std::make_unique<TUniArchViewPage>(dataModule, idClientGridNumber), parent)
{
    setObjectName(QStringLiteral("UniArchView"));
    // The archive selector offers only the first two views: there is no rejected-bids view.
    cbxView->clear();
    cbxView->addItems({viewnames::kAllBids, viewnames::kMyBids});
    cbxView->setCurrentIndex(-1);
    depositBtn->hide();

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("arch_session_Panel"));
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(2, 2, 2, 2);
    name_session_LookCombo = new TLookupCombo;
    name_session_LookCombo->setObjectName(QStringLiteral("name_session_LookCombo"));
    name_session_LookCombo->setMinimumWidth(320);
    name_session_LookCombo->setDropDownWidth(600);
    // The drop-down lists the rows of arch_sess_DSr, keyed by ID_SESSION, with name, date and
    // number columns.
    name_session_LookCombo->setSource(&data_Mod.arch_sess_DSr, QStringLiteral("ID_SESSION"),
                                      {{QStringLiteral("NAME_SESSION"), QStringLiteral("Наименование"), 400, false},
                                       {QStringLiteral("TIME_BEGIN"), QStringLiteral("Дата проведения"), 110, true},
                                       {QStringLiteral("ID_SESSION"), QStringLiteral("Номер"), 40, false}});
    connect(name_session_LookCombo, &TLookupCombo::initPopup, this,
            [this] { name_session_LookComboPropertiesInitPopup(); });
    connect(name_session_LookCombo, &TLookupCombo::closeUp, this,
            [this] { name_session_LookComboPropertiesCloseUp(); });
    h->addWidget(group(top, QStringLiteral("Выбор  сессии  из  архива"), name_session_LookCombo));
    // Each value label has navy text and is at least 80 pixels wide.
    const auto value = [top](const char *name) {
        auto *l = new QLabel(top);
        l->setObjectName(QString::fromLatin1(name));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        l->setPalette(p);
        l->setMinimumWidth(80);
        return l;
    };
    number_ses_Label = value("number_ses_Label");
    time_session_Label = value("time_session_Label");
    stage_session_Label = value("stage_session_Label");
    cur_date_Label = value("cur_date_Label");
    auto *numberGroup = group(top, QStringLiteral("Номер сессии:"), number_ses_Label);
    auto *timeGroup = group(top, QStringLiteral("Дата проведения сессии: "), time_session_Label);
    auto *stageBox = new QWidget(top);
    auto *sl = new QHBoxLayout(stageBox);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(stage_session_Label);
    sl->addWidget(cur_date_Label);
    auto *stageGroup = group(top, QStringLiteral("Стадия сессии:"), stageBox);
    // The stage box is never shown here. The number and time labels stay hidden until a session is
    // chosen.
    stageGroup->hide();
    number_ses_Label->hide();
    time_session_Label->hide();
    h->addWidget(numberGroup);
    h->addWidget(timeGroup);
    h->addWidget(stageGroup);
    h->addStretch(1);
    // The base build gave this widget a QVBoxLayout, so the chooser panel goes in at its top.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, top);
}

TUniArchViewPage &TUniArchView::archPage()
{
    // The constructor always passes a TUniArchViewPage, so the downcast holds.
    return static_cast<TUniArchViewPage &>(page());
}

void TUniArchView::name_session_LookComboPropertiesInitPopup()
{
    // The archived sessions are read each time before the drop-down opens.
    data_Mod.GetArchSessionsData(QStringLiteral("OILYES"));
}

void TUniArchView::name_session_LookComboPropertiesCloseUp()
{
    // The page reads the chosen session's number and time, which the labels then show.
    archPage().chooseSession();
    number_ses_Label->setText(archPage().numberText);
    time_session_Label->setText(archPage().timeText);
    number_ses_Label->show();
    time_session_Label->show();
    // Another archived session: its rows replace the shown ones.
    const QVariant chosen = name_session_LookCombo->editValue();
    // Only another session searches again. Closing the list on the shown session reloads nothing.
    if (chosen != m_shownSession) {
        m_shownSession = chosen;
        requestSearch();
    }
}

bool TUniArchView::readyToSearch() const
{
    // A session counts as chosen once its number label holds text.
    return TUniView::readyToSearch() && !number_ses_Label->text().isEmpty();
}

void TUniArchView::GetFirstPage(int id_session, int id_trader)
{
    // Without a session the page is called directly: no filter sync and no showPage, so the
    // widgets stay as they were.
    if (archPage().numberText.isEmpty()) {
        // The page logic warns; nothing is loaded or redrawn.
        archPage().GetFirstPage(id_session, id_trader);
        return;
    }
    TUniView::GetFirstPage(id_session, id_trader);
}

void TUniArchView::GetLotIdGoods(QString &sIdGood, QString &sAddGood, QString &sIsAnalog) const
{
    // The archive page's four-argument form also returns the row's archive marker.
    static_cast<const TUniArchViewPage &>(page()).GetLotIdGoods(focusedRow(), sIdGood, sAddGood, sIsAnalog);
}

} // namespace tramelo
