// The editing page of the main window end to end: goods groups, editors kept
// per bid type, adding rows and taking a filed lot into the editor.
#include "MainWindowFixture.h"
#include "discovery/gui/RovianDialogs.h"
#include "editor/gui/UUniForm.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/ShowWatch.h"
#include "update/gui/FormSplashMebrun.h"
#include "views/gui/UniView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace tramelo;
using test::ShowWatch;

namespace {

class EditorWorkspace : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        connectAs(QStringLiteral("demo"));
        chooseSession(512);
    }

    void chooseSession(int id) { choose(form.name_session_LookCombo, id); }

    // Opens the goods-group list and chooses a group by name.
    void chooseGroup(const QString &name)
    {
        form.cbGoodsGroup->showPopup();
        const int i = form.cbGoodsGroup->findText(name);
        ASSERT_GE(i, 0) << qPrintable(name);
        form.cbGoodsGroup->hidePopup();
        form.cbGoodsGroup->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }

};

TEST_F(EditorWorkspace, GoodsGroupsShowTheirOwnEditorsWithTheirRows)
{
    chooseSession(514); // two goods groups
    form.cxPageControl1->setCurrentIndex(2);
    // Nothing to add to before a goods group is chosen.
    form.tool_add_TB->trigger();
    EXPECT_TRUE(form.FormList.isEmpty());

    chooseGroup(QStringLiteral("Нефтепродукты"));
    EXPECT_EQ(form.my_bid_Panel->text(), QStringLiteral("Нефтепродукты"));
    ASSERT_EQ(form.FormList.size(), 1);
    TUniForm *oil = form.getUniFormObj();
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(form.current_form, form.findItem().toInt());
    EXPECT_TRUE(form.tool_add_TB->isEnabled());
    EXPECT_TRUE(form.tool_send_TB->isEnabled());
    EXPECT_FALSE(form.tool_seek_TB->isEnabled());

    // A lot, then a sub-row of it from the sub-row's focus.
    form.tool_add_TB->trigger();
    ASSERT_EQ(oil->rows().lotCount(), 1);
    EXPECT_EQ(form.lblBidsCounter->text(), QStringLiteral("1"));
    const QModelIndex lot = oil->rows().lot(0);
    const QModelIndex sub = oil->rows().AddSubRow(lot);
    oil->rows().setFocusedRow(sub);
    form.tool_add_TB->trigger();
    EXPECT_EQ(oil->rows().lotCount(), 1);
    EXPECT_EQ(oil->rows().subRowCount(oil->rows().lot(0)), 2);
    EXPECT_FALSE(form.tool_add_TB->isChecked());

    // Another group has its own editor; coming back finds the rows intact.
    chooseGroup(QStringLiteral("Металлопрокат"));
    ASSERT_EQ(form.FormList.size(), 2);
    EXPECT_TRUE(oil->isHidden());
    EXPECT_NE(form.getUniFormObj(), oil);
    chooseGroup(QStringLiteral("Нефтепродукты"));
    EXPECT_EQ(form.FormList.size(), 2);
    EXPECT_EQ(form.getUniFormObj(), oil);
    EXPECT_FALSE(oil->isHidden());
    EXPECT_EQ(oil->rows().subRowCount(oil->rows().lot(0)), 2);

    // Deleting with nothing focused says so.
    oil->rows().setFocusedRow({});
    form.tool_del_TB->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("Не выбрана запись для удаления!"));
}

// Each tab sets the commands of its page. The handler runs once the tab is
// shown, so the refresh a send left pending runs for the filed bids being
// shown, as a search there would: the trader's own bids allow deleting.
TEST_F(EditorWorkspace, TabChangesSetTheCommandsOfThePageShown)
{
    TUniView *view = form.UniView;
    ASSERT_NE(view, nullptr);
    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки"));
    form.tool_seek_TB->trigger();
    ASSERT_TRUE(form.tool_del_TB->isEnabled());
    const struct {
        QAction *button, *item;
    } add{form.tool_add_TB, form.tool_add}, del{form.tool_del_TB, form.tool_del}, send{form.tool_send_TB, form.tool_send},
        edit{form.tool_edit_TB, form.tool_edit}, seek{form.tool_seek_TB, form.tool_seek};
    const auto enabled = [](const auto &command) {
        EXPECT_EQ(command.button->isEnabled(), command.item->isEnabled()) << qPrintable(command.item->objectName());
        return command.button->isEnabled();
    };

    form.cxPageControl1->setCurrentIndex(1);
    EXPECT_FALSE(enabled(add));
    EXPECT_FALSE(enabled(del));
    EXPECT_FALSE(enabled(send));
    EXPECT_FALSE(enabled(edit)) << "the archive lists nothing yet";
    EXPECT_TRUE(enabled(seek));

    form.cxPageControl1->setCurrentIndex(2);
    EXPECT_TRUE(enabled(add));
    EXPECT_TRUE(enabled(del));
    EXPECT_TRUE(enabled(send));
    EXPECT_FALSE(enabled(edit));
    EXPECT_FALSE(enabled(seek));
    EXPECT_TRUE(view->depositBtn->isHidden());

    // What a send leaves behind: the filed bids are refreshed once.
    form.sSaveForSession = form.number_ses_Label->text();
    form.cxPageControl1->setCurrentIndex(0);
    EXPECT_TRUE(form.sSaveForSession.isEmpty());
    EXPECT_EQ(form.iMyBidIsSelected, 1);
    EXPECT_TRUE(enabled(del));
    EXPECT_TRUE(enabled(edit));
    EXPECT_FALSE(enabled(add));
    EXPECT_FALSE(enabled(send));
    EXPECT_FALSE(form.tool_seek_TB->isChecked());
}

TEST_F(EditorWorkspace, AFiledLotOpensInTheEditorFromTheView)
{
    TUniView *view = form.UniView;
    ASSERT_NE(view, nullptr);
    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки"));
    form.tool_seek_TB->trigger();
    const QModelIndex lot = view->page().model.indexOfGood(1001);
    ASSERT_TRUE(lot.isValid());
    view->focusRow(lot);
    form.tool_edit_TB->setEnabled(true);
    form.tool_edit_TB->trigger();
    EXPECT_EQ(form.cxPageControl1->currentIndex(), 2);
    EXPECT_EQ(form.cbGoodsGroup->currentText(), QStringLiteral("Нефтепродукты"));
    TUniForm *editor = form.getUniFormObj();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->rows().lotCount(), 1) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(editor->rows().subRowCount(editor->rows().lot(0)), 1);
    // The trader's own lot is edited in place, in the session shown.
    EXPECT_EQ(editor->rows().iSessNumber, 512);
}

TEST_F(EditorWorkspace, AFiledLotCopiedThroughAFileIsSentAndTheViewRefreshesOnce)
{
    TUniView *view = form.UniView;
    view->cbxNaprav->setCurrentText(QStringLiteral("продажа"));
    view->cbxView->setCurrentText(QStringLiteral("Мои заявки"));
    form.tool_seek_TB->trigger();
    const int before = view->page().model.rowCount();
    view->focusRow(view->page().model.indexOfGood(1001));
    form.tool_edit_TB->setEnabled(true);
    form.tool_edit_TB->trigger();
    TUniForm *editor = form.getUniFormObj();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->rows().lotCount(), 1);
    EXPECT_TRUE(form.lots_save->isEnabled());

    // The hidden save: the rows, then the bid type as 4 little-endian bytes.
    const QString tree = m_data.filePath(QStringLiteral("rows.cds"));
    ASSERT_TRUE(form.SaveEditorTree(tree));
    QFile saved(tree);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_GT(bytes.size(), 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + bytes.size() - 4), form.current_form);
    // The spreadsheet export: band captions and the rows' texts.
    const QString sheet = m_data.filePath(QStringLiteral("rows.xls"));
    ASSERT_TRUE(form.ExportEditorToSpreadsheet(sheet));
    QFile xls(sheet);
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(xls.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("Наименование товара")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Бензин автомобильный")));

    // Saved to a file and loaded back: a second, new lot with the same rows.
    const QString path = m_data.filePath(QStringLiteral("lots.csv"));
    ASSERT_TRUE(form.SaveLotsFile(path));
    ASSERT_TRUE(form.LoadLotsFile(path)) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    ASSERT_EQ(editor->rows().lotCount(), 2);
    EXPECT_EQ(form.lblBidsCounter->text(), QStringLiteral("2"));
    const QModelIndex copy = editor->rows().lot(1);
    EXPECT_EQ(editor->rows().subRowCount(copy), editor->rows().subRowCount(editor->rows().lot(0)));

    // Sent as a new lot: confirmed, accepted, the rows kept.
    editor->rows().setFocusedRow(copy);
    boxes.answerNext(MsgResult::Yes);
    form.tool_send_TB->trigger();
    ASSERT_GE(boxes.shown().size(), 2) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Подать заявки"));
    EXPECT_EQ(editor->rows().lotCount(), 2);
    EXPECT_EQ(form.sSaveForSession, QStringLiteral("512"));

    // Back on the filed bids the view is reloaded once and shows it.
    boxes.clear();
    form.cxPageControl1->setCurrentIndex(0);
    EXPECT_TRUE(form.sSaveForSession.isEmpty());
    EXPECT_EQ(view->page().model.rowCount(), before + 1) << qPrintable(boxes.texts().join(QLatin1Char('|')));
}

} // namespace
