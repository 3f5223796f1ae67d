// The deposit window, offscreen, against the exchange.
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/WholeText.h"
#include "views/gui/depositForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Replaces every plain space with U+00A0, the separator the grid shows between digit groups.
QString grouped(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

// A data module whose requests go to base; the last test passes an address the reads fail against.
std::unique_ptr<Tdata_Mod> dataModule(const QString &base)
{
    auto dm = std::make_unique<Tdata_Mod>();
    dm->SetServiceBase(base);
    return dm;
}

// What the grid shows: headers of its shown columns, then the rows.
QList<QStringList> shownGrid(const QTableView *grid)
{
    // Only the shown columns go in, headers first and then one list per row, so hidden columns
    // never enter the comparison.
    const QAbstractItemModel *m = grid->model();
    QList<QStringList> out;
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            headers.append(m->headerData(c, Qt::Horizontal).toString());
    }
    out.append(headers);
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (!grid->isColumnHidden(c))
                cells.append(m->index(r, c).data().toString());
        }
        out.append(cells);
    }
    return out;
}

} // namespace

TEST(DepositForm, ShowsTheMoneyDepositsOfABrokerAndItsClients)
{
    auto dm = dataModule(sharedExchange().baseUrl());
    TdepositForm form(*dm);
    // The window is created hidden with only a close box, at a height of 170 and a width of at
    // least 745.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Задаток"));
    // 745 by 170, wider only where the columns need it.
    EXPECT_EQ(form.height(), 170);
    EXPECT_GE(form.width(), 745);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form.isVisible()) << "created hidden";

    // Fills the grid for these ids before the window is shown; the second row shows "-" for its
    // minimum sum and grouped amounts.
    form.GetDepositInfoData(88, 20, 515, QStringLiteral("2"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTableView *grid = form.grid();
    EXPECT_EQ(shownGrid(grid),
              (QList<QStringList>{
                  {"№ п/п", "Наименование участника/клиента брокера", "Рег. № участника/клиента брокер",
                   "Минимальная сумма задатка", "Расчетная сумма задатка", "Свободный задаток", "Валюта"},
                  {"1", "ООО \"БрокКапитал\"", "0000020001", "-", "0,00", "", "USD"},
                  {"2", "ОДО \"Нефтехимтрейд\"", "3456789001", grouped("12 345,60"), "0,00", grouped("48 749,50"), "USD"},
              }));
    // Widths as designed, wider where a caption's word needs it: every
    // caption reads whole. The blocked deposit and the precision are hidden.
    const QList<int> widths = {28, 211, 100, 88, 120, 120, 0, 64};
    // Sums the widths of columns 0 to 7 except the hidden column 6; column 8 has no design width
    // and is hidden too.
    int shownWidth = 0;
    for (int c = 0; c < widths.size(); ++c) {
        if (c != 6) {
            EXPECT_GE(grid->columnWidth(c), widths[c]) << c;
            shownWidth += grid->columnWidth(c);
        }
    }
    EXPECT_EQ(grid->columnWidth(1), 211) << "a column its caption fits keeps its width";
    EXPECT_TRUE(captionsShownWhole(grid->horizontalHeader()));
    EXPECT_GE(grid->viewport()->width(), shownWidth) << "the window shows every column";
    EXPECT_TRUE(grid->isColumnHidden(6));
    EXPECT_TRUE(grid->isColumnHidden(8));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->isSortingEnabled());
    EXPECT_FALSE(grid->horizontalHeader()->sectionsMovable());
    // More than two text lines tall, so captions wrapped onto two lines fit.
    EXPECT_GT(grid->horizontalHeader()->height(), grid->fontMetrics().height() * 2) << "wrapped captions fit";

    // The panels the window has are never shown.
    const auto *label = form.findChild<QLabel *>(QStringLiteral("minSumDepValue"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(label->text().isEmpty());
    for (QPushButton *b : form.findChildren<QPushButton *>())
        EXPECT_FALSE(b->isVisible()) << qPrintable(b->text());

    // Rows of a deposit type other than 1 never appear; a new read replaces the rows.
    form.GetDepositInfoData(77, 12, 512, QStringLiteral("2"));
    // Session 512 gives one row and 513 none, which shows that each read replaces the rows rather
    // than adding to them.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    form.GetDepositInfoData(77, 12, 513, QStringLiteral("2"));
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

// depositBtnClick takes the context, whether the button is down and an int by reference, and
// returns the button state the view should show, while the window signals user closes and row
// changes.
TEST(DepositForm, FollowsTheDepositButtonAndTellsTheView)
{
    auto dm = dataModule(sharedExchange().baseUrl());
    MessageBoxRecorder boxes;
    TdepositForm form(*dm);
    QSignalSpy closed(&form, &TdepositForm::closedByUser);
    QSignalSpy focused(&form, &TdepositForm::focusedRecordChanged);
    const DepositContext broker{88, 20, 512, 1};

    // The probe loads silently and keeps the window hidden.
    int first = 1;
    DepositButtonState s = form.depositBtnClick(broker, true, first);
    EXPECT_EQ(s.buttonVisible, std::optional<bool>(true));
    EXPECT_FALSE(s.buttonDown);
    EXPECT_FALSE(form.isVisible());

    // A click shows the window with the broker's three money deposits.
    s = form.depositBtnClick({88, 20, 512, 4}, true, first);
    EXPECT_TRUE(s.buttonDown);
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Reads back the request parameter the click sent from the deposit dataset.
    EXPECT_EQ(form.depositData().DepositCDS.params().paramByName(u"vsIdNaprav").asString(), QStringLiteral("1"));
    ASSERT_EQ(form.grid()->model()->rowCount(), 3);

    // Another row: the view repaints.
    focused.clear();
    QTableView *grid = form.grid();
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_GE(focused.count(), 1);

    // The close box releases the view's button; the button's release hides the window.
    form.close();
    // A close by the user emits closedByUser once and hides the window.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
    s = form.depositBtnClick(broker, true, first);
    ASSERT_TRUE(form.isVisible());
    s = form.depositBtnClick(broker, false, first);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(s.buttonDown);
    // Hiding because the button was released emits no closedByUser, so the count stays 1.
    EXPECT_EQ(closed.count(), 1) << "hiding for the button is no close by the user";
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Against an address the read fails on, depositBtnClick hides a shown window and reports the
// button up with no box, while GetDepositInfoData called directly lets the failure out as an
// exception.
TEST(DepositForm, AFailedReadHidesTheWindowWithoutAMessage)
{
    auto dm = dataModule(QStringLiteral("http://127.0.0.1:1"));
    MessageBoxRecorder boxes;
    TdepositForm form(*dm);
    form.show();
    int first = 0;
    const DepositButtonState s = form.depositBtnClick({77, 12, 512, 1}, true, first);
    EXPECT_FALSE(s.buttonDown);
    EXPECT_FALSE(form.isVisible());
    // The failed read leaves the grid empty.
    EXPECT_EQ(form.grid()->model()->rowCount(), 0);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_ANY_THROW(form.GetDepositInfoData(77, 12, 512, QStringLiteral("2")));
}
