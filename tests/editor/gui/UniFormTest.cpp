// The bid editor's grid, offscreen, against the local exchange: rows added
// as the toolbar adds them, lists opened and chosen from by keyboard, the
// analogue column by session type, a filed lot taken into the editor.
#include "../EditorFixture.h"

#include "editor/gui/UUniForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/Wait.h"
#include "support/KeyInput.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Typed text, letter by letter (Cyrillic included), into the cell editor
// once the first letter has opened one.
void typeText(QWidget *w, const QString &text)
{
    // Each character is sent as its own press and release, and the target is looked up again for
    // every character, so the first character can open a cell editor and the ones after it go into
    // that editor instead of the grid.
    for (const QChar ch : text) {
        QWidget *target = w;
        // Only a tree view can own a cell editor here; any other widget, such as a combo's popup
        // list, gets the keys directly.
        if (auto *tree = qobject_cast<QTreeView *>(w)) {
            if (QLineEdit *edit = shownEditor<QLineEdit>(tree))
                target = edit;
        }
        // Key_unknown with the character as text delivers the character as typed text rather than
        // as a key code, so a letter that has no Qt key constant arrives the same way as any
        // other.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Each test gets its own form over the shared exchange. Members are built in declaration order, so
// the form is constructed after host, dm and terms, which it takes by reference or pointer.
class UniForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        // Session type 1 holds unless a test sets another; TearDown resets it to an empty QVariant
        // so the global value does not carry into later tests.
        CurrentSessionType() = 1;
        form.resize(1000, 500);
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // A failed ASSERT inside this void helper returns only from the helper, so the calling test
    // goes on after an unexposed window; the failure is still recorded.
    void oilEditor()
    {
        form.Create(11, 1);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    TBidRowModel &rows() { return form.rows(); }
    int col(const char *name) { return rows().columnOf(QString::fromUtf8(name)); }
    // F4 opens the list of the current cell; the helper then waits until the popup view is
    // visible, because it may open after the key event returns. It returns null when no combo
    // editor appeared, so callers check it with ASSERT_NE.
    QComboBox *openList()
    {
        QTest::keyClick(form.cxTreeList1, Qt::Key_F4);
        QComboBox *combo = shownEditor<QComboBox>(form.cxTreeList1);
        EXPECT_NE(combo, nullptr);
        if (combo) {
            EXPECT_TRUE(waitUntil([combo] { return combo->view()->isVisible(); }));
        }
        return combo;
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TestTerms terms;
    TUniForm form{host, dm, &terms};
};

} // namespace

TEST_F(UniForm, ColumnsAreTheTemplatesBands)
{
    oilEditor();
    QTreeView *tree = form.cxTreeList1;
    // Group 11's template gives 60 columns. Hidden columns are checked by name through col, so the
    // test does not depend on their positions.
    ASSERT_EQ(tree->model()->columnCount(), 60);
    EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование товара"));
    EXPECT_TRUE(tree->isColumnHidden(col("STAT_CODE_1")));
    EXPECT_TRUE(tree->isColumnHidden(col("SORT")));
    EXPECT_FALSE(tree->isColumnHidden(col("GRADE")));
    EXPECT_EQ(tree->columnWidth(0), 160);
    // Hidden because SetUp set session type 1.
    EXPECT_TRUE(tree->isColumnHidden(col("IS_TRADE_ANALOGUES"))) << "a mode, but not an analogue session";
}

TEST_F(UniForm, AnalogueColumnInAnAnalogueSession)
{
    // Session type 4 with group 13 shows the column. setFieldAnalog reads the session type again,
    // now 12, and hides it.
    CurrentSessionType() = 4;
    host.groupCode = 13;
    form.Create(13, 1);
    form.show();
    EXPECT_FALSE(form.cxTreeList1->isColumnHidden(col("IS_TRADE_ANALOGUES")));
    CurrentSessionType() = 12;
    form.setFieldAnalog();
    EXPECT_TRUE(form.cxTreeList1->isColumnHidden(col("IS_TRADE_ANALOGUES")));
}

TEST_F(UniForm, LotsAndSubLotsFromTheCommands)
{
    oilEditor();
    QTreeView *tree = form.cxTreeList1;
    // Each AddRow adds a top-level lot, makes it current and counts it in host.bidCount, hence 2
    // after two calls.
    const QModelIndex first = form.AddRow();
    const QModelIndex second = form.AddRow();
    EXPECT_EQ(tree->model()->rowCount(), 2);
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), second);
    EXPECT_EQ(host.bidCount, 2);

    // The check box of a lot with a good starts its sub-rows.
    tree->setCurrentIndex(first.siblingAtColumn(0));
    rows().setValue(first, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    rows().setValue(first, u"STAT_CODE_1", QStringLiteral("1101"));
    // Space on the BASE_GOOD check box of a lot that already has a name and a code adds its first
    // sub-row, copies the name into it and expands the lot.
    tree->setCurrentIndex(first.siblingAtColumn(col("BASE_GOOD")));
    QTest::keyClick(tree, Qt::Key_Space);
    ASSERT_EQ(tree->model()->rowCount(first), 1);
    EXPECT_TRUE(tree->isExpanded(first));
    EXPECT_EQ(rows().value(rows().subRow(first, 0), u"NAME_GOOD").toString(), QStringLiteral("Бензин автомобильный"));

    // With a sub-row focused the command adds a sibling.
    tree->setCurrentIndex(rows().subRow(first, 0).siblingAtColumn(0));
    // With a sub-row current, AddRow adds a sibling under the same lot rather than a new lot.
    const QModelIndex sibling = form.AddRow();
    EXPECT_EQ(rows().topLevelOf(sibling), first);
    EXPECT_EQ(tree->model()->rowCount(first), 2);
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), sibling);

    // After two deletions starting from the focused sub-row, the lot's BASE_GOOD must be empty,
    // and the terms object must have recorded no call containing "del".
    form.DelNode();
    form.DelNode();
    EXPECT_TRUE(rows().value(first, u"BASE_GOOD").isNull());
    EXPECT_EQ(terms.calls.filter(QStringLiteral("del")), QStringList());
}

TEST_F(UniForm, ListChosenByKeyboard)
{
    oilEditor();
    QTreeView *tree = form.cxTreeList1;
    const QModelIndex lot = form.AddRow();
    tree->setFocus();
    ASSERT_EQ(tree->currentIndex(), lot.siblingAtColumn(0));

    QComboBox *combo = openList();
    ASSERT_NE(combo, nullptr);
    // Five items, the goods of group 11 as the shared exchange returns them.
    ASSERT_EQ(combo->count(), 5) << "the goods of the group from the server";
    // Typed into the open list, the letters move the current item to the first one whose text
    // starts with them.
    typeText(combo->view(), QStringLiteral("Топ"));
    EXPECT_EQ(combo->view()->currentIndex().data().toString(), QStringLiteral("Топливо дизельное"));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !form.cxTreeList1->editing(); }));
    EXPECT_EQ(rows().value(lot, u"NAME_GOOD").toString(), QStringLiteral("Топливо дизельное"));
    // Choosing a good also fills its code columns from the chosen item.
    EXPECT_EQ(rows().value(lot, u"STAT_CODE_1").toString(), QStringLiteral("1102"));
    EXPECT_EQ(rows().value(lot, u"ID_OKRB").toString(), QStringLiteral("19.20.26.300"));
    // The override cursor set while the list loads must be removed again on success.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    // Tab goes on to the next visible cell; Escape drops what was typed.
    tree->setCurrentIndex(lot.siblingAtColumn(0));
    QTest::keyClick(tree, Qt::Key_Tab);
    // Tab from column 0 lands on ID_OKRB and skips the hidden columns in between.
    EXPECT_EQ(tree->currentIndex().column(), col("ID_OKRB"));
    tree->setCurrentIndex(lot.siblingAtColumn(col("MANUFACTURER")));
    typeText(tree, QStringLiteral("Нафтан"));
    QLineEdit *edit = shownEditor<QLineEdit>(tree);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !form.cxTreeList1->editing(); }));
    EXPECT_TRUE(rows().value(lot, u"MANUFACTURER").isNull());
    // The same text typed again and committed with Return is stored, which shows that the empty
    // value after Escape came from the discard.
    typeText(tree, QStringLiteral("Нафтан"));
    edit = shownEditor<QLineEdit>(tree);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !form.cxTreeList1->editing(); }));
    EXPECT_EQ(rows().value(lot, u"MANUFACTURER").toString(), QStringLiteral("Нафтан"));
}

// Two shipping points of one name: the choice is the item at its place in
// the list, with its own code, and the list opens on it again.
TEST_F(UniForm, ItemsOfOneTextAreToldApartByTheirPlace)
{
    form.Create(20, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QModelIndex lot = form.AddRow();
    rows().setValue(lot, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    rows().setValue(lot, u"STAT_CODE_1", QStringLiteral("1101"));
    QTreeView *tree = form.cxTreeList1;
    tree->setFocus();
    tree->setCurrentIndex(lot.siblingAtColumn(col("SHIP_POINT")));

    QComboBox *combo = openList();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    ASSERT_EQ(combo->itemText(0), combo->itemText(1));
    // At most three Down presses, so a list that never reaches row 1 fails the assert instead of
    // looping.
    for (int step = 0; step < 3 && combo->view()->currentIndex().row() != 1; ++step)
        QTest::keyClick(combo->view(), Qt::Key_Down);
    ASSERT_EQ(combo->view()->currentIndex().row(), 1);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !form.cxTreeList1->editing(); }));
    EXPECT_EQ(rows().value(lot, u"SHIP_POINT").toString(), QStringLiteral("Нефтебаза \"Центральная\""));
    EXPECT_EQ(rows().value(lot, u"STAT_CODE_86").toString(), QStringLiteral("8602"));

    // Reopening selects row 1, not row 0 with the same text. This shows the choice is kept by its
    // place in the list.
    combo = openList();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    // The first Escape closes the popup only; the second closes the cell editor without writing,
    // so STAT_CODE_86 keeps 8602.
    QTest::keyClick(combo->view(), Qt::Key_Escape); // the list
    QTest::keyClick(combo, Qt::Key_Escape);         // the cell's editor
    EXPECT_TRUE(waitUntil([&] { return !form.cxTreeList1->editing(); }));
    EXPECT_EQ(rows().value(lot, u"STAT_CODE_86").toString(), QStringLiteral("8602"));
}

// A check box the template makes read-only does not change from the
// keyboard or the mouse; an editable one does.
TEST_F(UniForm, ReadOnlyCheckBoxStaysAsItIs)
{
    form.Create(20, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QModelIndex lot = form.AddRow();
    rows().setValue(lot, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    rows().setValue(lot, u"STAT_CODE_1", QStringLiteral("1101"));
    QTreeView *tree = form.cxTreeList1;
    tree->setFocus();
    const QModelIndex certified = lot.siblingAtColumn(col("CERTIFIED"));
    tree->setCurrentIndex(certified);
    QTest::keyClick(tree, Qt::Key_Space);
    tree->scrollTo(certified);
    const QRect cell = tree->visualRect(certified);
    // One click at the centre and one near the left edge, where a check indicator may be drawn, so
    // neither spot of the cell may toggle the value.
    for (const QPoint at : {cell.center(), QPoint(cell.left() + 8, cell.center().y())})
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(rows().value(lot, u"CERTIFIED").isNull());

    // Control case: an editable check box does toggle to true with Space.
    tree->setCurrentIndex(lot.siblingAtColumn(col("BASE_GOOD")));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(rows().value(lot, u"BASE_GOOD"), QVariant(true));
}

TEST_F(UniForm, ListThatCannotBeHad)
{
    oilEditor();
    const QModelIndex lot = form.AddRow();
    form.cxTreeList1->setFocus();
    // The base is changed only after the editor has been built, so just the fetch of the list
    // fails.
    dm.SetServiceBase(closedPortUrl());
    QTest::keyClick(form.cxTreeList1, Qt::Key_F4);
    // One error box; no combo opens, the cursor is restored and the lot stays as it was.
    EXPECT_EQ(boxes.shown().size(), 1) << "the general error report";
    EXPECT_EQ(shownEditor<QComboBox>(form.cxTreeList1), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rows().lotCount(), 1);
    EXPECT_TRUE(rows().value(lot, u"NAME_GOOD").isNull());
}

TEST_F(UniForm, FiledLotTakenIntoTheEditor)
{
    host.session = QStringLiteral("515");
    host.market = 2;
    host.groupCode = 13;
    form.Create(13, 2);
    form.show();
    // Loads a filed lot from the server into the editor; the lot arrives with two sub-rows,
    // expanded and current.
    ASSERT_TRUE(form.GetDBEditLot(QStringLiteral("1032"), QStringLiteral("-1"), QStringLiteral("1"), QString()));
    QTreeView *tree = form.cxTreeList1;
    const QModelIndex lot = rows().lot(0);
    EXPECT_EQ(tree->model()->rowCount(lot), 2);
    EXPECT_TRUE(tree->isExpanded(lot));
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), lot);
    EXPECT_TRUE(rows().lotOnServer(lot));

    // Collapsing in the grid shows the totals, expanding the own values.
    const QString own = rows().displayText(lot, col("LOT_VALUE"));
    tree->collapse(lot);
    EXPECT_TRUE(rows().isCollapsed(lot));
    // The collapsed lot shows the sum of its sub-rows, written with a comma as the decimal
    // separator.
    EXPECT_EQ(rows().displayText(lot, col("LOT_VALUE")), QStringLiteral("77,5"));
    tree->expand(lot);
    EXPECT_FALSE(rows().isCollapsed(lot));
    EXPECT_EQ(rows().displayText(lot, col("LOT_VALUE")), own);
}
