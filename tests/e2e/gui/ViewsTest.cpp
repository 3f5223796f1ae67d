// The session panel and the bid views end to end: the real main window, its
// views and commands against the local exchange.
#include "MainWindowFixture.h"
#include "discovery/gui/RovianDialogs.h"
#include "editor/EditorHost.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/ShowWatch.h"
#include "support/Wait.h"
#include "update/gui/FormSplashMebrun.h"
#include "views/gui/UniView.h"
#include "views/gui/depositForm.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tramelo;
using test::ShowWatch;

namespace {

class Views : public test::MainWindowTest {
protected:
    void seek() { form.tool_seek_TB->trigger(); }
};

TEST_F(Views, ATraderChoosesASessionBrowsesDeletesAndReadsTheArchive)
{
    connectAs(QStringLiteral("demo"));
    EXPECT_TRUE(form.number_ses_Label->isHidden());

    // Closing the list without a choice changes nothing.
    form.name_session_LookCombo->showPopup();
    form.name_session_LookCombo->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.number_ses_Label->isHidden());
    EXPECT_EQ(form.UniView, nullptr);

    choose(form.name_session_LookCombo, 512);
    EXPECT_EQ(form.id_session, 512);
    EXPECT_EQ(form.number_ses_Label->text(), QStringLiteral("512"));
    EXPECT_FALSE(form.number_ses_Label->isHidden());
    EXPECT_EQ(form.stage_session_Label->text(), QStringLiteral("Прием заявок"));
    EXPECT_EQ(CurrentSessionType().toInt(), 1);
    EXPECT_DOUBLE_EQ(form.vPriceStepPercent.toDouble(), 0.5);
    EXPECT_TRUE(form.cxPageControl1->isEnabled());
    ASSERT_NE(form.UniView, nullptr);
    ASSERT_NE(form.UniArchView, nullptr);
    EXPECT_TRUE(form.tool_seek_TB->isEnabled());
    EXPECT_FALSE(form.tool_edit_TB->isEnabled());

    // Nothing is loaded until direction and view are chosen.
    TUniView *view = form.UniView;
    seek();
    EXPECT_EQ(view->page().model.rowCount(), 0);

    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Все заявки"));
    seek();
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    const int allLots = view->page().model.rowCount();
    EXPECT_GE(allLots, 3);
    EXPECT_EQ(view->pnlAllLot->text(), QString::number(allLots));
    EXPECT_EQ(view->lblCurList->text(), QStringLiteral("1"));
    EXPECT_EQ(view->pnlViewAct->text(), QStringLiteral("1-40"));
    EXPECT_FALSE(form.tool_del_TB->isEnabled());
    EXPECT_TRUE(form.tool_edit_TB->isEnabled());
    // The rejection reason shows only in its own view.
    const int reason = view->page().model.columnIndex(u"REASON_REJECTION");
    ASSERT_GE(reason, 0);
    EXPECT_TRUE(view->cxDBTreeList1->isColumnHidden(reason));
    EXPECT_TRUE(view->cxTreeList1->isColumnHidden(reason));

    // Deleting is refused outside "Мои заявки".
    form.tool_del_TB->setEnabled(true);
    form.tool_del_TB->trigger();
    EXPECT_EQ(boxes.lastText(),
              QStringLiteral("Удаление заявки в режиме просмотра,отличном от \"Мои заявки\", невозможно!"));
    boxes.clear();

    // The filter row sits over the bid tree's columns.
    const QList<int> visible = view->page().model.visibleColumns();
    ASSERT_FALSE(visible.isEmpty());
    EXPECT_EQ(view->cxTreeList1->columnWidth(visible.first()),
              view->cxDBTreeList1->header()->sectionSize(visible.first()));
    // A filter narrows the count; clearing it brings every lot back.
    const int nameColumn = view->page().model.columnIndex(u"NAME_GOOD");
    ASSERT_GE(nameColumn, 0);
    view->setFilterText(nameColumn, QStringLiteral("zzz-no-such-goods"));
    seek();
    EXPECT_EQ(view->page().model.rowCount(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("По заданным условиям заявки не найдены")});
    boxes.clear();
    view->btnFilterClick();
    seek();
    EXPECT_EQ(view->page().model.rowCount(), allLots);

    // Details of the first lot.
    view->focusRow(view->page().model.index(0, 0));
    QTest::mouseClick(view->btnInfo, Qt::LeftButton);
    EXPECT_TRUE(view->btnInfo->isChecked());
    EXPECT_FALSE(view->side_Panel->isHidden());
    EXPECT_GT(view->cxTreeList3->topLevelItemCount(), 0);
    EXPECT_TRUE(view->participant_Block->isHidden()); // only the trader's own views show the participant
    QTest::mouseClick(view->btnInfo, Qt::LeftButton);
    EXPECT_TRUE(view->side_Panel->isHidden());

    // The trader's own bids: delete is enabled, a lot goes, the focus moves on.
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки"));
    seek();
    EXPECT_EQ(form.iMyBidIsSelected, 1);
    EXPECT_TRUE(form.tool_del_TB->isEnabled());
    const int mine = view->page().model.rowCount();
    ASSERT_GE(mine, 1);
    const QModelIndex lot = view->page().model.indexOfGood(1001);
    ASSERT_TRUE(lot.isValid());
    // A sub-lot focused deletes its whole lot.
    ASSERT_GT(view->page().model.rowCount(lot), 0);
    view->focusRow(view->page().model.index(0, 0, lot));
    boxes.answerNext(MsgResult::Yes);
    form.tool_del_TB->trigger();
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Подтверждение удаления лота"));
    // The refresh after it may find nothing left; no failure is reported.
    for (const QString &text : boxes.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("удалить выбранный лот!")) || text.contains(QStringLiteral("Ошибка")))
            << qPrintable(text);
    EXPECT_FALSE(view->page().model.indexOfGood(1001).isValid());
    EXPECT_FALSE(view->page().model.indexOfGood(1002).isValid());
    EXPECT_EQ(view->page().model.rowCount(), mine - 1);
    EXPECT_FALSE(form.tool_del_TB->isChecked());
    boxes.clear();

    // "отделом" leaves delete disabled and shows the reason column.
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки, отклоненные отделом"));
    seek();
    EXPECT_EQ(form.iMyBidIsSelected, 0);
    EXPECT_FALSE(form.tool_del_TB->isEnabled());
    EXPECT_FALSE(view->cxDBTreeList1->isColumnHidden(reason));
    EXPECT_FALSE(view->cxTreeList1->isColumnHidden(reason));

    // The archive: a search without an archived session only warns.
    form.cxPageControl1->setCurrentIndex(1);
    EXPECT_FALSE(form.tool_del_TB->isEnabled());
    TUniArchView *arch = form.UniArchView;
    seek();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("Не выбрана сессия из архива!"));
    boxes.clear();
    choose(arch->name_session_LookCombo, 480);
    EXPECT_EQ(arch->number_ses_Label->text(), QStringLiteral("480"));
    EXPECT_FALSE(arch->number_ses_Label->isHidden());
    EXPECT_EQ(arch->cbxView->count(), 2);
    EXPECT_TRUE(arch->depositBtn->isHidden());
    arch->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    arch->cbxView->setCurrentText(QStringLiteral("Все заявки"));
    seek();
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_GT(arch->page().model.rowCount(), 0);
    EXPECT_EQ(arch->page().id_session_view, 480);
    // The main window's session is untouched.
    EXPECT_EQ(form.id_session, 512);
}

TEST_F(Views, PagesAndTheDepositWindow)
{
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 515);
    TUniView *view = form.UniView;
    ASSERT_NE(view, nullptr);
    // The probe found figures: the button shows, released, the window hidden.
    EXPECT_FALSE(view->depositBtn->isHidden());
    EXPECT_FALSE(view->depositBtn->isChecked());
    ASSERT_NE(view->depositForm, nullptr);
    EXPECT_TRUE(view->depositForm->isHidden());

    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Все заявки"));
    seek();
    const int total = view->pnlAllLot->text().toInt();
    ASSERT_GT(total, 80);
    EXPECT_EQ(view->page().model.rowCount(), 40);
    EXPECT_EQ(view->cxScrollBar1->maximum(), (total + 39) / 40);
    // Paging through the status bar's scroll bar.
    view->cxScrollBar1->setValue(3);
    EXPECT_EQ(view->lblCurList->text(), QStringLiteral("3"));
    EXPECT_EQ(view->pnlViewAct->text(), QStringLiteral("81-120"));
    EXPECT_EQ(view->page().model.rowCount(), total - 80);
    // A new search starts from the first page again.
    seek();
    EXPECT_EQ(view->cxScrollBar1->value(), 1);
    EXPECT_EQ(view->pnlViewAct->text(), QStringLiteral("1-40"));

    // The deposit window opens with the button and closes with it.
    QTest::mouseClick(view->depositBtn, Qt::LeftButton);
    EXPECT_TRUE(view->depositBtn->isChecked());
    EXPECT_TRUE(view->depositForm->isVisible());
    EXPECT_EQ(view->depositForm->windowTitle(), QStringLiteral("Задаток"));
    EXPECT_GT(view->depositForm->model().rowCount(), 0);
    // Leaving the tab hides it; coming back shows it again.
    form.cxPageControl1->setCurrentIndex(2);
    EXPECT_TRUE(view->depositForm->isHidden());
    form.cxPageControl1->setCurrentIndex(0);
    EXPECT_TRUE(view->depositForm->isVisible());
    // Its close box releases the button.
    view->depositForm->close();
    EXPECT_FALSE(view->depositBtn->isChecked());
}

TEST_F(Views, A1366By768WindowShowsTheWholeSessionPanel)
{
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 512);
    form.showNormal();
    form.resize(1366, 768);
    auto *strip = form.findChild<QScrollArea *>(QStringLiteral("panels_Strip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return form.width() == 1366 && !strip->horizontalScrollBar()->isVisible(); }, 5000))
        << form.width() << " " << strip->horizontalScrollBar()->maximum();
    EXPECT_LE(form.session_Panel->geometry().right(), strip->viewport()->width());
    // The trader's name wraps within its cell rather than being cut.
    const QTableWidget *g = form.cxGrid1TableView1;
    const QString name = g->item(0, Tmain_Form::FIOColumn)->text();
    const QRect needed = g->fontMetrics().boundingRect(QRect(0, 0, g->columnWidth(Tmain_Form::FIOColumn) - 8, 1000),
                                                       Qt::TextWordWrap, name);
    EXPECT_GE(g->rowHeight(0), needed.height());
}

TEST_F(Views, RestoringTheWindowKeepsBothFilterRowsOverTheirColumns)
{
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 512);
    const auto aligned = [](TUniView *v) {
        const QList<int> visible = v->page().model.visibleColumns();
        for (int i = 0; i + 1 < visible.size(); ++i) {
            if (v->cxTreeList1->columnWidth(visible[i]) != v->cxDBTreeList1->header()->sectionSize(visible[i]))
                return false;
        }
        return !visible.isEmpty();
    };
    form.showMaximized();
    EXPECT_TRUE(test::waitUntil([&] { return aligned(form.UniView); }, 5000));
    form.showNormal();
    form.resize(1100, 700);
    form.cxPageControl1->setCurrentIndex(1);
    EXPECT_TRUE(test::waitUntil([&] { return aligned(form.UniView) && aligned(form.UniArchView); }, 5000));
}

TEST_F(Views, SearchWithoutASessionAsksForOne)
{
    connectAs(QStringLiteral("demo"));
    form.tool_seek_TB->setEnabled(true);
    form.tool_seek_TB->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("Необходимо произвести выбор сессии!"));
    EXPECT_FALSE(form.tool_seek_TB->isChecked());
}

} // namespace
