// The editor's grid from the keyboard, offscreen, inside a window that
// carries the commands as the main window does (Insert adds, Delete
// deletes), against the local exchange's oil template: the commands' keys
// reach the window unless a cell's text takes them, a row with the trader's
// work goes only after a question, typing never chooses in a closed list,
// and Ctrl+Z puts back a row whose good was changed.
#include "../EditorFixture.h"

#include "editor/gui/InputHints.h"
#include "editor/gui/UUniForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/KeyInput.h"
#include "support/MessageBoxRecorder.h"
#include "support/Wait.h"
#include "WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kPetrol = QStringLiteral("Бензин автомобильный");
const QString kDiesel = QStringLiteral("Топливо дизельное");

class GridKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        CurrentSessionType() = 1;
        form = new TUniForm(host, dm, &terms);
        window.setCentralWidget(form);
        // The window's commands with their keys.
        auto *add = new QAction(QStringLiteral("Добавить"), &window);
        add->setShortcut(Qt::Key_Insert);
        QObject::connect(add, &QAction::triggered, form, [this] { form->AddRow(); });
        auto *del = new QAction(QStringLiteral("Удалить"), &window);
        del->setShortcut(Qt::Key_Delete);
        QObject::connect(del, &QAction::triggered, form, [this] { form->DelNode(); });
        window.addAction(add);
        window.addAction(del);
        window.resize(1000, 500);
        form->Create(11, 1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid()->setFocus();
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    TUniTree *grid() { return form->cxTreeList1; }
    TBidRowModel &rows() { return form->rows(); }
    int col(const char *name) { return rows().columnOf(QString::fromUtf8(name)); }
    QString text(const QModelIndex &row, const char *name) { return variantToText(rows().value(row, QString::fromUtf8(name))); }
    void go(const QModelIndex &row, const char *column)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(row.siblingAtColumn(col(column)));
    }
    // The good chosen from its list, as the grid chooses it.
    void chooseGood(const QModelIndex &row, const QString &good)
    {
        rows().setFocusedRow(row);
        rows().LoadCombo(0);
        ASSERT_TRUE(rows().ChooseText(0, good));
    }
    bool editing() { return grid()->editing(); }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TestTerms terms;
    QMainWindow window;
    TUniForm *form = nullptr;
};

} // namespace

TEST_F(GridKeys, InsertAndDeleteAreTheWindowsCommandsUnlessTextTakesThem)
{
    key(Qt::Key_Insert);
    ASSERT_EQ(rows().lotCount(), 1);
    // A row nothing was typed into goes without a question.
    key(Qt::Key_Delete);
    EXPECT_EQ(rows().lotCount(), 0);
    EXPECT_TRUE(boxes.texts().isEmpty());

    key(Qt::Key_Insert);
    key(Qt::Key_Insert);
    ASSERT_EQ(rows().lotCount(), 2);
    const QModelIndex lot = rows().lot(0);
    chooseGood(lot, kPetrol);

    // Delete inside a cell's text deletes a letter.
    go(lot, "MANUFACTURER");
    type(QStringLiteral("Нафтан"));
    ASSERT_TRUE(editing());
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    ASSERT_NE(shownEditor<QLineEdit>(grid()), nullptr);
    EXPECT_EQ(shownEditor<QLineEdit>(grid())->text(), QStringLiteral("афтан"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !editing(); }));
    EXPECT_EQ(text(lot, "MANUFACTURER"), QStringLiteral("афтан"));
    EXPECT_EQ(rows().lotCount(), 2);
    EXPECT_TRUE(boxes.texts().isEmpty());

    // A filled row: the question names it; No keeps it.
    boxes.answerNext(MsgResult::No);
    key(Qt::Key_Delete);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Удалить из редактора лот 1 «Бензин автомобильный»?")});
    EXPECT_EQ(boxes.shown().value(0).caption, QStringLiteral("Удаление строки"));
    EXPECT_EQ(int(boxes.shown().value(0).buttons), int(MsgButtons::YesNo));
    EXPECT_EQ(rows().lotCount(), 2);

    // A list cell's editor open, its list closed: no text is typed there,
    // the keys are the window's.
    go(lot, "GRADE");
    key(Qt::Key_F4);
    QComboBox *combo = shownEditor<QComboBox>(grid());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(waitUntil([combo] { return combo->view()->isVisible(); }));
    key(Qt::Key_Escape);
    ASSERT_FALSE(combo->view()->isVisible());
    ASSERT_TRUE(editing()) << "Escape closed the list only";
    key(Qt::Key_Insert);
    EXPECT_EQ(rows().lotCount(), 3);
    EXPECT_FALSE(editing());

    go(lot, "GRADE");
    boxes.clear();
    boxes.answerNext(MsgResult::Yes);
    key(Qt::Key_Delete);
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(rows().lotCount(), 2);
    EXPECT_NE(rows().value(rows().lot(0), u"NAME_GOOD").toString(), kPetrol);
}

TEST_F(GridKeys, LotWithPositionsIsNamedWithThem)
{
    const QModelIndex lot = form->AddRow();
    chooseGood(lot, kPetrol);
    rows().AddSubRow(lot);
    const QModelIndex sub = rows().AddSubRow(lot);
    go(sub, "NAME_GOOD");
    boxes.answerNext(MsgResult::No);
    key(Qt::Key_Delete);
    // A position with nothing of its own goes at once.
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(rows().subRowCount(lot), 1);
    go(lot, "NAME_GOOD");
    key(Qt::Key_Delete);
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Удалить из редактора лот 1 «Бензин автомобильный» со всеми его позициями (1)?")});
    EXPECT_EQ(rows().lotCount(), 1);
}

// Letters typed on the good's cell open its list at the entry they spell;
// only Enter in the open list chooses. A good changed after all clears what
// hung on the old one, says so, and Ctrl+Z puts the row back.
TEST_F(GridKeys, TypingNeverChoosesAndAChangedGoodCanBeUndone)
{
    const QModelIndex lot = form->AddRow();
    chooseGood(lot, kPetrol);
    rows().setValue(lot, u"MANUFACTURER", QStringLiteral("Нафтан"));
    ASSERT_FALSE(text(lot, "ID_OKRB").isEmpty());
    const QVector<QVariant> before = rows().rowValues(lot);

    go(lot, "NAME_GOOD");
    type(QStringLiteral("Т"));
    QComboBox *combo = shownEditor<QComboBox>(grid()->frozenView());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(waitUntil([combo] { return combo->view()->isVisible(); })) << "the letter opened the list";
    EXPECT_EQ(combo->view()->currentIndex().data().toString(), kDiesel);
    EXPECT_EQ(text(lot, "NAME_GOOD"), kPetrol) << "nothing chosen yet";
    key(Qt::Key_Escape);
    ASSERT_FALSE(combo->view()->isVisible());
    // The list closed, the editor open: letters and arrows open it again.
    type(QStringLiteral("Т"));
    EXPECT_TRUE(combo->view()->isVisible());
    key(Qt::Key_Escape);
    key(Qt::Key_Down);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(text(lot, "NAME_GOOD"), kPetrol);
    EXPECT_EQ(rows().rowValues(lot), before);

    // Chosen in the open list: the good's fields go, and the grid says so.
    for (int i = 0; i < 10 && combo->view()->currentIndex().data().toString() != kDiesel; ++i)
        key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !editing(); }));
    EXPECT_EQ(text(lot, "NAME_GOOD"), kDiesel);
    EXPECT_TRUE(text(lot, "MANUFACTURER").isEmpty());
    EXPECT_TRUE(form->hintLine->isVisible());
    EXPECT_EQ(form->hintLine->text(),
              QStringLiteral("Поля, зависящие от «Наименование товара», очищены (%1). Вернуть как было: Ctrl+Z")
                  .arg(form->hintLine->text().section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0)));

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows().rowValues(lot), before);
    EXPECT_EQ(text(lot, "NAME_GOOD"), kPetrol);
    EXPECT_EQ(text(lot, "MANUFACTURER"), QStringLiteral("Нафтан"));
}

// Tab goes from cell to cell; Space ticks "Несколько позиций" and the lot
// gets its first position; while it cannot, the grid says why.
TEST_F(GridKeys, SpaceTicksTheCheckBoxReachedByTab)
{
    const QModelIndex lot = form->AddRow();
    go(lot, "BASE_GOOD");
    key(Qt::Key_Space);
    EXPECT_TRUE(rows().value(lot, u"BASE_GOOD").isNull());
    EXPECT_EQ(form->hintLine->text(), QStringLiteral("Сначала заполните поле «Наименование товара»"));
    type(QStringLiteral("x"));
    EXPECT_FALSE(editing());

    chooseGood(lot, kPetrol);
    go(lot, "KOD_TNVED");
    for (int i = 0; i < 5 && grid()->currentIndex().column() != col("BASE_GOOD"); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(grid()->currentIndex().column(), col("BASE_GOOD"));
    key(Qt::Key_Space);
    EXPECT_EQ(rows().value(lot, u"BASE_GOOD"), QVariant(true));
    EXPECT_EQ(rows().subRowCount(lot), 1);
    key(Qt::Key_Space);
    EXPECT_EQ(form->hintLine->text(), QStringLiteral("Флажок «Несколько позиций» не меняется у лота с позициями"));
}

// Amounts and dates are checked as they are typed: a refused key says why
// below the grid, "1 2" is no twelve, and an unfinished value keeps its
// editor open instead of being taken as something else.
TEST_F(GridKeys, NumbersAndDatesAreCheckedAsTyped)
{
    const QModelIndex lot = form->AddRow();
    chooseGood(lot, kPetrol);
    rows().setValue(lot, u"VAL_NAME_ENG", QStringLiteral("BYN"));
    rows().setValue(lot, u"STAT_CODE_15", QStringLiteral("933"));

    go(lot, "START_PRICE");
    type(QStringLiteral("12"));
    ASSERT_TRUE(editing());
    QLineEdit *price = shownEditor<QLineEdit>(grid());
    ASSERT_NE(price, nullptr);
    type(QStringLiteral("р"));
    EXPECT_EQ(price->text(), QStringLiteral("12"));
    EXPECT_TRUE(form->hintLine->isVisible());
    EXPECT_EQ(form->hintLine->text(),
              QStringLiteral("Допустимы только цифры, пробелы между разрядами и десятичная запятая"));
    type(QStringLiteral(" 3"));
    key(Qt::Key_Return);
    EXPECT_TRUE(editing()) << "\"12 3\" is not taken as 123";
    EXPECT_TRUE(form->hintLine->text().startsWith(QStringLiteral("Разряды числа отделяются пробелом")));
    EXPECT_TRUE(rows().value(lot, u"START_PRICE").isNull());
    type(QStringLiteral("45,5"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !editing(); }));
    EXPECT_EQ(rows().value(lot, u"START_PRICE"), QVariant(12345.5));

    go(lot, "KOD_TNVED");
    type(QStringLiteral("27x"));
    ASSERT_NE(shownEditor<QLineEdit>(grid()), nullptr);
    EXPECT_EQ(shownEditor<QLineEdit>(grid())->text(), QStringLiteral("27"));
    EXPECT_TRUE(form->hintLine->text().startsWith(QStringLiteral("Поле «Код ТН ВЭД» не принимает этот знак")));
    key(Qt::Key_Escape);

    // A date cell (no template of the exchange lets one be typed).
    rows().ApplyTemplate(makeTemplate({{"NAME_GOOD"}, {"DAY", EditorKind::Date}}), QVariant());
    const QModelIndex row = form->AddRow();
    rows().setValue(row, u"NAME_GOOD", kPetrol);
    go(row, "DAY");
    type(QStringLiteral("3"));
    ASSERT_TRUE(editing());
    auto *date = shownEditor<TDateCellEditor>(grid());
    ASSERT_NE(date, nullptr);
    type(QStringLiteral("5"));
    EXPECT_EQ(date->edit()->displayText(), QStringLiteral("3_.__.____"));
    EXPECT_EQ(form->hintLine->text(), QStringLiteral("Неправильная дата: число месяца от 01 до 31"));
    type(QStringLiteral("002202"));
    EXPECT_EQ(date->edit()->displayText(), QStringLiteral("30.02.202_"));
    type(QStringLiteral("7"));
    EXPECT_EQ(date->edit()->displayText(), QStringLiteral("30.02.202_"));
    EXPECT_EQ(form->hintLine->text(), QStringLiteral("Неправильная дата: 30.02.2027 не бывает"));
    key(Qt::Key_Return);
    EXPECT_TRUE(editing()) << "an unfinished date is not taken";
    EXPECT_EQ(form->hintLine->text(), QStringLiteral("Дата не дописана: дд.мм.гггг"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !editing(); }));
    EXPECT_TRUE(rows().value(row, u"DAY").isNull());
    type(QStringLiteral("29022028"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !editing(); }));
    EXPECT_EQ(rows().value(row, u"DAY"), QVariant(QDate(2028, 2, 29)));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
}
