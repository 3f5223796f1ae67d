// The grid's first band stays at the left while the grid scrolls sideways:
// offscreen, against the local exchange's oil template.
#include "../EditorFixture.h"

#include "GridInStep.h"
#include "editor/gui/LotFileCommands.h"
#include "editor/gui/UUniForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/Wait.h"
#include "support/KeyInput.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

class FrozenBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        CurrentSessionType() = 1;
        // Narrower than the template's bands, and a few rows high.
        form.resize(700, 300);
        form.Create(11, 1);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        band = tree()->frozenView();
        ASSERT_NE(band, nullptr);
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    TUniTree *tree() { return form.cxTreeList1; }
    TBidRowModel &rows() { return form.rows(); }
    int col(const char *name) { return rows().columnOf(QString::fromUtf8(name)); }
    QScrollBar *sideways() { return tree()->horizontalScrollBar(); }
    // Where a row starts in the grid and in the band, in window coordinates.
    int topInGrid(const QModelIndex &row)
    {
        return tree()->viewport()->mapTo(&form, tree()->visualRect(row.siblingAtColumn(col("GRADE"))).topLeft()).y();
    }
    int topInBand(const QModelIndex &row)
    {
        return band->viewport()->mapTo(&form, band->visualRect(row.siblingAtColumn(0)).topLeft()).y();
    }
    int heightInGrid(const QModelIndex &row) { return tree()->visualRect(row.siblingAtColumn(col("GRADE"))).height(); }
    int heightInBand(const QModelIndex &row) { return band->visualRect(row.siblingAtColumn(0)).height(); }

    // Every row in sight starts at one height and is as high in the band as
    // beside it, and is selected in both or in neither.
    void expectInStep(const char *when) { expectGridInStep(form, when); }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TestTerms terms;
    TUniForm form{host, dm, &terms};
    TUniTree *band = nullptr;
};

} // namespace

TEST_F(FrozenBand, FirstBandStaysAtTheLeft)
{
    const QModelIndex lot = form.AddRow();
    QApplication::processEvents();
    ASSERT_GT(sideways()->maximum(), 0) << "the bands are wider than the grid";

    // The band lies over the grid's first column and its caption.
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->width(), tree()->columnWidth(0));
    EXPECT_EQ(band->geometry().left(), tree()->viewport()->geometry().left());
    EXPECT_EQ(band->header()->height(), tree()->header()->height());
    EXPECT_EQ(band->viewport()->height(), tree()->viewport()->height());
    EXPECT_FALSE(band->isColumnHidden(0));
    for (int c = 1; c < rows().columnCount(); ++c)
        EXPECT_TRUE(band->isColumnHidden(c)) << c;

    sideways()->setValue(sideways()->maximum());
    // Still the first column under the band's left edge.
    const QPoint inBand(tree()->indentation() + 10, band->visualRect(lot).center().y());
    EXPECT_EQ(band->indexAt(inBand), lot.siblingAtColumn(0));
    EXPECT_EQ(band->mapTo(&form, QPoint(0, 0)).x(), tree()->viewport()->mapTo(&form, QPoint(0, 0)).x());

    // Going to a cell that scrolled under the band brings it out beside it;
    // going to the first column leaves the grid where it is.
    tree()->setFocus();
    tree()->setCurrentIndex(lot.siblingAtColumn(col("GRADE")));
    EXPECT_GE(tree()->visualRect(tree()->currentIndex()).left(), band->width());
    const int scrolled = sideways()->value();
    tree()->setCurrentIndex(lot.siblingAtColumn(0));
    EXPECT_EQ(sideways()->value(), scrolled);
    QTest::keyClick(tree(), Qt::Key_Tab);
    EXPECT_EQ(tree()->currentIndex().column(), col("ID_OKRB"));
    EXPECT_GE(tree()->visualRect(tree()->currentIndex()).left(), band->width());
}

TEST_F(FrozenBand, FirstColumnIsEditedInTheBand)
{
    const QModelIndex lot = form.AddRow();
    QApplication::processEvents();
    sideways()->setValue(sideways()->maximum());
    tree()->setFocus();
    ASSERT_EQ(tree()->currentIndex(), lot.siblingAtColumn(0));
    QTest::keyClick(tree(), Qt::Key_F4);
    QComboBox *combo = shownEditor<QComboBox>(band);
    ASSERT_NE(combo, nullptr) << "the list opens in the band, where the cell is seen";
    EXPECT_TRUE(tree()->editing());
    EXPECT_TRUE(band->viewport()->rect().contains(combo->geometry().center()));
    ASSERT_TRUE(waitUntil([combo] { return combo->view()->isVisible(); }));
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !tree()->editing(); }));
    EXPECT_FALSE(rows().value(lot, u"NAME_GOOD").isNull());
    EXPECT_TRUE(tree()->hasFocus()) << "the keys stay with the grid";
}

TEST_F(FrozenBand, RowsKeepOneHeightAndScrollTogether)
{
    const QModelIndex first = form.AddRow();
    for (int i = 0; i < 20; ++i)
        form.AddRow();
    // Cells grow with their text: a memo of several lines, a long maker's
    // name wrapped at its band's width.
    rows().setValue(first, u"ADD_TERMS", QStringLiteral("одна\nдве\nтри\nчетыре"));
    const QModelIndex second = rows().lot(1);
    rows().setValue(second, u"MANUFACTURER",
                    QStringLiteral("Открытое акционерное общество Нафтан, Новополоцк, Республика Беларусь"));
    QApplication::processEvents();
    const QModelIndex plain = rows().lot(2);
    EXPECT_GT(heightInGrid(first), heightInGrid(plain));
    EXPECT_GT(heightInGrid(second), heightInGrid(plain));
    for (const QModelIndex &row : {first, second, plain}) {
        EXPECT_EQ(heightInBand(row), heightInGrid(row)) << row.row();
        EXPECT_EQ(topInBand(row), topInGrid(row)) << row.row();
    }

    // The grid scrolls down, the band with it; the wheel over the band
    // scrolls both.
    QScrollBar *down = tree()->verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    down->setValue(down->maximum());
    EXPECT_EQ(band->verticalScrollBar()->value(), down->value());
    const QModelIndex last = rows().lot(rows().lotCount() - 1);
    EXPECT_EQ(topInBand(last), topInGrid(last));
    band->verticalScrollBar()->setValue(1);
    EXPECT_EQ(down->value(), 1);
    EXPECT_EQ(topInBand(second), topInGrid(second));

    // A click in the band is a click on the row.
    down->setValue(0);
    QTest::mouseClick(band->viewport(), Qt::LeftButton, {}, band->visualRect(second).center());
    EXPECT_EQ(tree()->currentIndex().siblingAtColumn(0), second);
    EXPECT_EQ(rows().focusedRow(), second);
}

TEST_F(FrozenBand, LotsCollapseAndExpandInBoth)
{
    const QModelIndex lot = form.AddRow();
    rows().setValue(lot, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    rows().setValue(lot, u"STAT_CODE_1", QStringLiteral("1101"));
    const QModelIndex sub = form.AddRow();
    Q_UNUSED(sub);
    tree()->setCurrentIndex(lot.siblingAtColumn(0));
    ASSERT_TRUE(rows().AddSubRow(lot).isValid());
    QApplication::processEvents();
    EXPECT_TRUE(tree()->isExpanded(lot));
    EXPECT_TRUE(band->isExpanded(lot));

    // The lot's mark is in the band: collapsing there collapses the lot.
    band->collapse(lot);
    EXPECT_FALSE(tree()->isExpanded(lot));
    EXPECT_TRUE(rows().isCollapsed(lot));
    tree()->expand(lot);
    EXPECT_TRUE(band->isExpanded(lot));
    EXPECT_FALSE(rows().isCollapsed(lot));
    const QModelIndex next = rows().lot(1);
    EXPECT_EQ(topInBand(next), topInGrid(next));
}

// After a file import, added rows, a collapse and scrolling both ways, the
// band and the grid show the same rows at the same heights, and the row the
// send command takes is selected across both.
TEST_F(FrozenBand, RowsStayInStepAfterImportAddCollapseAndScroll)
{
    const QString longName = QStringLiteral("Открытое акционерное общество Нафтан, Новополоцк, Республика Беларусь");
    QStringList file{QStringLiteral("lot;NAME_GOOD;MANUFACTURER;BASE_GOOD;ADD_TERMS")};
    for (int i = 1; i <= 8; ++i)
        file.append(QStringLiteral("%1;Бензин автомобильный;%2;%3;").arg(i).arg(i % 2 ? longName : QStringLiteral("Нафтан"))
                        .arg(i == 2 ? QStringLiteral("1") : QStringLiteral("0")));
    // A position whose own text runs over several lines.
    file.append(QStringLiteral("2;;;;\"одна\nдве\nтри\""));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lots.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.join(QStringLiteral("\r\n")).toUtf8());
    }

    form.AddRow();
    QApplication::processEvents();
    // The grid scrolled sideways before the lots come in.
    sideways()->setValue(sideways()->maximum());
    QString report;
    ASSERT_TRUE(LoadLotsFromFile(form, path, report));
    ASSERT_TRUE(report.isEmpty()) << qPrintable(report);
    ASSERT_EQ(rows().lotCount(), 9);
    tree()->setFocus();
    tree()->setCurrentIndex(rows().lot(3).siblingAtColumn(col("GRADE")));
    expectInStep("after the import");

    form.AddRow();
    form.AddRow();
    expectInStep("after adding rows");

    const QModelIndex withSub = rows().lot(2);
    ASSERT_EQ(rows().subRowCount(withSub), 1);
    band->collapse(withSub);
    ASSERT_TRUE(rows().isCollapsed(withSub));
    expectInStep("after a collapse");
    tree()->expand(withSub);
    expectInStep("after the expand");

    sideways()->setValue(0);
    expectInStep("scrolled back to the left");
    tree()->verticalScrollBar()->setValue(tree()->verticalScrollBar()->maximum());
    expectInStep("scrolled down");
    sideways()->setValue(sideways()->maximum() / 2);
    expectInStep("scrolled down and sideways");
}
