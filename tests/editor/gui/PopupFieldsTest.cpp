// The grid's two pop-up fields, offscreen, against the local exchange: the
// payment-terms cell and the delivery-period cell open their frames from the
// keyboard, load them from the row, and write the row back when they close.
#include "../EditorFixture.h"

#include "editor/DeliveryPeriod.h"
#include "editor/ModelRowAccess.h"
#include "editor/UslOplUnitNew.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "editor/gui/UUniForm.h"
#include "editor/gui/UslOplFrame.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/KeyInput.h"
#include "support/MessageBoxRecorder.h"
#include "support/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kBeforeDelivery = QStringLiteral("до начала поставки");
const QString kFromStart = QStringLiteral("с даты начала поставки");
const QString kByDate = QStringLiteral("в срок - не позднее указанной даты");
const QString kUntilEnd = QStringLiteral("до даты окончания поставки");
const QString kTwoDays = QStringLiteral("Предоплата 100% всего объема товара за 2 банковских дня до начала поставки");
const QString kNoDays = QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!\"");

// Chooses an item from the keyboard; a disabled list could not be reached.
void choose(QComboBox *c, const QString &text)
{
    ASSERT_GE(c->findText(text), 0) << qPrintable(text);
    ASSERT_TRUE(c->isEnabled()) << qPrintable(c->objectName());
    chooseByKeys(c, text);
}

// A key as the keyboard gives it: to the widget that has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

class PopupFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        CurrentSessionType() = 1;
        // As the main window builds an editor: its payment terms work on
        // the editor's focused row.
        rowAccess.model = &form.rows();
        terms.iBidType = 6;
        form.resize(1000, 500);
        form.Create(11, 1);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    TBidRowModel &rows() { return form.rows(); }
    int col(const char *name) { return rows().columnOf(QString::fromUtf8(name)); }
    QString text(const QModelIndex &row, const char *name)
    {
        return rows().value(row, QString::fromUtf8(name)).toString();
    }
    // The cell focused in the grid, then the key that opens its pop-up.
    void open(const QModelIndex &row, const char *column, Qt::Key key = Qt::Key_F4,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeView *tree = form.cxTreeList1;
        tree->setFocus();
        tree->setCurrentIndex(row.siblingAtColumn(col(column)));
        QTest::keyClick(tree, key, modifiers);
    }
    void chooseGood(const QModelIndex &row)
    {
        rows().setValue(row, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
        rows().setValue(row, u"STAT_CODE_1", QStringLiteral("1101"));
    }
    QWidget *popup() { return form.openPopupWindow(); }
    bool popupShown() { return popup() != nullptr; }
    TUslOplFrame *termsFrame() { return form.uslOplFrame(); }
    TDeliveryPeriodFrame *deliveryFrame() { return form.uslPostFrame(); }
    QStringList termsRecord(const QModelIndex &lot)
    {
        QStringList a;
        terms.createWStrArrayFor(rows().value(lot, u"id_good").toInt(), a);
        return a;
    }
    // Payment terms of a full prepayment of n days before delivery, saved
    // with Enter.
    void saveTerms(const QModelIndex &lot, const QString &days)
    {
        open(lot, "USL_OPL");
        ASSERT_TRUE(popupShown());
        choose(termsFrame()->cxLookupComboBox2, kBeforeDelivery);
        retype(termsFrame()->cxMaskEditPrepDay, days);
        press(Qt::Key_Return);
        ASSERT_FALSE(popupShown());
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TModelRowAccess rowAccess;
    TUslOplIntrnlNew terms{dm, &host, &rowAccess};
    TUniForm form{host, dm, &terms};
};

} // namespace

TEST_F(PopupFields, PaymentTermsFromTheKeyboard)
{
    const QModelIndex lot = form.AddRow();
    open(lot, "USL_OPL");
    ASSERT_TRUE(popupShown());
    ASSERT_NE(termsFrame(), nullptr);
    EXPECT_TRUE(termsFrame()->isVisible());
    EXPECT_TRUE(popup()->isAncestorOf(QApplication::focusWidget())) << "the keyboard is in the frame";
    EXPECT_EQ(termsFrame()->cxLookupComboBox1->currentText(), QStringLiteral("всего объема товара"));
    EXPECT_EQ(termsFrame()->cxMaskEditPrep->text(), QStringLiteral("100"));
    EXPECT_TRUE(termsFrame()->cxMemo1->toPlainText().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    choose(termsFrame()->cxLookupComboBox2, kBeforeDelivery);
    QTest::keyClicks(termsFrame()->cxMaskEditPrepDay, QStringLiteral("2"));
    // Enter in the frame saves.
    press(Qt::Key_Return);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(lot, "USL_OPL"), kTwoDays);
    EXPECT_EQ(termsRecord(lot).mid(0, 5), (QStringList{"1", "100", "2", "2", "1"}));
    EXPECT_FALSE(terms.bIsEdited) << "the editor took the text";
    EXPECT_TRUE(form.cxTreeList1->hasFocus());
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Opened again, the frame shows the lot's record, not the cell's text.
    open(lot, "USL_OPL", Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(termsFrame()->cxMaskEditPrepDay->text(), QStringLiteral("2"));
    EXPECT_EQ(termsFrame()->cxLookupComboBox2->currentText(), kBeforeDelivery);
    EXPECT_TRUE(termsFrame()->cxMemo1->toPlainText().isEmpty());
    // Escape closes the drop-down; the cell keeps its text.
    retype(termsFrame()->cxMaskEditPrepDay, QStringLiteral("9"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(lot, "USL_OPL"), kTwoDays);
    EXPECT_EQ(termsRecord(lot).at(2), QStringLiteral("2"));
}

TEST_F(PopupFields, PaymentTermsRefusedOrCancelled)
{
    const QModelIndex lot = form.AddRow();
    saveTerms(lot, QStringLiteral("2"));

    // "Отменить" leaves the row and the record as they were.
    open(lot, "USL_OPL");
    ASSERT_TRUE(popupShown());
    retype(termsFrame()->cxMaskEditPrepDay, QStringLiteral("5"));
    QTest::mouseClick(termsFrame()->Button2, Qt::LeftButton);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(lot, "USL_OPL"), kTwoDays);
    EXPECT_EQ(termsRecord(lot).at(2), QStringLiteral("2"));

    // A refused check keeps the frame open; closing it then empties the
    // cell (the terms shown are no longer valid), the record is not saved.
    open(lot, "USL_OPL");
    ASSERT_TRUE(popupShown());
    retype(termsFrame()->cxMaskEditPrepDay, QString());
    press(Qt::Key_Return);
    EXPECT_EQ(boxes.texts(), QStringList{kNoDays});
    ASSERT_TRUE(popupShown());
    press(Qt::Key_Escape);
    EXPECT_FALSE(popupShown());
    EXPECT_TRUE(rows().value(lot, u"USL_OPL").isNull());
    EXPECT_EQ(termsRecord(lot).at(2), QStringLiteral("2"));
    EXPECT_EQ(rows().lotCount(), 1);
}

TEST_F(PopupFields, EachLotKeepsItsTermsAndItsSubRowsCopyThem)
{
    const QModelIndex first = form.AddRow();
    const QModelIndex second = form.AddRow();
    chooseGood(first);
    form.cxTreeList1->setFocus();
    form.cxTreeList1->setCurrentIndex(first.siblingAtColumn(col("BASE_GOOD")));
    QTest::keyClick(form.cxTreeList1, Qt::Key_Space);
    ASSERT_EQ(rows().subRowCount(first), 1);
    const QModelIndex sub = rows().subRow(first, 0);

    saveTerms(first, QStringLiteral("2"));
    saveTerms(second, QStringLiteral("5"));
    EXPECT_EQ(text(sub, "USL_OPL"), kTwoDays) << "a sub-row shows its lot's terms";
    EXPECT_EQ(text(second, "USL_OPL"),
              QStringLiteral("Предоплата 100% всего объема товара за 5 банковских дней до начала поставки"));
    EXPECT_EQ(termsRecord(first).at(2), QStringLiteral("2"));
    EXPECT_EQ(termsRecord(second).at(2), QStringLiteral("5"));

    open(first, "USL_OPL");
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(termsFrame()->cxMaskEditPrepDay->text(), QStringLiteral("2"));
    press(Qt::Key_Escape);

    // A sub-row's terms are its lot's: its cell does not open.
    open(sub, "USL_OPL");
    EXPECT_FALSE(popupShown());
}

// A template whose positions keep payment-terms texts of their own: opened
// from a sub-row, the frame works on the lot's record (a sub-row has none)
// and the text goes into the sub-row only.
TEST_F(PopupFields, PaymentTermsOpenedFromASubRowAreTheLots)
{
    form.Create(20, 1);
    const QModelIndex lot = form.AddRow();
    chooseGood(lot);
    const QModelIndex sub = rows().AddSubRow(lot);
    ASSERT_TRUE(rows().value(sub, u"id_good").isNull()) << "only the lot has a row identifier";
    ASSERT_TRUE(rows().CanEdit(sub, col("USL_OPL")));

    saveTerms(sub, QStringLiteral("3"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(text(sub, "USL_OPL"),
              QStringLiteral("Предоплата 100% всего объема товара за 3 банковских дня до начала поставки"));
    EXPECT_TRUE(rows().value(lot, u"USL_OPL").isNull());
    EXPECT_EQ(termsRecord(lot).mid(0, 5), (QStringList{"1", "100", "3", "2", "1"}));

    // The lot's own cell opens the same record.
    open(lot, "USL_OPL");
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(termsFrame()->cxMaskEditPrepDay->text(), QStringLiteral("3"));
    press(Qt::Key_Escape);
}

TEST_F(PopupFields, PaymentTermsThatCannotBeHad)
{
    const QModelIndex lot = form.AddRow();
    dm.SetServiceBase(closedPortUrl());
    open(lot, "USL_OPL");
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(boxes.shown().size(), 1) << "the general error report";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(rows().value(lot, u"USL_OPL").isNull());

    // Once the server answers the cell opens again.
    dm.SetServiceBase(sharedExchange().baseUrl());
    open(lot, "USL_OPL");
    EXPECT_TRUE(popupShown());
    press(Qt::Key_Escape);
}

TEST_F(PopupFields, DeliveryPeriodFromTheKeyboard)
{
    const QModelIndex lot = form.AddRow();
    // The delivery period waits for the good it depends on.
    open(lot, "delivery_period");
    EXPECT_FALSE(popupShown());
    chooseGood(lot);
    open(lot, "delivery_period", Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(popupShown());
    TDeliveryPeriodFrame *frame = deliveryFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(popup()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(frame->begin_period_Combo->currentText().isEmpty());

    choose(frame->begin_period_Combo, kByDate);
    EXPECT_EQ(frame->delivery_period_Combo->currentText(), QStringLiteral("единовременно"));
    frame->end_date_Edit->setFocus();
    QTest::keyClicks(frame->end_date_Edit, QStringLiteral("20.03.2027"));
    press(Qt::Key_Return);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(lot, "delivery_period"), QStringLiteral("по 20.03.2027"));
    EXPECT_EQ(rows().value(lot, u"DELIVERY_DATE_END"), QVariant(QDate(2027, 3, 20)));
    EXPECT_TRUE(rows().value(lot, u"DELIVERY_DATE_BEGIN").isNull());
    EXPECT_EQ(text(lot, "delivery_method"), kByDate);
    EXPECT_EQ(text(lot, "stat_term"), QStringLiteral("единовременно"));
    EXPECT_FALSE(text(lot, "stat_code_50").isEmpty());
    EXPECT_FALSE(text(lot, "stat_code_49").isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Opened again it shows the row's choice.
    open(lot, "delivery_period");
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(frame->begin_period_Combo->currentText(), kByDate);
    EXPECT_EQ(frame->end_date_Edit->text(), QStringLiteral("20.03.2027"));
    EXPECT_TRUE(frame->end_date_Edit->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(lot, "delivery_period"), QStringLiteral("по 20.03.2027"));
}

TEST_F(PopupFields, DeliveryPeriodRefusedOrCancelled)
{
    const QModelIndex lot = form.AddRow();
    chooseGood(lot);
    open(lot, "delivery_period");
    ASSERT_TRUE(popupShown());
    TDeliveryPeriodFrame *frame = deliveryFrame();
    choose(frame->begin_period_Combo, kFromStart);
    frame->delivery_period_Combo->showPopup(); // opening the list loads the method's terms
    frame->delivery_period_Combo->hidePopup();
    choose(frame->delivery_period_Combo, kUntilEnd);

    // Without the start date: the message, and the frame stays open.
    press(Qt::Key_Return);
    const QString noStart = QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата начала поставки\"!");
    EXPECT_EQ(boxes.texts(), QStringList{noStart});
    ASSERT_TRUE(popupShown());
    // Closing prepares the text again: the same message, nothing written.
    press(Qt::Key_Escape);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(boxes.texts(), (QStringList{noStart, noStart}));
    EXPECT_TRUE(rows().value(lot, u"delivery_period").isNull());
    EXPECT_TRUE(rows().value(lot, u"delivery_method").isNull());

    // "Отменить" before any "Сохранить" writes nothing either.
    open(lot, "delivery_period");
    ASSERT_TRUE(popupShown());
    choose(frame->begin_period_Combo, kByDate);
    frame->end_date_Edit->setFocus();
    QTest::keyClicks(frame->end_date_Edit, QStringLiteral("20.03.2027"));
    QTest::mouseClick(frame->Button2, Qt::LeftButton);
    EXPECT_FALSE(popupShown());
    EXPECT_TRUE(rows().value(lot, u"delivery_period").isNull());
    EXPECT_TRUE(rows().value(lot, u"DELIVERY_DATE_END").isNull());
    EXPECT_EQ(boxes.texts().size(), 2);
}

TEST_F(PopupFields, DeliveryPeriodOfALotReachesItsSubRows)
{
    const QModelIndex lot = form.AddRow();
    chooseGood(lot);
    const QModelIndex sub = rows().AddSubRow(lot);
    ASSERT_TRUE(sub.isValid());

    open(lot, "delivery_period");
    ASSERT_TRUE(popupShown());
    choose(deliveryFrame()->begin_period_Combo, kByDate);
    deliveryFrame()->end_date_Edit->setFocus();
    QTest::keyClicks(deliveryFrame()->end_date_Edit, QStringLiteral("21.03.2027"));
    QTest::mouseClick(deliveryFrame()->Button1, Qt::LeftButton);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(text(sub, "delivery_period"), QStringLiteral("по 21.03.2027"));
    EXPECT_EQ(rows().value(sub, u"DELIVERY_DATE_END"), QVariant(QDate(2027, 3, 21)));
}
