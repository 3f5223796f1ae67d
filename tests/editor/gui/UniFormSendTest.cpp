// The send command of the bid editor's grid, offscreen, against the local
// exchange: the confirmation counts the selected rows, the value being typed
// is posted before the lot is packed, and the answer is shown.
#include "../EditorFixture.h"

#include "editor/UslOplUnitNew.h"
#include "editor/gui/UUniForm.h"
#include "exchange/BidLoadingSupport.h"
#include "support/MessageBoxRecorder.h"
#include "support/Session.h"
#include "store/SendJournal.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

TEST(UniFormSend, SelectedRowsConfirmedAndTheTypedValuePosted)
{
    FormatGuard formats;
    MessageBoxRecorder boxes;
    ExchangeProcess exchange;
    Tdata_Mod dm;
    dm.SetServiceBase(exchange.baseUrl());
    const QString key = sessionKeyFor(exchange, QStringLiteral("demo"));
    TestHost host;
    TUslOplIntrnlNew terms(dm, &host);
    TUniForm form(host, dm, &terms);
    form.sessionKey = [key] { return key; };
    form.resize(1000, 500);
    form.Create(11, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    TBidRowModel &rows = form.rows();
    const QModelIndex lot = form.AddRow();
    const auto fill = [&](const QModelIndex &row) {
        const QMap<QString, QString> values = petrolPosition();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int c = rows.columnOf(it.key());
            if (c >= 0 && it.key().compare(QLatin1String("id_good"), Qt::CaseInsensitive) != 0)
                rows.setValue(row, c, rows.tpl()[c].isMoney() ? QVariant(strToFloat(it.value())) : QVariant(it.value()));
        }
    };
    fill(lot);
    const QModelIndex sub = rows.AddSubRow(lot);
    fill(sub);

    // Quantity of the lot typed but not yet left, with two rows selected.
    QItemSelectionModel *selection = form.cxTreeList1->selectionModel();
    const QModelIndex quantity = lot.siblingAtColumn(rows.columnOf(u"LOT_VALUE"));
    rows.setFocusedRow(lot);
    selection->setCurrentIndex(quantity, QItemSelectionModel::NoUpdate);
    selection->select(lot, QItemSelectionModel::Select);
    selection->select(sub, QItemSelectionModel::Select);
    form.cxTreeList1->edit(quantity);
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : form.cxTreeList1->findChildren<QLineEdit *>()) {
        if (e->isVisible())
            editor = e;
    }
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("77"));

    const auto sent = form.SendBid();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(boxes.texts(),
              (QStringList{"Выбрано заявок: 2. Вы действительно хотите подать эту заявку в торговую сессию?",
                           "Заявка передана! Проверьте ее наличие в торговой системе!"}));
    EXPECT_EQ(int(sent->outcome), int(SendOutcome::Accepted)) << qPrintable(sent->detail);
    EXPECT_EQ(sent->goodsNumber, 2);
    EXPECT_EQ(sent->dataArr.value(2 * rows.columnOf(u"LOT_VALUE") + 1), "77");
    EXPECT_EQ(rows.value(lot, u"LOT_VALUE"), QVariant(77.0));
}

// A lot the exchange accepted shows it in its row indicator with its lot
// number; sending it again asks first, naming that lot, No being the default;
// once it changes it is an unsent lot like any other.
TEST(UniFormSend, AnAcceptedLotShowsItAndAsksBeforeGoingAgain)
{
    FormatGuard formats;
    MessageBoxRecorder boxes;
    ExchangeProcess exchange;
    Tdata_Mod dm;
    dm.SetServiceBase(exchange.baseUrl());
    const QString key = sessionKeyFor(exchange, QStringLiteral("demo"));
    TestHost host;
    TUslOplIntrnlNew terms(dm, &host);
    TUniForm form(host, dm, &terms);
    form.sessionKey = [key] { return key; };
    form.resize(1000, 500);
    form.Create(11, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    TBidRowModel &rows = form.rows();
    const QModelIndex lot = form.AddRow();
    const QMap<QString, QString> values = petrolPosition();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int c = rows.columnOf(it.key());
        if (c >= 0 && it.key().compare(QLatin1String("id_good"), Qt::CaseInsensitive) != 0)
            rows.setValue(lot, c, rows.tpl()[c].isMoney() ? QVariant(strToFloat(it.value())) : QVariant(it.value()));
    }
    rows.setFocusedRow(lot);
    EXPECT_TRUE(form.cxTreeList1->acceptedLotText(lot).isEmpty());

    const auto sent = form.SendBid();
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(int(sent->outcome), int(SendOutcome::Accepted)) << qPrintable(sent->detail);
    ASSERT_FALSE(sent->numLot.isEmpty()) << "the filed-bids view shows the lot";
    EXPECT_EQ(form.cxTreeList1->acceptedLotText(lot), QStringLiteral("Лот подан: заявка №") + sent->numLot);
    // The indicator is drawn in the mark's colour, not the plain one.
    TUniTree *band = form.cxTreeList1->frozenView();
    TUniTree *shown = band && band->isVisible() ? band : form.cxTreeList1;
    const QRect row = shown->visualRect(lot);
    const QImage shot = shown->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, row.center().y()), QColor(0xB8, 0xDC, 0xFF));

    // Again: asked after the usual confirmation, naming the lot; No sends nothing.
    const int entries = store::SendJournal::shared()->count({});
    boxes.clear();
    boxes.answerNext(MsgResult::Yes);
    boxes.answerNext(MsgResult::No);
    EXPECT_FALSE(form.SendBid().has_value());
    ASSERT_EQ(boxes.shown().size(), 2) << qPrintable(boxes.texts().join(u'|'));
    const MessageBoxRequest &again = boxes.shown()[1];
    EXPECT_EQ(again.text, QStringLiteral("Этот лот уже подан как заявка №%1. Отправить ещё раз?").arg(sent->numLot));
    EXPECT_EQ(again.defaultButton, MsgResult::No);
    EXPECT_EQ(store::SendJournal::shared()->count({}), entries) << "nothing sent";

    // Changed: an unsent lot, sent with the usual question only.
    rows.setValue(lot, rows.columnOf(u"LOT_VALUE"), 21.0);
    EXPECT_TRUE(form.cxTreeList1->acceptedLotText(lot).isEmpty());
    boxes.clear();
    const auto changed = form.SendBid();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(boxes.shown().size(), 2) << qPrintable(boxes.texts().join(u'|')) << " (question and answer)";
    EXPECT_EQ(store::SendJournal::shared()->count({}), entries + 1);
}

// An empty editor has nothing to send: it says so without asking first.
TEST(UniFormSend, EmptyEditorSaysSoWithoutAsking)
{
    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    dm.SetServiceBase(sharedExchange().baseUrl());
    TestHost host;
    TUniForm form(host, dm);
    form.Create(11, 1);
    form.show();
    EXPECT_FALSE(form.SendBid().has_value());
    EXPECT_EQ(boxes.texts(), QStringList{SendTexts::kNoLot});
}
