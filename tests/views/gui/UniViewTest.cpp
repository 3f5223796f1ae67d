// The filed-bids view's widgets, offscreen, against the exchange: columns
// that fill the bid tree whatever its width, paging through the status bar's
// scroll bar, the details panel and the look of lots and captions.
#include "app/MainWindowState.h"
#include "support/MessageBoxRecorder.h"
#include "support/Wait.h"
#include "support/WholeText.h"
#include "views/ViewsSupport.h"
#include "views/gui/UniView.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;
using namespace tramelo::viewnames;

namespace {

// A view of its own on a window of the given size, its selectors set.
class ViewWindow {
public:
    ViewWindow(ExchangeProcess &exchange, int session, const QString &direction, const QString &view,
               QSize size = {1200, 600})
        : dm(viewDataModule(exchange)), v(*dm, host, 0, 0, 0)
    {
        chooseSession(*dm, session);
        host.id_session = session;
        v.resize(size);
        v.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
        v.cbxNaprav->setCurrentText(direction);
        v.cbxView->setCurrentText(view);
    }

    MessageBoxRecorder boxes;
    TMainWindowState host;
    std::unique_ptr<Tdata_Mod> dm;
    TUniView v;
};

// The visible columns fill the tree's viewport exactly, the last one ends at
// its right edge, and the filter row lies over them.
testing::AssertionResult columnsFill(TUniView &v)
{
    if (!captionsShownWhole(v.cxDBTreeList1->header()))
        return captionsShownWhole(v.cxDBTreeList1->header());
    const QHeaderView *h = v.cxDBTreeList1->header();
    const QList<int> visible = v.page().model.visibleColumns();
    if (visible.isEmpty())
        return testing::AssertionFailure() << "no visible column";
    int sum = 0;
    for (const int c : visible)
        sum += h->sectionSize(c);
    const int width = v.cxDBTreeList1->viewport()->width();
    const int lastEnd = h->sectionViewportPosition(visible.last()) + h->sectionSize(visible.last());
    // Columns too wide together for the view keep their captions whole and
    // scroll sideways.
    const bool scrolls = sum > width && v.cxDBTreeList1->horizontalScrollBar()->isVisible();
    if (!scrolls && (sum != width || lastEnd != width))
        return testing::AssertionFailure() << "columns " << sum << " wide ending at " << lastEnd << ", viewport "
                                           << width;
    for (int i = 0; i + 1 < visible.size(); ++i) {
        if (v.cxTreeList1->columnWidth(visible[i]) != h->sectionSize(visible[i]))
            return testing::AssertionFailure() << "filter column " << visible[i] << " off its band";
    }
    return testing::AssertionSuccess();
}

} // namespace

class UniViewWidgets : public ViewTemplateTest {};
INSTANTIATE_VIEW_TEMPLATES(UniViewWidgets);

TEST_P(UniViewWidgets, ColumnsFillTheTreeWheneverItsWidthChanges)
{
    ViewWindow w(exchange(), 513, kSale, kMyBids);
    TUniView &v = w.v;
    v.GetFirstPage(513, 77);
    ASSERT_GT(v.page().model.rowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000)) << columnsFill(v).message();

    // The details panel narrows the tree; closing it widens it again.
    v.focusRow(v.page().model.index(0, 0));
    QTest::mouseClick(v.btnInfo, Qt::LeftButton);
    ASSERT_TRUE(v.side_Panel->isVisible());
    EXPECT_LT(v.cxDBTreeList1->viewport()->width(), 1000);
    EXPECT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000)) << columnsFill(v).message();
    QTest::mouseClick(v.btnInfo, Qt::LeftButton);
    ASSERT_FALSE(v.side_Panel->isVisible());
    EXPECT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000)) << columnsFill(v).message();

    // So do the window's size and the splitter.
    v.resize(900, 600);
    EXPECT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000)) << columnsFill(v).message();
    QTest::mouseClick(v.btnInfo, Qt::LeftButton);
    v.cxSplitter1->setSizes({500, 400});
    EXPECT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000)) << columnsFill(v).message();

    // Too narrow for every column: the scroll bar reaches the right-most one.
    v.cxSplitter1->setSizes({200, 700});
    const QList<int> visible = v.page().model.visibleColumns();
    const QModelIndex last = v.page().model.index(0, visible.last());
    EXPECT_TRUE(waitUntil([&] { return v.cxDBTreeList1->horizontalScrollBar()->isVisible(); }, 5000));
    v.cxDBTreeList1->horizontalScrollBar()->setValue(v.cxDBTreeList1->horizontalScrollBar()->maximum());
    const QRect cell = v.cxDBTreeList1->visualRect(last);
    EXPECT_LE(cell.right(), v.cxDBTreeList1->viewport()->width()) << "the last column lies off the view";
    EXPECT_GT(cell.width(), 0);
}

// Every band caption reads whole, in both views and before any search, even
// in a window of the least size; the view's selectors change what it shows
// at once.
TEST_P(UniViewWidgets, CaptionsReadWholeBeforeTheFirstSearch)
{
    ViewWindow w(exchange(), 513, QString(), QString(), {1016, 420});
    TUniView &v = w.v;
    EXPECT_EQ(v.page().model.rowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return bool(captionsShownWhole(v.cxDBTreeList1->header())); }, 5000))
        << captionsShownWhole(v.cxDBTreeList1->header()).message();
    // The archive view as narrow as the tree beside an open details panel.
    TMainWindowState host;
    TUniArchView arch(*w.dm, host, 0, 0, 0);
    arch.resize(1016 - 300, 420);
    arch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&arch));
    EXPECT_TRUE(waitUntil([&] { return bool(captionsShownWhole(arch.cxDBTreeList1->header())); }, 5000))
        << captionsShownWhole(arch.cxDBTreeList1->header()).message();
}

// The scroll bar pages within the data, shows the page shown and always
// comes back.
TEST_P(UniViewWidgets, PagingStaysWithinTheDataAndComesBack)
{
    {
        // Four bids fill less than a page.
        ViewWindow w(exchange(), 512, kPurchase, kAllBids);
        TUniView &v = w.v;
        v.GetFirstPage(512, 77);
        ASSERT_EQ(v.pnlAllLot->text(), QStringLiteral("4"));
        EXPECT_EQ(v.cxScrollBar1->maximum(), 1);
        v.cxScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        v.cxScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(v.cxScrollBar1->value(), 1);
        EXPECT_EQ(v.lblCurList->text(), QStringLiteral("1"));
        EXPECT_EQ(v.pnlViewAct->text(), QStringLiteral("1-40"));
        EXPECT_EQ(v.page().model.rowCount(), 4);
    }

    ViewWindow w(exchange(), 515, kSale, kAllBids);
    TUniView &v = w.v;
    v.GetFirstPage(515, 77);
    ASSERT_EQ(v.pnlAllLot->text(), QStringLiteral("81"));
    EXPECT_EQ(v.cxScrollBar1->maximum(), 3);
    const struct {
        QAbstractSlider::SliderAction action;
        int page;
        const char *range;
        int lots;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 2, "41-80", 40},
        {QAbstractSlider::SliderSingleStepAdd, 3, "81-120", 1},
        {QAbstractSlider::SliderSingleStepAdd, 3, "81-120", 1},
        {QAbstractSlider::SliderSingleStepSub, 2, "41-80", 40},
        {QAbstractSlider::SliderToMinimum, 1, "1-40", 40},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.page);
        v.cxScrollBar1->triggerAction(s.action);
        EXPECT_EQ(v.cxScrollBar1->value(), s.page);
        EXPECT_EQ(v.lblCurList->text(), QString::number(s.page));
        EXPECT_EQ(v.pnlViewAct->text(), QString::fromLatin1(s.range));
        EXPECT_EQ(v.page().model.rowCount(), s.lots);
    }
    EXPECT_TRUE(w.boxes.texts().isEmpty());
}

// Lots with sub-lots carry the row image in the tree's column; captions of
// the bands and of the details blocks are centred.
TEST_P(UniViewWidgets, RowImagesOfLotsAndCentredCaptions)
{
    ViewWindow w(exchange(), 513, kSale, kAllBids);
    TUniView &v = w.v;
    v.GetFirstPage(513, 77);
    QTreeView *tree = v.cxDBTreeList1;
    ASSERT_TRUE(waitUntil([&] { return bool(columnsFill(v)); }, 5000));
    // Pixels other than the row's background in the strip at the left of
    // the lot number's cell, where an image goes (the number is centred).
    const auto imagePixels = [&](int idGood) {
        const QModelIndex cellIndex = rowOfGood(v.page(), idGood, "NUM_LOT");
        tree->scrollTo(cellIndex);
        QCoreApplication::processEvents();
        const QImage shot = tree->viewport()->grab().toImage();
        const QRect r = tree->visualRect(cellIndex) & shot.rect();
        if (r.isEmpty())
            return -1;
        const QRgb background = shot.pixel(r.topLeft() + QPoint(1, 1));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x < r.left() + tree->iconSize().width() + 4 && x <= r.right(); ++x)
                n += shot.pixel(x, y) != background ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(imagePixels(4003), 0) << "a lot with sub-lots";
    EXPECT_EQ(imagePixels(1013), 0) << "a lot without sub-lots";
    EXPECT_EQ(imagePixels(4004), 0) << "a sub-lot";
    // The lot's number stays readable beside its image.
    const QRect lot = tree->visualRect(rowOfGood(v.page(), 4003, "NUM_LOT"));
    EXPECT_GE(lot.width(), tree->indentation() + tree->fontMetrics().horizontalAdvance(QStringLiteral("000")));

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    EXPECT_EQ(tree->header()->defaultAlignment() & centred, centred);
    for (const char *caption : {"participant_Caption", "bid_Caption"}) {
        const auto *label = v.findChild<QLabel *>(QString::fromLatin1(caption));
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(label->alignment() & centred, centred) << caption;
    }
}
