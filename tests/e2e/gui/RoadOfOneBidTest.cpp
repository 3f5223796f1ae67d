// The road of one bid through the real main window against the local
// exchange: a session, a goods group, a lot built from the keyboard with the
// server's lists, its payment terms and delivery period in their pop-ups,
// sent and confirmed, and the refreshed filed-bids view showing it.
#include "MainWindowFixture.h"
#include "discovery/gui/RovianDialogs.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "editor/gui/UUniForm.h"
#include "editor/gui/UslOplFrame.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/KeyInput.h"
#include "support/MessageBoxRecorder.h"
#include "support/ShowWatch.h"
#include "support/Wait.h"
#include "update/gui/FormSplashMebrun.h"
#include "views/gui/UniView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using test::chooseByKeys;
using test::retype;
using test::shownEditor;
using test::ShowWatch;

namespace {

// Each character goes out as a press and a release with Qt::Key_unknown and the character as the
// event's text, sent straight to target rather than to the focused widget, so a receiver that
// reads the text (a line edit, a list's keyboard search) gets the letters without a key code.
void typeInto(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}


// Each helper sets the keyboard and the current cell on the editor's tree directly, then drives
// the cell by keys; the lot row passed in must already exist.
class RoadOfOneBid : public test::MainWindowTest {
protected:
    // Null until a goods group has been chosen on the editing page; the test asserts on it after
    // that choice.
    TUniForm *editor() { return form.getUniFormObj(); }
    int col(const char *name) { return editor()->rows().columnOf(QString::fromUtf8(name)); }

    // A list cell: F4 opens the server's list, typing narrows it, Enter chooses.
    void chooseFromList(const QModelIndex &row, const char *column, const QString &typed, const QString &expected)
    {
        // Focus first, so that F4 reaches the tree with the row's cell current.
        QTreeView *tree = editor()->cxTreeList1;
        tree->setFocus();
        tree->setCurrentIndex(row.siblingAtColumn(col(column)));
        QTest::keyClick(tree, Qt::Key_F4);
        QComboBox *combo = shownEditor<QComboBox>(tree);
        ASSERT_NE(combo, nullptr) << column;
        // The drop-down is waited for because the list comes from the server before it shows.
        ASSERT_TRUE(test::waitUntil([combo] { return combo->view()->isVisible(); })) << column;
        typeInto(combo->view(), typed);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        // Editing over means the choice was committed, so the row's value can be read back and
        // compared as text.
        ASSERT_TRUE(test::waitUntil([tree] { return !static_cast<TUniTree *>(tree)->editing(); })) << column;
        EXPECT_EQ(editor()->rows().value(row, QString::fromUtf8(column)).toString(), expected) << column;
    }
    // A typed cell: the text, then Enter.
    void typeCell(const QModelIndex &row, const char *column, const QString &text)
    {
        QTreeView *tree = editor()->cxTreeList1;
        tree->setFocus();
        tree->setCurrentIndex(row.siblingAtColumn(col(column)));
        // The first character goes to the tree, which opens the cell's line edit; the rest go into
        // that edit. For "2401,5", "2" starts the edit and "401,5" is typed into it.
        typeInto(tree, text.left(1));
        QLineEdit *edit = shownEditor<QLineEdit>(tree);
        ASSERT_NE(edit, nullptr) << column;
        typeInto(edit, text.mid(1));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([tree] { return !static_cast<TUniTree *>(tree)->editing(); })) << column;
    }
    // Only opens the cell's pop-up; the caller checks the frame and the pop-up window.
    void openPopup(const QModelIndex &row, const char *column)
    {
        QTreeView *tree = editor()->cxTreeList1;
        tree->setFocus();
        tree->setCurrentIndex(row.siblingAtColumn(col(column)));
        QTest::keyClick(tree, Qt::Key_F4);
    }

};

TEST_F(RoadOfOneBid, ALotBuiltFromTheKeyboardIsSentAndShownInTheView)
{
    // Connect and choose the session.
    connectAs(QStringLiteral("demo"));
    // 512 is the session the local exchange offers for accepting bids.
    choose(form.name_session_LookCombo, 512);
    ASSERT_NE(form.UniView, nullptr);
    TUniView *view = form.UniView;
    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки"));
    form.tool_seek_TB->trigger();
    // The count of the trader's own sell bids before sending, so the view can later be checked for
    // exactly one more.
    const int before = view->page().model.rowCount();

    // The goods group on the editing page, then a new lot from the tool bar.
    form.cxPageControl1->setCurrentIndex(2);
    // The list is opened and hidden before the choice, as the fixture's choose does; processEvents
    // then lets the editor for the group be built.
    form.cbGoodsGroup->showPopup();
    const int group = form.cbGoodsGroup->findText(QStringLiteral("Нефтепродукты"));
    ASSERT_GE(group, 0);
    form.cbGoodsGroup->hidePopup();
    form.cbGoodsGroup->setCurrentIndex(group);
    QCoreApplication::processEvents();
    ASSERT_NE(editor(), nullptr);
    // The tool bar's add command makes the first and only lot, read back as lot(0).
    form.tool_add_TB->trigger();
    ASSERT_EQ(editor()->rows().lotCount(), 1);
    const QModelIndex lot = editor()->rows().lot(0);

    // The lot's fields, lists answered by the server for the row so far.
    chooseFromList(lot, "NAME_GOOD", QStringLiteral("Бен"), QStringLiteral("Бензин автомобильный"));
    chooseFromList(lot, "GRADE", QStringLiteral("АИ-95"), QStringLiteral("АИ-95-К5"));
    chooseFromList(lot, "ID_NAPRAV", QStringLiteral("прод"), QStringLiteral("продажа"));
    chooseFromList(lot, "DELIVERY_BASIS", QStringLiteral("Франко-скл"), QStringLiteral("Франко-склад продавца"));
    chooseFromList(lot, "VAL_NAME_ENG", QStringLiteral("BYN"), QStringLiteral("BYN"));
    // A comma decimal, as the locale expects; the view shows it back as "2 401,50" with a no-break
    // space.
    typeCell(lot, "START_PRICE", QStringLiteral("2401,5"));
    typeCell(lot, "LOT_VALUE", QStringLiteral("75"));
    chooseFromList(lot, "ACT", QStringLiteral("20"), QStringLiteral("20%"));

    // Payment terms: a full prepayment within 5 days of the deal.
    openPopup(lot, "USL_OPL");
    TUslOplFrame *terms = editor()->uslOplFrame();
    ASSERT_NE(terms, nullptr);
    ASSERT_NE(editor()->openPopupWindow(), nullptr);
    chooseByKeys(terms->cxLookupComboBox2, QStringLiteral("с даты регистрации биржевой сделки"));
    retype(terms->cxMaskEditPrepDay, QStringLiteral("5"));
    // Enter goes to whatever holds the keyboard inside the frame; the frame saves and closes, and
    // if it stays open the recorded box texts explain why.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(editor()->openPopupWindow(), nullptr) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(editor()->rows().value(lot, u"USL_OPL").toString().startsWith(QStringLiteral("Предоплата 100%")));

    // Delivery period: within 30 calendar days of the deal.
    openPopup(lot, "delivery_period");
    TDeliveryPeriodFrame *delivery = editor()->uslPostFrame();
    ASSERT_NE(delivery, nullptr);
    ASSERT_NE(editor()->openPopupWindow(), nullptr);
    chooseByKeys(delivery->begin_period_Combo, QStringLiteral("с даты регистрации биржевой сделки"));
    // The term list is asked for when it opens.
    delivery->delivery_period_Combo->setFocus();
    // Alt+Down opens the closed list, which asks the server for its terms only at that moment.
    QTest::keyClick(delivery->delivery_period_Combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(test::waitUntil([&] { return delivery->delivery_period_Combo->view()->isVisible(); }));
    const int term = delivery->delivery_period_Combo->findText(QStringLiteral("в течение 30 календарных дней"));
    ASSERT_GE(term, 0);
    // The row is made current in the open view and Enter takes it, as choosing by keys would.
    delivery->delivery_period_Combo->view()->setCurrentIndex(delivery->delivery_period_Combo->model()->index(term, 0));
    QTest::keyClick(delivery->delivery_period_Combo->view(), Qt::Key_Return);
    ASSERT_EQ(delivery->delivery_period_Combo->currentText(), QStringLiteral("в течение 30 календарных дней"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(editor()->openPopupWindow(), nullptr) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_FALSE(editor()->rows().value(lot, u"delivery_period").toString().isEmpty());

    // Send, confirm; the server's answer; the rows stay.
    editor()->rows().setFocusedRow(lot);
    boxes.clear();
    // Yes answers the confirmation box; the server's answer is recorded as a later box, so at
    // least two are expected.
    boxes.answerNext(MsgResult::Yes);
    form.tool_send_TB->trigger();
    ASSERT_GE(boxes.shown().size(), 2) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Подать заявки"));
    // Sending keeps the lot in the editor.
    EXPECT_EQ(editor()->rows().lotCount(), 1);
    EXPECT_EQ(boxes.shown().last().text, QStringLiteral("Заявка передана! Проверьте ее наличие в торговой системе!"));

    // The filed bids, refreshed once, show the new lot with its amounts.
    form.cxPageControl1->setCurrentIndex(0);
    // Showing the view's page again is expected to show one more bid than before sending.
    ASSERT_EQ(view->page().model.rowCount(), before + 1) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    const auto &m = view->page().model;
    bool found = false;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex i = m.index(r, 0);
        // Matched by displayed amounts rather than by position, since the view's order is not
        // fixed here.
        if (m.displayText(i.siblingAtColumn(m.columnIndex(u"START_PRICE"))) == QStringLiteral("2\u00A0401,50")
            && m.displayText(i.siblingAtColumn(m.columnIndex(u"LOT_VALUE"))) == QStringLiteral("75"))
            found = true;
    }
    EXPECT_TRUE(found);
}

} // namespace
