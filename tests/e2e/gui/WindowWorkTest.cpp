// A trader's day in the main window against the local exchange: the right
// lot deleted or none, views that show what their selectors say, every main
// command from the keyboard without taking keys from text fields, unsent
// editor rows never dropped without a word, and texts shown whole.
#include "MainWindowFixture.h"
#include "editor/gui/UUniForm.h"
#include "support/KeyInput.h"
#include "support/Wait.h"
#include "support/WholeText.h"
#include "views/gui/UniView.h"
#include "views/gui/depositForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tramelo;
using test::captionsShownWhole;
using test::chooseByKeys;
using test::entriesShownWhole;

namespace {

class WindowWork : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        connectAs(QStringLiteral("demo"));
        choose(form.name_session_LookCombo, 512);
        ASSERT_NE(form.UniView, nullptr);
        activate();
    }

    // The login and the notices were windows of their own, and the lists
    // open windows too: keys reach the main window's commands once it is
    // the active window again.
    void activate()
    {
        QCoreApplication::processEvents();
        form.activateWindow();
        ASSERT_TRUE(test::waitUntil([this] { return QApplication::activeWindow() == &form; }, 5000));
    }

    TUniView *view() { return form.UniView; }

    // Direction and view chosen from the keyboard, as a trader does.
    void show(const QString &direction, const QString &viewName)
    {
        chooseByKeys(view()->cbxNaprav, direction);
        chooseByKeys(view()->cbxView, viewName);
    }

    // The lot as the delete question names it.
    QString lotText(int idGood)
    {
        const QModelIndex lot = view()->page().model.indexOfGood(idGood);
        return QStringLiteral("Лот № ") + view()->page().model.value(lot, u"NUM_LOT").toString()
               + QStringLiteral(": ") + view()->page().model.value(lot, u"NAME_GOOD").toString();
    }

    // Takes a filed lot of the trader's into the editor (F4 on the view).
    TUniForm *editOwnLot(int idGood)
    {
        show(QStringLiteral("продажа"), QStringLiteral("Мои заявки"));
        view()->cxDBTreeList1->setFocus();
        view()->focusRow(view()->page().model.indexOfGood(idGood));
        QTest::keyClick(view()->cxDBTreeList1, Qt::Key_F4);
        return form.getUniFormObj();
    }

    static const MessageBoxRequest *find(const QList<MessageBoxRequest> &shown, const QString &start)
    {
        for (const MessageBoxRequest &r : shown)
            if (r.text.startsWith(start))
                return &r;
        return nullptr;
    }
};

// The delete question names the lot, and its default answer is No: after a
// deletion the focus is on the next lot, and a second Delete and Enter keeps
// it.
TEST_F(WindowWork, TheDeleteQuestionNamesTheLotAndEnterKeepsIt)
{
    choose(form.name_session_LookCombo, 515); // many lots of the trader's
    activate();
    show(QStringLiteral("продажа"), QStringLiteral("Мои заявки"));
    ASSERT_EQ(form.iMyBidIsSelected, 1);
    TUniViewModel &m = view()->page().model;
    ASSERT_GE(m.rowCount(), 2);
    QTreeView *tree = view()->cxDBTreeList1;
    tree->setFocus();
    const int first = m.value(m.index(0, 0), u"id_good").toInt();
    const int second = m.value(m.index(1, 0), u"id_good").toInt();
    const QString firstLot = lotText(first), secondLot = lotText(second);
    ASSERT_NE(firstLot, secondLot);

    // Asked, named, answered No: nothing goes.
    view()->focusRow(m.indexOfGood(first));
    boxes.answerNext(MsgResult::No);
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown().size(), 1) << qPrintable(boxes.texts().join(u'|'));
    const MessageBoxRequest &question = boxes.shown().first();
    EXPECT_EQ(question.text,
              QStringLiteral("Вы действительно хотите удалить выбранный Вами лот из торговой системы?\n\n") + firstLot);
    EXPECT_EQ(question.caption, QStringLiteral("Подтверждение удаления лота"));
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.defaultButton, MsgResult::No);
    EXPECT_TRUE(m.indexOfGood(first).isValid());

    // Yes: the lot goes and the focus moves on to the next one.
    boxes.clear();
    boxes.answerNext(MsgResult::Yes);
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_FALSE(m.indexOfGood(first).isValid());
    ASSERT_EQ(view()->focusedRow(), m.indexOfGood(second));

    // The same keys again name the next lot; Enter (No) keeps it.
    boxes.clear();
    boxes.answerNext(MsgResult::No); // Enter: the default answer
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_TRUE(boxes.shown().first().text.endsWith(secondLot)) << qPrintable(boxes.shown().first().text);
    EXPECT_TRUE(m.indexOfGood(second).isValid());
}

// Changing the direction, the view or the page size shows the rows they
// select at once; clearing the filter shows every row again.
TEST_F(WindowWork, TheViewsSelectorsAndTheFilterShowTheirRowsAtOnce)
{
    TUniViewModel &m = view()->page().model;
    chooseByKeys(view()->cbxNaprav, QStringLiteral("продажа"));
    EXPECT_EQ(m.rowCount(), 0) << "nothing until the view is chosen too";
    chooseByKeys(view()->cbxView, QStringLiteral("Все заявки"));
    const int all = m.rowCount();
    ASSERT_GT(all, 0);
    EXPECT_EQ(form.iMyBidIsSelected, 0);
    EXPECT_FALSE(form.tool_del_TB->isEnabled());

    chooseByKeys(view()->cbxView, QStringLiteral("Мои заявки"));
    const int mine = m.rowCount();
    EXPECT_LT(mine, all);
    EXPECT_EQ(form.iMyBidIsSelected, 1);
    EXPECT_TRUE(form.tool_del_TB->isEnabled());
    for (int r = 0; r < mine; ++r)
        EXPECT_EQ(m.value(m.index(r, 0), u"id_trader").toInt(), 77);

    chooseByKeys(view()->cbxNaprav, QStringLiteral("покупка"));
    EXPECT_EQ(view()->page().direction, QStringLiteral("покупка"));
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_EQ(m.value(m.index(r, 0), u"id_trader").toInt(), 77);

    // A filter that finds nothing, then its clear button.
    chooseByKeys(view()->cbxNaprav, QStringLiteral("продажа"));
    chooseByKeys(view()->cbxView, QStringLiteral("Все заявки"));
    const int nameColumn = m.columnIndex(u"NAME_GOOD");
    view()->setFilterText(nameColumn, QStringLiteral("нет такого товара"));
    QTest::keyClick(view()->cxDBTreeList1, Qt::Key_F5);
    EXPECT_EQ(m.rowCount(), 0);
    boxes.clear();
    QTest::mouseClick(view()->btnFilter, Qt::LeftButton);
    EXPECT_TRUE(view()->filterText(nameColumn).isEmpty());
    EXPECT_EQ(m.rowCount(), all);

    // The page size: 81 bids of session 515 on pages of 30.
    choose(form.name_session_LookCombo, 515);
    activate();
    show(QStringLiteral("продажа"), QStringLiteral("Все заявки"));
    EXPECT_EQ(form.UniView->page().model.rowCount(), 40);
    chooseByKeys(form.UniView->cbxPageSize, QStringLiteral("30"));
    EXPECT_EQ(form.UniView->page().model.rowCount(), 30);
    EXPECT_EQ(form.UniView->cxScrollBar1->maximum(), 3);

    // The archive: an archived session chosen after the selectors shows its rows.
    form.cxPageControl1->setCurrentIndex(1);
    TUniArchView *arch = form.UniArchView;
    chooseByKeys(arch->cbxNaprav, QStringLiteral("продажа"));
    chooseByKeys(arch->cbxView, QStringLiteral("Все заявки"));
    EXPECT_EQ(arch->page().model.rowCount(), 0);
    EXPECT_FALSE(boxes.texts().contains(QStringLiteral("Не выбрана сессия из архива!")));
    choose(arch->name_session_LookCombo, 480);
    activate();
    EXPECT_GT(arch->page().model.rowCount(), 0);
    EXPECT_EQ(arch->page().id_session_view, 480);
}

// The commands from the keyboard, and the keys a text field keeps.
TEST_F(WindowWork, CommandsRunFromTheKeyboardAndTextFieldsKeepTheirKeys)
{
    choose(form.name_session_LookCombo, 515);
    activate();
    show(QStringLiteral("продажа"), QStringLiteral("Мои заявки"));
    TUniView *v = view();
    ASSERT_GT(v->page().model.rowCount(), 0);
    QSignalSpy added(form.tool_add, &QAction::triggered), deleted(form.tool_del, &QAction::triggered);

    // A filter field keeps Delete and Insert.
    auto *filter = qobject_cast<QLineEdit *>(v->cxTreeList1->cellWidget(0, v->page().model.columnIndex(u"NUM_LOT")));
    ASSERT_NE(filter, nullptr);
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("12"));
    filter->setCursorPosition(0);
    QTest::keyClick(filter, Qt::Key_Delete);
    QTest::keyClick(filter, Qt::Key_Insert);
    EXPECT_EQ(filter->text(), QStringLiteral("2"));
    // So does the text of a filter drop-down.
    auto *dropDown = qobject_cast<QComboBox *>(v->cxTreeList1->cellWidget(0, v->page().model.columnIndex(u"NAME_GOOD")));
    ASSERT_NE(dropDown, nullptr);
    dropDown->lineEdit()->setFocus();
    QTest::keyClicks(dropDown->lineEdit(), QStringLiteral("ab"));
    dropDown->lineEdit()->setCursorPosition(0);
    QTest::keyClick(dropDown->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(dropDown->currentText(), QStringLiteral("b"));
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.texts().join(u'|'));
    filter->clear();
    dropDown->setEditText(QString());

    // F5 searches, F3 opens and closes the details, Ctrl+D the deposit window.
    QTreeView *tree = v->cxDBTreeList1;
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_GT(v->page().model.rowCount(), 0);
    v->focusRow(v->page().model.index(0, 0));
    QTest::keyClick(tree, Qt::Key_F3);
    QTRY_VERIFY(v->btnInfo->isChecked());
    EXPECT_TRUE(v->side_Panel->isVisible());
    QTest::keyClick(tree, Qt::Key_F3);
    QTRY_VERIFY(!v->side_Panel->isVisible());
    ASSERT_FALSE(v->depositBtn->isHidden()) << "session 515 has deposit figures";
    QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY(v->depositForm && v->depositForm->isVisible());
    activate();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY(!v->depositForm->isVisible());

    // Delete on the bid tree asks about the focused lot.
    v->focusRow(v->page().model.index(0, 0));
    boxes.answerNext(MsgResult::No);
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(boxes.shown().value(0).caption, QStringLiteral("Подтверждение удаления лота"));
    boxes.clear();

    // F4 takes the lot into the editor; there Insert adds a lot and
    // Ctrl+Enter sends the focused one.
    const int idGood = v->page().model.value(v->page().model.index(0, 0), u"id_good").toInt();
    v->focusRow(v->page().model.indexOfGood(idGood));
    QTest::keyClick(tree, Qt::Key_F4);
    ASSERT_EQ(form.cxPageControl1->currentIndex(), 2);
    TUniForm *editor = form.getUniFormObj();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->rows().lotCount(), 1);
    editor->cxTreeList1->setFocus();
    QTest::keyClick(editor->cxTreeList1, Qt::Key_Insert);
    EXPECT_EQ(editor->rows().lotCount(), 2);
    EXPECT_EQ(added.count(), 1);
    editor->rows().setFocusedRow(editor->rows().lot(0));
    boxes.answerNext(MsgResult::No);
    QTest::keyClick(editor->cxTreeList1, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Подать заявки"));
}

// Leaving the program with unsent lots asks first, No being the default;
// a lot the exchange accepted is no longer unsent until it changes again.
TEST_F(WindowWork, ExitAsksBeforeUnsentLotsAreLost)
{
    TUniForm *editor = editOwnLot(1001);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->rows().lotCount(), 1);
    EXPECT_EQ(form.unsentLotCount(), 1);

    // "Файл → Выход" (Ctrl+Q): asked, No keeps the window and the rows.
    boxes.clear();
    boxes.answerNext(MsgResult::No);
    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(boxes.shown().size(), 1) << qPrintable(boxes.texts().join(u'|'));
    const MessageBoxRequest &ask = boxes.shown().first();
    EXPECT_EQ(ask.text, QStringLiteral("В редакторе есть неотправленные заявки: 1.\n"
                                       "При выходе из программы они будут потеряны. Выйти?"));
    EXPECT_EQ(ask.defaultButton, MsgResult::No);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(editor->rows().lotCount(), 1);
    // Closing the window asks the same.
    boxes.clear();
    boxes.answerNext(MsgResult::No);
    form.close();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(form.isVisible());

    // Sent and accepted: nothing to lose, nothing asked.
    boxes.clear();
    editor->rows().setFocusedRow(editor->rows().lot(0));
    boxes.answerNext(MsgResult::Yes);
    form.tool_send_TB->trigger();
    ASSERT_EQ(boxes.lastText(), QStringLiteral("Заявка передана! Проверьте ее наличие в торговой системе!"))
        << qPrintable(boxes.texts().join(u'|'));
    EXPECT_EQ(form.unsentLotCount(), 0);
    // Changed after the send: unsent again.
    const int price = editor->rows().columnOf(u"START_PRICE");
    ASSERT_GE(price, 0);
    editor->rows().setValue(editor->rows().lot(0), price, 2400);
    EXPECT_EQ(form.unsentLotCount(), 1);
    // A lot added and then deleted leaves nothing behind.
    form.tool_add_TB->trigger();
    EXPECT_EQ(form.unsentLotCount(), 2);
    editor->rows().setFocusedRow(editor->rows().lot(1));
    boxes.answerNext(MsgResult::Yes);
    form.tool_del_TB->trigger();
    EXPECT_EQ(form.unsentLotCount(), 1);

    boxes.clear();
    boxes.answerNext(MsgResult::Yes);
    form.my_exit->trigger();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_FALSE(form.isVisible());
}

// Choosing another session with unsent lots: the trader clears them, keeps
// them or stays; nothing asked without unsent lots.
TEST_F(WindowWork, ASessionChangeAsksWhatBecomesOfUnsentLots)
{
    TUniForm *editor = editOwnLot(1001);
    ASSERT_NE(editor, nullptr);
    const QString group = form.cbGoodsGroup->currentText();
    ASSERT_FALSE(group.isEmpty());

    // Cancel (the default): the session shown stays, with its rows.
    boxes.clear();
    boxes.answerNext(MsgResult::Cancel);
    choose(form.name_session_LookCombo, 515);
    activate();
    ASSERT_EQ(boxes.shown().size(), 1) << qPrintable(boxes.texts().join(u'|'));
    const MessageBoxRequest &ask = boxes.shown().first();
    EXPECT_EQ(ask.caption, QStringLiteral("Смена сессии"));
    EXPECT_EQ(ask.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ask.defaultButton, MsgResult::Cancel);
    EXPECT_TRUE(ask.text.startsWith(QStringLiteral("В редакторе есть неотправленные заявки: 1.")));
    EXPECT_TRUE(ask.text.contains(QStringLiteral("сессию № 515")));
    EXPECT_TRUE(ask.text.contains(QStringLiteral("остаться на сессии № 512")));
    EXPECT_EQ(form.id_session, 512);
    EXPECT_EQ(form.number_ses_Label->text(), QStringLiteral("512"));
    EXPECT_EQ(form.name_session_LookCombo->editValue().toInt(), 512);
    EXPECT_EQ(dm.sessions_CDS.findField(u"id_session")->value().toInt(), 512);
    EXPECT_EQ(form.my_bid_Panel->text(), group);
    EXPECT_EQ(editor->rows().lotCount(), 1);

    // No: the new session, the rows kept.
    boxes.clear();
    boxes.answerNext(MsgResult::No);
    choose(form.name_session_LookCombo, 515);
    activate();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(form.id_session, 515);
    EXPECT_EQ(form.getUniFormObj(), editor);
    EXPECT_EQ(editor->rows().lotCount(), 1);

    // Yes: the editors go with their rows; the next goods group builds anew.
    boxes.clear();
    boxes.answerNext(MsgResult::Yes);
    choose(form.name_session_LookCombo, 512);
    activate();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(form.id_session, 512);
    EXPECT_TRUE(form.FormList.isEmpty());
    EXPECT_EQ(form.getUniFormObj(), nullptr);
    EXPECT_EQ(form.current_form, 0);
    EXPECT_TRUE(form.my_bid_Panel->text().isEmpty());
    EXPECT_EQ(form.unsentLotCount(), 0);

    // Without unsent lots nothing is asked.
    boxes.clear();
    choose(form.name_session_LookCombo, 515);
    activate();
    EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.texts().join(u'|'));
    EXPECT_EQ(form.id_session, 515);
}

// Lists and panels show their texts whole: the session and archive lists,
// the goods groups (no stray caption), the details panel's labels, the
// band captions of both views; a cell cut short shows its text on hover.
TEST_F(WindowWork, ListsAndPanelsShowTheirTextsWhole)
{
    show(QStringLiteral("продажа"), QStringLiteral("Все заявки"));
    TUniView *shown = view();
    const int rows = shown->page().model.rowCount();
    ASSERT_GT(rows, 0);
    TLookupCombo *sessions = form.name_session_LookCombo;
    sessions->showPopup();
    auto *list = qobject_cast<QTreeView *>(sessions->view());
    ASSERT_NE(list, nullptr);
    const int time = sessions->source()->fieldColumn(QStringLiteral("TIME_BEGIN"));
    EXPECT_TRUE(captionsShownWhole(list->header()));
    for (const char *field : {"NAME_SESSION", "TIME_BEGIN", "ID_SESSION"})
        EXPECT_TRUE(entriesShownWhole(list, sessions->source()->fieldColumn(QString::fromLatin1(field)))) << field;
    EXPECT_GE(list->header()->sectionSize(time), 110);
    sessions->hidePopup();
    // Closed without a choice, the list changed nothing: the rows shown stay.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.UniView, shown);
    EXPECT_EQ(shown->page().model.rowCount(), rows);
    EXPECT_EQ(sessions->editValue().toInt(), 512);
    EXPECT_EQ(dm.sessions_CDS.findField(u"id_session")->value().toInt(), 512);

    form.cxPageControl1->setCurrentIndex(1);
    TLookupCombo *archived = form.UniArchView->name_session_LookCombo;
    archived->showPopup();
    auto *archList = qobject_cast<QTreeView *>(archived->view());
    ASSERT_NE(archList, nullptr);
    EXPECT_TRUE(entriesShownWhole(archList, archived->source()->fieldColumn(QStringLiteral("TIME_BEGIN"))));
    EXPECT_TRUE(entriesShownWhole(archList, archived->source()->fieldColumn(QStringLiteral("NAME_SESSION"))));
    archived->hidePopup();

    form.cxPageControl1->setCurrentIndex(2);
    form.cbGoodsGroup->showPopup();
    auto *groups = qobject_cast<QTreeView *>(form.cbGoodsGroup->view());
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->isHeaderHidden()) << "a plain list has no caption";
    ASSERT_GT(form.cbGoodsGroup->count(), 0);
    EXPECT_TRUE(entriesShownWhole(groups, 0));
    form.cbGoodsGroup->hidePopup();

    // The views' captions before any search, and the details panel's labels.
    form.cxPageControl1->setCurrentIndex(0);
    EXPECT_TRUE(test::waitUntil([&] { return bool(captionsShownWhole(view()->cxDBTreeList1->header())); }, 5000))
        << captionsShownWhole(view()->cxDBTreeList1->header()).message();
    show(QStringLiteral("продажа"), QStringLiteral("Мои заявки"));
    view()->focusRow(view()->page().model.index(0, 0));
    QTest::mouseClick(view()->btnInfo, Qt::LeftButton);
    ASSERT_TRUE(view()->side_Panel->isVisible());
    for (QTreeWidget *details : {view()->cxTreeList2, view()->cxTreeList3}) {
        ASSERT_GT(details->topLevelItemCount(), 0);
        QCoreApplication::processEvents();
        for (int i = 0; i < details->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = details->topLevelItem(i);
            for (int c = 0; c < 2; ++c) {
                const QRect cell = details->visualItemRect(item).adjusted(0, 0, 0, 0);
                const QRect room(0, 0, details->header()->sectionSize(c) - 8, cell.height());
                EXPECT_TRUE(textShownWhole(details->font(), item->text(c), room, true))
                    << qPrintable(item->text(c)) << " in " << room.width() << "x" << room.height();
            }
        }
    }
}

} // namespace
