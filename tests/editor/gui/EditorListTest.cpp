/*
 * Checks that the list creates one editor per bid type and keeps each with its rows. Only the
 * editor for the chosen type is visible. The terms factory is asked once per newly created editor,
 * and a failed template fetch leaves the list and the shown editor as they were. The analogue
 * column's visibility follows the current session type.
 */
#include "../EditorFixture.h"

#include "editor/gui/EditorList.h"
#include "platform/Errors.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

TEST(EditorList, OneEditorPerBidTypeKeptWithItsRows)
{
    Tdata_Mod dm;
    dm.SetServiceBase(sharedExchange().baseUrl());
    TestHost host;
    QWidget sheet;
    sheet.resize(800, 400);
    sheet.show();
    QList<int> termsAskedFor;
    // The factory records each bid type it is asked for and returns nullptr, so the editors are
    // built without a terms link.
    TEditorList editors(sheet, host, dm, [&](int bidType) -> PaymentTermsLink * {
        termsAskedFor.append(bidType);
        return nullptr;
    });
    EXPECT_EQ(editors.getUniFormObj(), nullptr);

    editors.ShowEditorForBidType(11);
    TUniForm *oil = editors.getUniFormObj();
    ASSERT_NE(oil, nullptr);
    oil->AddRow();
    editors.ShowEditorForBidType(12);
    TUniForm *timber = editors.getUniFormObj();
    EXPECT_NE(timber, oil);
    EXPECT_FALSE(oil->isVisible());
    EXPECT_TRUE(timber->isVisible());
    EXPECT_EQ(timber->rows().columnCount(), 64);

    editors.ShowEditorForBidType(11);
    EXPECT_EQ(editors.getUniFormObj(), oil);
    EXPECT_EQ(editors.current_form(), 11);
    EXPECT_TRUE(oil->isVisible());
    EXPECT_FALSE(timber->isVisible());
    EXPECT_EQ(oil->rows().lotCount(), 1) << "rows intact";
    ASSERT_EQ(editors.FormList().size(), 2u);
    EXPECT_EQ(editors.FormList()[1].indx, 12);
    EXPECT_EQ(editors.UniForm(), timber) << "the one created last";
    EXPECT_EQ(editors.IndexOfEditor(13), -1);
    // Showing type 11 again reuses its editor, so the factory was asked only for 11 and 12.
    EXPECT_EQ(termsAskedFor, (QList<int>{11, 12}));

    // A template that cannot be had leaves everything as it was.
    dm.SetServiceBase(closedPortUrl());
    EXPECT_THROW(editors.ShowEditorForBidType(13), TransportError);
    EXPECT_EQ(editors.FormList().size(), 2u);
    EXPECT_EQ(editors.getUniFormObj(), oil);
    EXPECT_TRUE(oil->isVisible());
}

TEST(EditorList, AnalogueColumnOfTheShownEditor)
{
    Tdata_Mod dm;
    dm.SetServiceBase(sharedExchange().baseUrl());
    TestHost host;
    QWidget sheet;
    sheet.show();
    TEditorList editors(sheet, host, dm);
    // Session type 4 shows IS_TRADE_ANALOGUES and type 1 hides it, both in the row model and in
    // the tree.
    CurrentSessionType() = 4;
    editors.ShowEditorForBidType(13);
    TBidRowModel &steel = editors.getUniFormObj()->rows();
    const int c = steel.columnOf(u"IS_TRADE_ANALOGUES");
    steel.setColumnVisible(c, false);
    editors.setFieldAnalogForUniForm();
    EXPECT_TRUE(steel.columnVisible(c));
    CurrentSessionType() = 1;
    editors.setFieldAnalogForUniForm();
    EXPECT_FALSE(steel.columnVisible(c));
    EXPECT_TRUE(editors.getUniFormObj()->cxTreeList1->isColumnHidden(c));
    // The session type is a shared global, so it is cleared to keep other tests from seeing 1.
    CurrentSessionType() = QVariant();
}
