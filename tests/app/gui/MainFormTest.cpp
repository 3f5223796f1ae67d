/*
 * Drives the main window the way a user would, through its menu bar, toolbar and keys, and reads
 * the state the window exposes. The fixture builds a fresh window over a data module for each test
 * and waits until it is on screen. A message box recorder collects every box the window raises, so
 * the tests can read those boxes instead of waiting on them. The checks cover the idle state at
 * start, the menus and buttons, keyboard access, the participant grid, the process formats, the
 * about box and the help window. They also cover caught exceptions, realigning the views, closing
 * the window, and a separate run of the client binary with --screenshot.
 */
#include "app/gui/GuardedApplication.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/main_Form.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/KeyboardLayout.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tramelo;
using tramelo::test::MessageBoxRecorder;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    // Waiting until the window is exposed makes the geometry of the menus and buttons valid for
    // the mouse clicks that follow.
    void SetUp() override
    {
        form = std::make_unique<Tmain_Form>(dataModule);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Opens the menu from the menu bar and clicks the item, as the user does.
    void clickMenuItem(QMenu *menu, QAction *item)
    {
        QMenuBar *bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        // The menu pops up asynchronously; its item geometry is only meaningful once the menu is
        // visible.
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    void clickToolButton(QAction *button)
    {
        // Clicks the toolbar's own widget rather than triggering the action, so the path is the
        // one a user takes.
        QWidget *w = form->ToolBar1->widgetForAction(button);
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // Members are built in order and destroyed in reverse. The recorder exists before the window
    // can raise a box, and the window, which is given the data module, goes before it.
    MessageBoxRecorder boxes;
    Tdata_Mod dataModule;
    std::unique_ptr<Tmain_Form> form;
};

// A caption as shown: the marks of its underlined letter go.
QString shownText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Separators are skipped, so menus are compared by the object names of their items alone.
QStringList namesOf(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        if (!a->isSeparator())
            out.append(a->objectName());
    return out;
}

TEST_F(MainFormTest, StartsIdleMaximisedWithOnlyConnectHelpAboutAndExitUsable)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tramelo"));
    EXPECT_EQ(form->minimumSize(), QSize(1024, 768));
    EXPECT_TRUE(form->isMaximized());

    // The page control stays hidden and disabled until a connection is made.
    EXPECT_FALSE(form->cxPageControl1->isVisible());
    EXPECT_FALSE(form->cxPageControl1->isEnabled());
    const QStringList tabs = {QStringLiteral("Поданные заявки"), QStringLiteral("Архив"),
                              QStringLiteral("Редактирование")};
    ASSERT_EQ(form->cxPageControl1->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(form->cxPageControl1->tabText(i), tabs[i]);
    EXPECT_FALSE(form->name_session_LookCombo->isEnabled());
    // Compared character for character, spacing included.
    EXPECT_EQ(form->name_session_Caption->text(), QStringLiteral("Выбор торговой  сессии"));
    for (QLabel *value : {form->number_ses_Label, form->time_session_Label, form->stage_session_Label,
                          form->cur_date_Label})
        EXPECT_FALSE(value->isVisible()) << value->objectName().toStdString();

    // Nothing connected, no current editor, no saved keyboard layout and no editors open.
    EXPECT_EQ(form->active_connect, 0);
    EXPECT_EQ(form->current_form, 0);
    EXPECT_TRUE(form->LKL.isEmpty());
    EXPECT_TRUE(form->FormList.isEmpty());

    // Menus hold their items in order, separators aside.
    const struct {
        QMenu *menu;
        QString caption;
        QStringList items;
    } menus[] = {
        {form->file_menu, QStringLiteral("Файл"),
         {"Connect_DB", "file_open", "file_save", "file_import", "file_export", "lots_load", "lots_save", "my_exit"}},
        {form->edit_menu, QStringLiteral("Редактирование"),
         {"edit_window", "view_window", "tool_add", "tool_edit", "tool_del", "tool_seek"}},
        {form->tools_menu, QStringLiteral("Инструменты"), {"tool_send", "client_show"}},
        {form->help_menu, QStringLiteral("Справка"), {"reference", "N8"}},
    };
    QStringList barMenus;
    // The menu bar's order is checked separately from each menu's contents.
    for (QAction *a : form->menuBar()->actions())
        barMenus.append(shownText(a->text()));
    EXPECT_EQ(barMenus, (QStringList{"Файл", "Редактирование", "Инструменты", "Справка"}));
    for (const auto &m : menus) {
        EXPECT_EQ(shownText(m.menu->title()), m.caption);
        EXPECT_EQ(namesOf(m.menu->actions()), m.items) << m.caption.toStdString();
    }

    const struct {
        const char *name;
        QString caption;
        bool visible;
        bool enabled;
    } items[] = {
        {"Connect_DB", "Подключить БД", true, true},
        {"file_open", "Открыть", false, true},
        {"file_save", "Сохранить", false, true},
        {"file_import", "Импорт", false, true},
        {"file_export", "Экспорт", false, true},
        // Lot files need the editor of a chosen goods group.
        {"lots_load", "Загрузить лоты из файла...", true, false},
        {"lots_save", "Сохранить лоты в файл...", true, false},
        {"my_exit", "Выход", true, true},
        {"edit_window", "Окно редактирования", false, true},
        {"view_window", "Окно просмотра", false, false},
        {"tool_add", "Добавить ", true, true},
        {"tool_edit", "Редактировать", true, false},
        {"tool_del", "Удалить", true, false},
        {"tool_seek", "Поиск", true, false},
        {"tool_send", "Отправить", true, true},
        {"client_show", "Клиенты брокера", false, false},
        {"reference", "О программе", true, true},
        {"N8", "Помощь", true, true},
    };
    // setVisible changes the action for the rest of this test only; every test gets a fresh window
    // from SetUp.
    for (const auto &i : items) {
        auto *a = form->findChild<QAction *>(QString::fromLatin1(i.name));
        ASSERT_NE(a, nullptr) << i.name;
        // The caption as shown, its underlined letter aside.
        EXPECT_EQ(shownText(a->text()), i.caption) << i.name;
        EXPECT_EQ(a->isVisible(), i.visible) << i.name;
        // A hidden action reads as disabled; its own state counts once shown.
        a->setVisible(true);
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }

    const struct {
        const char *name;
        QString caption;
        QString hint; // empty: the caption
        bool visible;
        bool enabled;
        bool checkStyle;
    } buttons[] = {
        {"tool_connect_TB", "Подключить БД", {}, true, true, false},
        {"tool_add_TB", "Добавить ", {}, true, true, true},
        {"tool_edit_TB", "Редактировать", {}, true, false, true},
        {"tool_del_TB", "Удалить", {}, true, false, true},
        {"tool_seek_TB", "Поиск/Обновить", {}, true, false, true},
        {"tool_send_TB", "Отправить", {}, true, true, false},
        {"client_show_TB", "Клиенты брокера", {}, false, false, true},
        {"view_window_TB", "Окно просмотра", {}, false, false, false},
        {"edit_window_TB", "Окно редактирования", {}, false, true, false},
        {"btExcelOutput", {}, "Сохранить в Excel", false, false, false},
        {"send_update_TB", {}, "Сохранить в Excel", false, true, true},
        {"tbNotice", {}, "Доска объявлений", true, false, false},
    };
    for (const auto &b : buttons) {
        auto *a = form->findChild<QAction *>(QString::fromLatin1(b.name));
        ASSERT_NE(a, nullptr) << b.name;
        // Each of these actions must sit on ToolBar1, not merely exist somewhere on the form.
        EXPECT_TRUE(form->ToolBar1->actions().contains(a)) << b.name;
        EXPECT_EQ(a->text(), b.caption) << b.name;
        // Two buttons have no caption and are told apart only by their tool-tips.
        if (!b.hint.isEmpty()) {
            EXPECT_EQ(a->toolTip(), b.hint) << b.name;
        }
        EXPECT_EQ(a->isVisible(), b.visible) << b.name;
        EXPECT_EQ(a->isCheckable(), b.checkStyle) << b.name;
        // A toolbar keeps a widget even for a hidden action, and that widget must be hidden too.
        QWidget *w = form->ToolBar1->widgetForAction(a);
        ASSERT_NE(w, nullptr) << b.name;
        if (!b.visible) {
            EXPECT_FALSE(w->isVisible()) << b.name;
        }
        a->setVisible(true);
        EXPECT_EQ(a->isEnabled(), b.enabled) << b.name;
    }
}

// Every main command has its key, shown in the menu and in its button's
// tool-tip; the menus have underlined letters and open from the keyboard.
TEST_F(MainFormTest, CommandsAndMenusAnswerTheKeyboard)
{
    // Key events go to the active window, so the test waits for the form to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const struct {
        QAction *item;
        QAction *button; // null: no button of its own
        QKeySequence key;
    } commands[] = {
        {form->Connect_DB, form->tool_connect_TB, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {form->tool_add, form->tool_add_TB, QKeySequence(Qt::Key_Insert)},
        {form->tool_edit, form->tool_edit_TB, QKeySequence(Qt::Key_F4)},
        {form->tool_del, form->tool_del_TB, QKeySequence(Qt::Key_Delete)},
        {form->tool_seek, form->tool_seek_TB, QKeySequence(Qt::Key_F5)},
        {form->tool_send, form->tool_send_TB, QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        {form->lots_load, nullptr, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form->lots_save, nullptr, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {form->my_exit, nullptr, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {form->N8, nullptr, QKeySequence(Qt::Key_F1)},
    };
    for (const auto &c : commands) {
        const std::string name = c.item->objectName().toStdString();
        EXPECT_EQ(c.item->shortcut(), c.key) << name;
        if (c.button) {
            // The tool-tip shows the key as the platform writes it. The button itself has no
            // shortcut because, in Qt, two actions bound to one key in the same context are
            // ambiguous and neither fires.
            EXPECT_TRUE(c.button->toolTip().contains(c.key.toString(QKeySequence::NativeText))) << name;
            EXPECT_TRUE(c.button->shortcut().isEmpty()) << name << ": one key, one command";
        }
    }
    // Ctrl with either Enter sends.
    EXPECT_TRUE(form->tool_send->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));

    // An underlined letter of its own for every menu and every item shown.
    QStringList letters;
    for (QAction *menu : form->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << menu->text().toStdString();
        // Menu letters must differ across the menu bar; item letters only need to differ within
        // their own menu.
        EXPECT_FALSE(letters.contains(mnemonic.toString())) << menu->text().toStdString();
        letters << mnemonic.toString();
        QStringList items;
        for (QAction *item : menu->menu()->actions()) {
            // Hidden items are not reachable, so their letters are not checked.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QString letter = QKeySequence::mnemonic(item->text()).toString();
            EXPECT_FALSE(letter.isEmpty()) << item->text().toStdString();
            EXPECT_FALSE(items.contains(letter)) << item->text().toStdString();
            items << letter;
        }
    }

    // F10, Alt alone (its press carrying Alt, or nothing as on X11) and Alt
    // with the menu's letter open the menu bar: its first menu drops down or
    // is highlighted for the arrows and Enter.
    QMenuBar *bar = form->menuBar();
    // Counts as open whether the first menu has dropped down or is merely highlighted on the bar.
    const auto menuBarOpen = [&] {
        return form->file_menu->isVisible() || bar->activeAction() == form->file_menu->menuAction();
    };
    const struct {
        const char *how;
        std::function<void()> press;
    } openings[] = {
        {"F10", [&] { QTest::keyClick(form.get(), Qt::Key_F10); }},
        {"Alt",
         [&] {
             // Most platforms report the Alt press with the Alt modifier already set.
             QTest::keyPress(form.get(), Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(form.get(), Qt::Key_Alt, Qt::AltModifier);
         }},
        {"Alt as on X11",
         [&] {
             // On X11 the press arrives without the modifier and only the release carries it.
             QTest::keyPress(form.get(), Qt::Key_Alt, Qt::NoModifier);
             QTest::keyRelease(form.get(), Qt::Key_Alt, Qt::AltModifier);
         }},
        {"Alt+Ф",
         [&] { QTest::sendKeyEvent(QTest::Click, form.get(), Qt::Key(0x0424), QStringLiteral("ф"), Qt::AltModifier); }},
    };
    // After each way of opening, the menu is closed, the bar's highlight cleared and Escape sent.
    // The test then waits for the window to be active again, so that the next key reaches the
    // form.
    for (const auto &o : openings) {
        o.press();
        EXPECT_TRUE(QTest::qWaitFor(menuBarOpen, 2000)) << o.how;
        form->file_menu->close();
        bar->setActiveAction(nullptr);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(!menuBarOpen());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Alt used with another key opens nothing.
    QTest::keyPress(form.get(), Qt::Key_Alt, Qt::NoModifier);
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::AltModifier);
    QTest::keyRelease(form.get(), Qt::Key_Alt, Qt::AltModifier);
    // There is no event to wait for here, so a short pause gives a wrongly opened menu time to
    // appear.
    QTest::qWait(100);
    EXPECT_FALSE(form->file_menu->isVisible());
}

TEST_F(MainFormTest, ParticipantGridHoldsOneRecordWithTheClientColumnsHidden)
{
    QTableWidget *g = form->cxGrid1TableView1;
    EXPECT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->width(), Tmain_Form::kParticipantGridWidth);
    const struct {
        int column;
        QString caption;
        int width;
        bool shown;
    } columns[] = {
        {Tmain_Form::FIOColumn, "ФИО трейдера", 142, true},
        {Tmain_Form::TrRegNumColumn, "Рег. № трейдера", 98, true},
        {Tmain_Form::FirmColumn, "Участник биржевой торговли", 163, true},
        {Tmain_Form::FirmRegNumColumn, "Рег. № участника", 99, true},
        {Tmain_Form::ClientColumn, "Клиент участника биржевой торговли", 264, false},
        {Tmain_Form::ClRegNumColumn, "Рег. № клиента", 90, false},
        {Tmain_Form::TypeAgreementColumn, "Тип договора", 88, false},
        {Tmain_Form::FirmBranchColumn, "Обособленное структурное подразделение", 264, false},
    };
    // The table above must list every column of the grid.
    ASSERT_EQ(g->columnCount(), int(std::size(columns)));
    for (const auto &c : columns) {
        EXPECT_EQ(g->horizontalHeaderItem(c.column)->text(), c.caption);
        EXPECT_EQ(g->isColumnHidden(c.column), !c.shown) << c.caption.toStdString();
        // Widths are checked only for shown columns, since a hidden column reports width 0.
        if (c.shown) {
            EXPECT_EQ(g->columnWidth(c.column), c.width) << c.caption.toStdString();
        }
        // The record starts without values.
        ASSERT_NE(g->item(0, c.column), nullptr);
        // Each cell has an item from the start, but the item holds no display value.
        EXPECT_TRUE(g->item(0, c.column)->data(Qt::DisplayRole).isNull());
    }

    // A long value wraps and the grid grows to show the whole record.
    const int before = g->height();
    g->item(0, Tmain_Form::FirmColumn)
        ->setText(QStringLiteral("Открытое акционерное общество «Торговый дом зерна и масличных культур»"));
    EXPECT_GT(g->height(), before);
    const QRect cell = g->visualItemRect(g->item(0, Tmain_Form::FirmColumn));
    // The wrapped cell must end within the viewport, so the whole record shows without scrolling.
    EXPECT_LE(cell.bottom(), g->viewport()->height());
}

TEST_F(MainFormTest, CreationSetsTheProcessFormats)
{
    FormatSettings &f = FormatSettings::global();
    // Other values are set first, so the checks below prove that constructing a window overwrote
    // them. The values stay changed for the rest of the process.
    f.decimalSeparator = QLatin1Char('.');
    f.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    f.dateSeparator = QLatin1Char('-');
    Tmain_Form another(dataModule);
    EXPECT_EQ(f.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(f.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(f.dateSeparator, QLatin1Char('.'));
}

TEST_F(MainFormTest, AboutShowsTheProgramVersion)
{
    // Goes through the menu bar, as a user would.
    clickMenuItem(form->help_menu, form->reference);
    ASSERT_EQ(boxes.shown().size(), 1);
    const MessageBoxRequest &box = boxes.shown().first();
    EXPECT_EQ(box.text, QStringLiteral("Версия программы: 1.0.22.2"));
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
}

// "Справка → Помощь" (F1) shows the user's guide that the build puts beside
// the program, in a window of the program; its links lead somewhere.
TEST_F(MainFormTest, HelpShowsTheUsersGuide)
{
    // The guide is expected beside the executable, at help/index.html.
    const QString guide = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/index.html"));
    ASSERT_TRUE(QFileInfo::exists(guide)) << "the build copies the guide beside the program: " << qPrintable(guide);
    QTest::keyClick(form.get(), Qt::Key_F1);
    // No box means the guide was found and opened.
    EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.lastText());
    THelpWindow *help = form->helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Справка — Tramelo"));
    const QString text = help->browser()->toPlainText();
    for (const char *section : {"Подключение к бирже", "Вход в торговую систему", "Выбор торговой сессии",
                                "Подготовка и отправка заявки", "Файлы лотов", "Журнал отправки",
                                "Сообщения программы"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
    // Every link of the contents leads to its section.
    const QTextDocument *doc = help->browser()->document();
    QStringList anchors, targets;
    // Walks every fragment of the document, collecting anchor names as targets and internal links
    // as anchors. Each link's target must then exist among the names.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString &name : f.anchorNames())
                targets << name;
            if (f.isAnchor() && f.anchorHref().startsWith(QLatin1Char('#')))
                anchors << f.anchorHref().mid(1);
        }
    }
    EXPECT_GE(anchors.size(), 13);
    for (const QString &a : anchors)
        EXPECT_TRUE(targets.contains(a)) << qPrintable(a);
    // Opened again, the one window comes forward.
    clickMenuItem(form->help_menu, form->N8);
    // A second opening must bring forward the one help window, not create another.
    EXPECT_EQ(form->findChildren<THelpWindow *>().size(), 1);
}

// A guide that is nowhere says where it was looked for.
TEST_F(MainFormTest, HelpThatCannotBeFoundSaysWhereItLooked)
{
    QTemporaryDir program, data;
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    // Both data locations point at an empty folder, and the environment is put back right after
    // the click.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    // Points the program at a folder that holds no guide, so every place looked in comes up empty.
    form->setExePath(program.filePath(QStringLiteral("bin/tramelo")));
    clickMenuItem(form->help_menu, form->N8);
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString text = boxes.lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не найден файл справки. Искали:\n"))) << qPrintable(text);
    // Three places are looked in: help beside the executable, share/tramelo/help under the folder
    // above bin, and tramelo/help in the data folder. All are given in native separators.
    for (const QString &place : {program.filePath(QStringLiteral("bin/help/index.html")),
                                 program.filePath(QStringLiteral("share/tramelo/help/index.html")),
                                 data.filePath(QStringLiteral("tramelo/help/index.html"))})
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(place))) << qPrintable(place) << " in " << qPrintable(text);
    EXPECT_EQ(boxes.shown().first().icon, MsgIcon::Error);
    // A failed lookup creates no help window and leaves the main window open.
    EXPECT_EQ(form->helpWindow(), nullptr);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, ExceptionInAHandlerIsShownAndTheWindowKeepsWorking)
{
    // Requires the process's application object to be a GuardedApplication, since that object is
    // what turns an exception from a handler into a box.
    ASSERT_NE(qobject_cast<GuardedApplication *>(qApp), nullptr);
    const struct {
        std::function<void()> fail;
        QString shown; // empty: nothing shown
    } cases[] = {
        {[] { throw Error(QStringLiteral("Сервис не доступен")); }, QStringLiteral("Сервис не доступен")},
        {[] { throw SoapFault(QStringLiteral("SOAP-ENV:Server"), QStringLiteral("ORA-20001: сессия закрыта")); },
         QStringLiteral("ORA-20001: сессия закрыта")},
        {[] { throw std::runtime_error("bad_alloc in the grid"); }, QStringLiteral("bad_alloc in the grid")},
        {[] { throw AbortError(); }, QString()},
    };
    for (const auto &c : cases) {
        boxes.clear();
        // The handler is connected only for this click and disconnected at once, so the next case
        // does not throw twice.
        const QMetaObject::Connection conn = QObject::connect(form->tool_send_TB, &QAction::triggered, c.fail);
        clickToolButton(form->tool_send_TB);
        QObject::disconnect(conn);
        // An AbortError is swallowed without a box; every other exception's text is shown as an
        // error under the program's caption.
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(boxes.shown().isEmpty());
        } else {
            ASSERT_EQ(boxes.shown().size(), 1) << c.shown.toStdString();
            EXPECT_EQ(boxes.lastText(), c.shown);
            EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Tramelo"));
            EXPECT_EQ(boxes.shown().first().icon, MsgIcon::Error);
        }

        // The window still answers.
        boxes.clear();
        // The about box still appearing shows the event loop survived the exception.
        clickMenuItem(form->help_menu, form->reference);
        EXPECT_EQ(boxes.lastText(), QStringLiteral("Версия программы: 1.0.22.2"));
    }
}

// Stands in for a bid view: remembers what the window asked of it.
class AlignedProbe : public QWidget, public ViewAlignment {
public:
    bool realigned = false;
    bool restored = false;
    void realignPanels() override { realigned = true; }
    void restoreTreeLayout() override { restored = true; }
};

TEST_F(MainFormTest, MaximiseAndRestoreRealignTheViews)
{
    // Parented to the tab sheet, so the form owns the view and deletes it.
    auto *view = new AlignedProbe;
    view->setParent(form->view_TabSheet);
    form->registerAlignedView(view);
    auto *gone = new AlignedProbe;
    form->registerAlignedView(gone);
    // Deleting the view after registering it checks that the window copes with a registered view
    // that no longer exists.
    delete gone; // a view replaced by the next session's drops out

    // Restoring calls both restoreTreeLayout and realignPanels; maximising calls only
    // realignPanels.
    form->showNormal();
    QTRY_VERIFY(view->restored);
    QTRY_VERIFY(view->realigned);
    EXPECT_FALSE(form->isMaximized());

    view->realigned = false;
    view->restored = false;
    form->showMaximized();
    QTRY_VERIFY(view->realigned);
    EXPECT_FALSE(view->restored);
}

TEST_F(MainFormTest, ClosingRestoresTheSavedKeyboardLayoutOnly)
{
    const struct {
        QString saved;
        QStringList activated;
    } cases[] = {
        {QString(), {}},                       // never connected through the toolbar button
        {QStringLiteral("00000409"), {"00000409"}},
    };
    for (const auto &c : cases) {
        auto window = std::make_unique<Tmain_Form>(dataModule);
        window->show();
        window->LKL = c.saved;
        // Cleared before closing, so only activations made by the close are counted.
        KeyboardLayout::clearActivations();
        QMenuBar *bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->file_menu->menuAction()).center());
        QTRY_VERIFY(window->file_menu->isVisible());
        QTest::mouseClick(window->file_menu, Qt::LeftButton, {},
                          window->file_menu->actionGeometry(window->my_exit).center());
        QTRY_VERIFY(!window->isVisible());
        // With no saved layout nothing is activated; with one saved, exactly that layout is
        // activated.
        EXPECT_EQ(KeyboardLayout::activations(), c.activated) << c.saved.toStdString();
    }
}

TEST_F(MainFormTest, ClosingFreesTheEditors)
{
    // A QPointer turns null when the widget is deleted, which shows that the close freed the
    // editor.
    QPointer<QWidget> editor = new QWidget(form->bid_TabSheet);
    form->FormList.append({editor.data(), 11});
    form->close();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(form->FormList.isEmpty());
}

TEST(MainProgram, ScreenshotOptionWritesThePngAndExits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The shots folder does not exist beforehand, so the client has to create it.
    const QString png = dir.filePath(QStringLiteral("shots/main.png"));
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the client draw without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(dir.path());
    client.start(tramelo::test::binaryPath(QStringLiteral("tramelo")), {QStringLiteral("--screenshot"), png});
    // Waits up to 60 seconds; a client that never exits fails here.
    ASSERT_TRUE(client.waitForFinished(60000)) << "the client did not exit";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    // Something was drawn: the menu bar and the toolbar are not one flat colour.
    const QRgb corner = shot.pixel(shot.width() - 1, shot.height() - 1);
    bool varied = false;
    for (int y = 0; y < qMin(60, shot.height()) && !varied; ++y)
        for (int x = 0; x < shot.width() && !varied; ++x)
            varied = shot.pixel(x, y) != corner;
    EXPECT_TRUE(varied);
}

} // namespace
