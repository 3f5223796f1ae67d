// The payment-terms frame offscreen, driven through its widgets in a pop-up,
// against the exchange's volumes and moments.
#include "editor/UslOplTestSupport.h"

#include "editor/UslOplUnitNew.h"
#include "editor/gui/UslOplFrame.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/KeyInput.h"
#include "support/MessageBoxRecorder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Chooses an item from the keyboard; a disabled list could not be reached.
void choose(QComboBox *c, const QString &text)
{
    // findText is checked first, so a missing item is reported with its text instead of as a
    // failed walk by keys.
    ASSERT_GE(c->findText(text), 0) << qPrintable(text);
    // Keys cannot reach a disabled combo, so that case fails here with the combo's name.
    ASSERT_TRUE(c->isEnabled()) << qPrintable(c->objectName());
    chooseByKeys(c, text);
}

class UslOplFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data module is made in SetUp so its base URL is set before logic takes it by
        // reference.
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(sharedExchange().baseUrl());
        // The session start, used by FixedDateReplacesTheDays: 14.03.2027 is refused and
        // 15.03.2027 is accepted.
        host.start = QStringLiteral("15.03.2027 10:00:00");
        logic = std::make_unique<TUslOplIntrnlNew>(*dm, &host, &row);
        logic->iBidType = 6;
        // Creates the record with key 1 that locateContent(1) finds below; key 42 in
        // SavingWithoutARecordReportsTheError finds none.
        logic->addRecord(1);
        popup = std::make_unique<QWidget>();
        // The frame is parented to the popup and freed with it. popup is declared after logic, so
        // it is destroyed first and the frame never outlives logic.
        frame = new TUslOplFrame(*logic, popup.get());
        // The editor's opening of the pop-up.
        logic->openVolumes();
        logic->setTypeApp(1);
        logic->locateContent(1);
        logic->setContent();
        logic->clearMemo();
        // Reset last, after the opening steps, so each test sees only its own edits.
        logic->bIsEdited = false;
        popup->show();
        popup->activateWindow();
        // The window must be active for keyboard clicks to reach its widgets.
        EXPECT_TRUE(QTest::qWaitForWindowActive(popup.get()));
    }

    // The array logic builds for sending, used to check what a save stored.
    QStringList sent()
    {
        QStringList a;
        logic->createWStrArray(a);
        return a;
    }

    TermsHost host;
    TermsRow row;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TUslOplIntrnlNew> logic;
    std::unique_ptr<QWidget> popup;
    TUslOplFrame *frame = nullptr;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(UslOplFrameTest, ShowsEveryControlWithItsCaption)
{
    EXPECT_EQ(frame->Label1->text(), QStringLiteral("Объем поставки"));
    EXPECT_EQ(frame->GroupBox1->title(), QStringLiteral("Предоплата"));
    EXPECT_EQ(frame->GroupBox2->title(), QStringLiteral("Отсрочка"));
    EXPECT_EQ(frame->GroupBox3->title(), QStringLiteral("Срок"));
    EXPECT_EQ(frame->GroupBox4->title(), QStringLiteral("Срок"));
    EXPECT_EQ(frame->Label2->text(), QStringLiteral("Размер, %"));
    EXPECT_EQ(frame->Label5->text(), QStringLiteral("Размер, %"));
    EXPECT_EQ(frame->Label4->text(), QStringLiteral("Момент"));
    EXPECT_EQ(frame->Label7->text(), QStringLiteral("Момент"));
    EXPECT_EQ(frame->Button1->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(frame->Button2->text(), QStringLiteral("Отменить"));
    // The groups carry the "Срок" caption; the labels are hidden.
    EXPECT_FALSE(frame->Label3->isVisible());
    EXPECT_FALSE(frame->Label6->isVisible());

    EXPECT_EQ(frame->cxLookupComboBox1->count(), 3);
    EXPECT_EQ(frame->cxLookupComboBox1->currentText(), QStringLiteral("всего объема товара"));
    EXPECT_EQ(frame->cxMaskEditPrep->text(), QStringLiteral("100"));
    EXPECT_EQ(frame->cxComboBox3->currentText(), QStringLiteral("банковских дней"));
    EXPECT_FALSE(frame->cxComboBox3->isEnabled());
    // A new lot's moment is the trader's to choose.
    EXPECT_EQ(frame->cxLookupComboBox2->currentText(), QString());
    EXPECT_EQ(frame->cxLookupComboBox2->count(), 3);
    EXPECT_TRUE(frame->cxLookupComboBox2->isEnabled());
    EXPECT_FALSE(frame->cxMaskEditDelay->isEnabled());
    EXPECT_FALSE(frame->cxMaskEditDelayDay->isEnabled());
    EXPECT_FALSE(frame->cxLookupComboBox3->isEnabled());
    EXPECT_FALSE(frame->cxDateEditPrep->isVisible());
    EXPECT_FALSE(frame->cxDateEditDelay->isVisible());
    EXPECT_TRUE(frame->cxMemo1->isReadOnly());
}

TEST_F(UslOplFrameTest, SavingTheTermsHidesThePopup)
{
    choose(frame->cxLookupComboBox2, QStringLiteral("до начала поставки"));
    QTest::keyClicks(frame->cxMaskEditPrepDay, QStringLiteral("2"));
    QTest::mouseClick(frame->Button1, Qt::LeftButton);

    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(logic->bIsEdited);
    EXPECT_EQ(frame->cxMemo1->toPlainText(),
              QStringLiteral("Предоплата 100% всего объема товара за 2 банковских дня до начала поставки"));
    // Saving writes the chosen terms into the record; the first five entries of the array reflect
    // them.
    EXPECT_EQ(sent().mid(0, 5), (QStringList{"1", "100", "2", "2", "1"}));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(UslOplFrameTest, TypingTheShareMovesTheDeferredPart)
{
    // A 30% share leaves 70% deferred, which enables the deferral fields with their default
    // moment.
    retype(frame->cxMaskEditPrep, QStringLiteral("30"));
    EXPECT_EQ(frame->cxMaskEditDelay->text(), QStringLiteral("70"));
    EXPECT_TRUE(frame->cxMaskEditDelayDay->isEnabled());
    EXPECT_TRUE(frame->cxLookupComboBox3->isEnabled());
    EXPECT_EQ(frame->cxLookupComboBox3->currentText(), QStringLiteral("с даты поставки товара"));

    // The mask lets no share above 100 in.
    retype(frame->cxMaskEditPrep, QStringLiteral("101"));
    EXPECT_EQ(frame->cxMaskEditPrep->text(), QStringLiteral("10"));
    EXPECT_EQ(frame->cxMaskEditDelay->text(), QStringLiteral("90"));

    // A zero share sets the moment to no prepayment and disables its days.
    retype(frame->cxMaskEditPrep, QStringLiteral("0"));
    EXPECT_EQ(frame->cxMaskEditDelay->text(), QStringLiteral("100"));
    EXPECT_FALSE(frame->cxMaskEditPrepDay->isEnabled());
    EXPECT_EQ(frame->cxLookupComboBox2->currentText(), QStringLiteral("без предоплаты"));

    // An emptied share becomes 100 when the edit loses the focus.
    retype(frame->cxMaskEditPrep, QString());
    EXPECT_EQ(frame->cxMaskEditDelay->text(), QStringLiteral("100"));
    frame->cxMemo1->setFocus();
    EXPECT_EQ(frame->cxMaskEditPrep->text(), QStringLiteral("100"));
    EXPECT_EQ(frame->cxMaskEditDelay->text(), QStringLiteral("0"));
    EXPECT_FALSE(frame->cxMaskEditDelayDay->isEnabled());
}

TEST_F(UslOplFrameTest, RefusedTermsKeepThePopupOpen)
{
    // Saving with no moment chosen is refused: one message, the popup stays open and the memo
    // stays empty, yet bIsEdited is set by the attempt.
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!\"")});
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(frame->cxMemo1->toPlainText().isEmpty());
    EXPECT_TRUE(logic->bIsEdited);
}

TEST_F(UslOplFrameTest, FixedDateReplacesTheDays)
{
    // A fixed date replaces the day count and its unit with a date edit.
    choose(frame->cxLookupComboBox2, QStringLiteral("на указанную дату"));
    EXPECT_TRUE(frame->cxDateEditPrep->isVisible());
    EXPECT_FALSE(frame->cxMaskEditPrepDay->isVisible());
    EXPECT_FALSE(frame->cxComboBox3->isVisible());

    // A day before the session start is refused.
    QTest::keyClicks(frame->cxDateEditPrep, QStringLiteral("14.03.2027"));
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Дата предоплаты не должна быть меньше даты начала сессии!")});
    EXPECT_TRUE(popup->isVisible());

    retype(frame->cxDateEditPrep, QStringLiteral("15.03.2027"));
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(frame->cxMemo1->toPlainText(), QStringLiteral("Предоплата 100% всего объема товара по 15.03.2027"));
    EXPECT_EQ(sent().at(11), QStringLiteral("15.03.2027"));
}

TEST_F(UslOplFrameTest, CancelLeavesTheRecordAlone)
{
    // The typed days are dropped: bIsEdited stays false and the record's share entry stays empty.
    QTest::keyClicks(frame->cxMaskEditPrepDay, QStringLiteral("5"));
    QTest::mouseClick(frame->Button2, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(logic->bIsEdited);
    EXPECT_TRUE(sent().at(1).isEmpty());
}

// Saving for a row that has no terms record: the dataset's error reaches the
// application's error box and nothing else changes.
TEST_F(UslOplFrameTest, SavingWithoutARecordReportsTheError)
{
    // Points the frame at key 42, which has no record.
    logic->locateContent(42);
    logic->setContent();
    QTest::keyClicks(frame->cxMaskEditPrepDay, QStringLiteral("5"));
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().icon, MsgIcon::Error);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(frame->cxMemo1->toPlainText().isEmpty());
    // The failed save adds no record.
    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 1);
    EXPECT_TRUE(sent().at(1).isEmpty());
}
