// A whole lot built and sent from the keyboard alone in the real main window
// against the local exchange: keys through the window system only (no mouse,
// nothing written into the rows by the test), the pop-ups filled by keys, the
// question answered by a key, and the filed lot read back from the view. The
// grid and its fixed band stay in step after an import, an added lot, a
// collapse and scrolling.
#include "MainWindowFixture.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "editor/gui/GridInStep.h"
#include "editor/gui/UUniForm.h"
#include "editor/gui/UslOplFrame.h"
#include "editor/gui/WindowKeys.h"
#include "editor/TermsControls.h"
#include "platform/FormatSettings.h"
#include "support/KeyInput.h"
#include "support/Wait.h"
#include "views/gui/UniView.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace tramelo;
using test::key;
using test::type;

namespace {

// The program's real message boxes, each answered by Enter (its default
// button) as soon as it shows; what they said is kept.
class BoxesAnsweredByEnter {
public:
    BoxesAnsweredByEnter()
    {
        m_previous = setMessageBoxHandler(nullptr);
        installWidgetMessageBoxes();
    }
    ~BoxesAnsweredByEnter() { setMessageBoxHandler(m_previous); }
    QStringList texts;

private:
    MessageBoxHandler m_previous;
    test::ShowWatch<QMessageBox> m_watch{[this](QMessageBox *box) {
        texts.append(box->text());
        QTest::keyClick(box, Qt::Key_Return);
    }};
};

class KeyboardLot : public test::MainWindowTest {
protected:
    TUniForm *editor() { return form.getUniFormObj(); }
    TUniTree *grid() { return editor()->cxTreeList1; }
    int col(const char *name) { return editor()->rows().columnOf(QString::fromUtf8(name)); }
    QString text(const QModelIndex &row, const char *name)
    {
        return variantToText(editor()->rows().value(row, QString::fromUtf8(name)));
    }

    void activate()
    {
        QCoreApplication::processEvents();
        form.activateWindow();
        ASSERT_TRUE(test::waitUntil([this] { return QApplication::activeWindow() == &form; }, 5000));
    }
    // Tab (or Shift+Tab) until the grid's current cell is in that column.
    void goTo(const char *column)
    {
        const int target = grid()->header()->visualIndex(col(column));
        for (int i = 0; i < 80 && grid()->currentIndex().column() != col(column); ++i) {
            const bool forward = grid()->header()->visualIndex(grid()->currentIndex().column()) < target;
            key(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        }
        ASSERT_EQ(grid()->currentIndex().column(), col(column)) << column;
    }
    // Tab until the keyboard is on w.
    static void tabTo(QWidget *w)
    {
        for (int i = 0; i < 20 && QApplication::focusWidget() != w; ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w) << qPrintable(w->objectName());
    }
    // Down or Up on a closed list until it shows text.
    static void arrowTo(QComboBox *c, const QString &text)
    {
        const int target = c->findText(text);
        ASSERT_GE(target, 0) << qPrintable(text);
        for (int i = 0; i < 20 && c->currentIndex() != target; ++i)
            key(c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(c->currentText(), text);
    }
    // A list cell: F4 opens the server's list, the typed letters find the
    // entry, Enter chooses it.
    void chooseInList(const QModelIndex &row, const char *column, const QString &typed, const QString &expected)
    {
        goTo(column);
        key(Qt::Key_F4);
        ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; })) << column;
        type(typed);
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([this] { return !grid()->editing(); })) << column;
        EXPECT_EQ(text(row, column), expected) << column;
    }
    // A typed cell: the keys, then Enter.
    void typeIn(const QModelIndex &row, const char *column, const QString &typed)
    {
        goTo(column);
        type(typed);
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([this] { return !grid()->editing(); })) << column;
    }
};

// The keyboard is put on the page tabs where a trader would click once to
// start; everything else is keys.
TEST_F(KeyboardLot, AWholeLotIsBuiltAndSentByKeysAlone)
{
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 512);
    activate();
    const QDate session = TermsSessionDate(form.time_session_Label->text());
    ASSERT_TRUE(session.isValid());
    const QString start = session.addDays(5).toString(QStringLiteral("dd.MM.yyyy"));

    // The editing page, its goods group.
    // The page tabs have the keyboard; Right goes from tab to tab.
    form.cxPageControl1->findChild<QTabBar *>()->setFocus();
    for (int i = 0; i < 5 && form.cxPageControl1->currentIndex() != 2; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(form.cxPageControl1->currentIndex(), 2);
    tabTo(form.cbGoodsGroup);
    key(Qt::Key_F4);
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    const int group = form.cbGoodsGroup->findText(QStringLiteral("Нефтепродукты"));
    ASSERT_GE(group, 0);
    for (int i = 0; i < 10 && form.cbGoodsGroup->view()->currentIndex().row() != group; ++i)
        key(form.cbGoodsGroup->view()->currentIndex().row() < group ? Qt::Key_Down : Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([this] { return editor() != nullptr; }));

    // Insert: a new lot; its fields by keys.
    ASSERT_EQ(QApplication::focusWidget(), grid()) << "a chosen group's grid has the keyboard";
    key(Qt::Key_Insert);
    ASSERT_EQ(editor()->rows().lotCount(), 1);
    const QModelIndex lot = editor()->rows().lot(0);
    chooseInList(lot, "NAME_GOOD", QStringLiteral("Бен"), QStringLiteral("Бензин автомобильный"));
    chooseInList(lot, "GRADE", QStringLiteral("АИ-95"), QStringLiteral("АИ-95-К5"));
    chooseInList(lot, "ID_NAPRAV", QStringLiteral("прод"), QStringLiteral("продажа"));
    chooseInList(lot, "DELIVERY_BASIS", QStringLiteral("Франко-скл"), QStringLiteral("Франко-склад продавца"));
    chooseInList(lot, "VAL_NAME_ENG", QStringLiteral("BYN"), QStringLiteral("BYN"));
    typeIn(lot, "START_PRICE", QStringLiteral("2 401,5"));
    typeIn(lot, "LOT_VALUE", QStringLiteral("75"));
    chooseInList(lot, "ACT", QStringLiteral("20"), QStringLiteral("20%"));
    EXPECT_EQ(editor()->rows().value(lot, u"START_PRICE"), QVariant(2401.5));

    // Payment terms: F4, the moment by arrows, the days typed, Enter saves.
    goTo("USL_OPL");
    key(Qt::Key_F4);
    ASSERT_NE(editor()->openPopupWindow(), nullptr);
    TUslOplFrame *terms = editor()->uslOplFrame();
    tabTo(terms->cxLookupComboBox2);
    arrowTo(terms->cxLookupComboBox2, QStringLiteral("с даты регистрации биржевой сделки"));
    tabTo(terms->cxMaskEditPrepDay);
    type(QStringLiteral("5"));
    key(Qt::Key_Return);
    ASSERT_EQ(editor()->openPopupWindow(), nullptr) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    const QString termsText = text(lot, "USL_OPL");
    EXPECT_TRUE(termsText.startsWith(QStringLiteral("Предоплата 100% всего объема товара в течение 5 "))) << qPrintable(termsText);

    // Delivery period: the method and the term by arrows, the start typed.
    goTo("delivery_period");
    key(Qt::Key_F4);
    ASSERT_NE(editor()->openPopupWindow(), nullptr);
    TDeliveryPeriodFrame *delivery = editor()->uslPostFrame();
    ASSERT_EQ(QApplication::focusWidget(), delivery->begin_period_Combo);
    arrowTo(delivery->begin_period_Combo, QStringLiteral("с даты начала поставки"));
    tabTo(delivery->delivery_period_Combo);
    arrowTo(delivery->delivery_period_Combo, QStringLiteral("в течение месяца"));
    tabTo(delivery->start_date_Edit);
    type(start);
    key(Qt::Key_Return);
    ASSERT_EQ(editor()->openPopupWindow(), nullptr) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(text(lot, "delivery_period"), QStringLiteral("в течение месяца с ") + start);

    // Ctrl+Enter sends; the question and the answer are real boxes, each
    // answered by Enter.
    {
        BoxesAnsweredByEnter real;
        grid()->setFocus();
        key(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return real.texts.size() >= 2; }, 10000)) << qPrintable(real.texts.join(u'|'));
        EXPECT_TRUE(real.texts.first().startsWith(QStringLiteral("Выбрано заявок: 1"))) << qPrintable(real.texts.first());
        EXPECT_EQ(real.texts.last(), QStringLiteral("Заявка передана! Проверьте ее наличие в торговой системе!"));
    }

    // The filed lot as the view shows it: what was typed. (The boxes were
    // windows of their own: the main window is the active one again.)
    activate();
    form.cxPageControl1->setCurrentIndex(0);
    TUniView *view = form.UniView;
    test::chooseByKeys(view->cbxNaprav, QStringLiteral("продажа"));
    test::chooseByKeys(view->cbxView, QStringLiteral("Мои заявки"));
    view->cxDBTreeList1->setFocus();
    key(Qt::Key_F5);
    const auto &m = view->page().model;
    int found = 0;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex i = m.index(r, 0);
        if (m.displayText(i.siblingAtColumn(m.columnIndex(u"START_PRICE"))) != QStringLiteral("2\u00A0401,50")
            || m.displayText(i.siblingAtColumn(m.columnIndex(u"LOT_VALUE"))) != QStringLiteral("75"))
            continue;
        ++found;
        EXPECT_EQ(m.value(i, u"NAME_GOOD").toString(), QStringLiteral("Бензин автомобильный"));
        EXPECT_EQ(m.value(i, u"GRADE").toString(), QStringLiteral("АИ-95-К5"));
        EXPECT_EQ(m.value(i, u"USL_OPL").toString(), termsText);
        EXPECT_EQ(m.value(i, u"DELIVERY_PERIOD").toString(), QStringLiteral("в течение месяца с ") + start);
    }
    EXPECT_EQ(found, 1);

    // The grid and its band in step: after an import, an added lot, a
    // collapse and scrolling.
    form.cxPageControl1->setCurrentIndex(2);
    const QString path = m_data.filePath(QStringLiteral("lots.csv"));
    {
        QStringList file{QStringLiteral("lot;NAME_GOOD;BASE_GOOD;ADD_TERMS")};
        for (int i = 1; i <= 30; ++i) {
            file.append(QStringLiteral("%1;Бензин автомобильный;1;\"лот %1\nв две строки\"").arg(i));
            file.append(QStringLiteral("%1;;;позиция").arg(i));
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.join(QStringLiteral("\r\n")).toUtf8());
    }
    ASSERT_TRUE(form.LoadLotsFile(path)) << qPrintable(boxes.texts().join(u'|'));
    test::expectGridInStep(*editor(), "after the import");
    activate();
    grid()->setFocus();
    key(Qt::Key_Insert);
    test::expectGridInStep(*editor(), "after adding a lot");
    grid()->collapse(editor()->rows().lot(1));
    test::expectGridInStep(*editor(), "after a collapse");
    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum() / 2);
    test::expectGridInStep(*editor(), "scrolled down");
    grid()->verticalScrollBar()->setValue(0);
    test::expectGridInStep(*editor(), "scrolled back");
}

} // namespace
