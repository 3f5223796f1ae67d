// The delivery-period frame offscreen, driven through its widgets in a
// pop-up, against the exchange's delivery methods and terms.
#include "editor/UslOplTestSupport.h"

#include "editor/DeliveryPeriod.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/KeyInput.h"
#include "support/MessageBoxRecorder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// The combo items are matched and chosen by these exact texts.
const QString kFromStart = QStringLiteral("с даты начала поставки");
const QString kByDate = QStringLiteral("в срок - не позднее указанной даты");
const QString kUntilEnd = QStringLiteral("до даты окончания поставки");

class DeliveryPeriodFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(sharedExchange().baseUrl());
        host.start = QStringLiteral("15.03.2027 10:00:00");
        logic = std::make_unique<TdeliveryPeriod>(*dm, &host, &row);
        popup = std::make_unique<QWidget>();
        // frame is built on popup and kept only by raw pointer, so it is not deleted here. Member
        // order destroys popup before logic, which the frame was given by reference.
        frame = new TDeliveryPeriodFrame(*logic, popup.get());
    }
    // The editor's opening of the pop-up.
    void open()
    {
        // loadFromMainGrid reads the focused row, so a test fills row.values before calling open.
        logic->iNoFormText = 0;
        logic->loadFromMainGrid();
        popup->show();
        popup->activateWindow();
        // Key clicks and chooseByKeys need an active window, so open waits until the pop-up is
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(popup.get()));
    }

    TermsHost host;
    TermsRow row;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TdeliveryPeriod> logic;
    std::unique_ptr<QWidget> popup;
    TDeliveryPeriodFrame *frame = nullptr;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(DeliveryPeriodFrameTest, ShowsTheRowAndWritesItBack)
{
    // The keys are lower case because TermsRow stores and looks up names in lower case.
    row.values = {{QStringLiteral("delivery_method"), kFromStart},
                  {QStringLiteral("stat_term"), kUntilEnd},
                  {QStringLiteral("delivery_date_begin"), QDate(2027, 3, 15)},
                  {QStringLiteral("delivery_date_end"), QDate(2027, 3, 20)}};
    open();
    EXPECT_EQ(frame->Label2->text(), QStringLiteral("Начало  поставки"));
    EXPECT_EQ(frame->Label3->text(), QStringLiteral("Срок поставки"));
    EXPECT_TRUE(frame->Label2->font().bold());
    EXPECT_EQ(frame->GroupBox2->title(), QStringLiteral("Даты поставки"));
    EXPECT_EQ(frame->start_date_Label->text(), QStringLiteral("Начала"));
    EXPECT_EQ(frame->end_date_Label->text(), QStringLiteral("Окончания"));
    EXPECT_FALSE(frame->cxLookupComboBox1->isVisible());
    EXPECT_EQ(frame->begin_period_Combo->currentText(), kFromStart);
    EXPECT_EQ(frame->delivery_period_Combo->currentText(), kUntilEnd);
    EXPECT_TRUE(frame->start_date_Edit->isEnabled());
    EXPECT_TRUE(frame->end_date_Edit->isEnabled());
    EXPECT_EQ(frame->start_date_Edit->text(), QStringLiteral("15.03.2027"));

    frame->end_date_Edit->selectAll();
    QTest::keyClicks(frame->end_date_Edit, QStringLiteral("22.03.2027"));
    // A valid start and end let Button1 hide the pop-up. closeUp then returns the period, and the
    // end date and period are written back to the row.
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(logic->closeUp(), QStringLiteral("с 15.03.2027 по 22.03.2027"));
    EXPECT_EQ(row.values.value(QStringLiteral("delivery_date_end")), QVariant(QDate(2027, 3, 22)));
    EXPECT_EQ(row.values.value(QStringLiteral("delivery_period")), QVariant(QStringLiteral("с 15.03.2027 по 22.03.2027")));
}

TEST_F(DeliveryPeriodFrameTest, MethodAndTermChoicesEnableTheDates)
{
    open();
    EXPECT_FALSE(frame->start_date_Edit->isEnabled());
    EXPECT_FALSE(frame->end_date_Label->isEnabled());

    // "By date" enables only the end date and its label, and the term switches to "единовременно".
    chooseByKeys(frame->begin_period_Combo, kByDate);
    EXPECT_FALSE(frame->start_date_Edit->isEnabled());
    EXPECT_TRUE(frame->end_date_Edit->isEnabled());
    EXPECT_TRUE(frame->end_date_Label->isEnabled());
    EXPECT_EQ(frame->delivery_period_Combo->currentText(), QStringLiteral("единовременно"));

    // The method's terms come with it (none chosen), for the arrow keys.
    chooseByKeys(frame->begin_period_Combo, kFromStart);
    // Choosing a method loads its two terms but leaves none current (index -1), so the arrow keys
    // can start from the top.
    EXPECT_EQ(frame->delivery_period_Combo->count(), 2);
    EXPECT_EQ(frame->delivery_period_Combo->currentIndex(), -1);
    EXPECT_TRUE(frame->start_date_Edit->isEnabled());
    EXPECT_FALSE(frame->end_date_Edit->isEnabled());

    // Opening the term list loads them again.
    frame->delivery_period_Combo->showPopup();
    frame->delivery_period_Combo->hidePopup();
    EXPECT_EQ(frame->delivery_period_Combo->count(), 2);
    chooseByKeys(frame->delivery_period_Combo, kUntilEnd);
    EXPECT_TRUE(frame->start_date_Edit->isEnabled());
    EXPECT_TRUE(frame->end_date_Edit->isEnabled());

    // Without the start date the frame says so and stays open.
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата начала поставки\"!")});
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(logic->closeUp().isEmpty());
    EXPECT_TRUE(row.values.value(QStringLiteral("delivery_period")).isNull());

    // Button2 closes the pop-up without a check or a write.
    QTest::mouseClick(frame->Button2, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
}
