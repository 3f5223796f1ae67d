/*
 * Builds and drives the main window: commands and their keys, the menu and the tool bar, a strip
 * with the participant grid and the session panel, and a tab control for the submitted, archive
 * and editing sheets. The constructor builds in a fixed order: actions, then the menu and tool bar
 * that add them, then the panels, then FormCreate to set the starting state. A tool-bar button and
 * its menu item mostly reach the same handler through runCommand. event() keeps Insert and Delete
 * for widgets that edit text, and an application-wide event filter opens the menu bar on a lone
 * Alt. Closing asks about unsent lots before the editors are freed.
 */
#include "app/gui/main_Form.h"

#include "app/StartUp.h"
#include "app/gui/HelpWindow.h"
#include "editor/EditorHost.h"
#include "platform/gui/FullTextToolTips.h"
#include "platform/gui/LookupCombo.h"
#include "views/gui/UniView.h"
#include "platform/KeyboardLayout.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <functional>
#include <utility>

namespace tramelo {

namespace {

// A pick-only list that says when its list is about to open.
class OpeningComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called, when set, just before the list opens, so its items can be filled or refreshed first.
    std::function<void()> opening;
    void showPopup() override
    {
        if (opening)
            opening();
        QComboBox::showPopup();
    }
};

// The participant and session panels side by side. The participant grid
// widens with the client and branch columns; where the window is narrower
// than both panels the strip scrolls sideways instead of cutting the grid.
class PanelStrip : public QScrollArea {
public:
    // The strip's height follows its content, and the horizontal scroll bar appears only when the
    // content's minimum width exceeds the viewport. Watching the content lets a layout change
    // inside it resize the strip.
    explicit PanelStrip(QWidget *content, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("panels_Strip"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Fixed vertically: the strip keeps the panels' height, and the page control below takes
        // the rest.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setWidget(content);
        content->installEventFilter(this);
    }

    // Adds the scroll bar's height only when the bar will show, so the bar sits below the panels
    // rather than over them. Example: content 900 px wide at minimum in an 800 px viewport gives
    // the content's height plus the bar's height.
    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        int height = content->sizeHint().height();
        if (content->minimumSizeHint().width() > viewport()->width())
            height += horizontalScrollBar()->sizeHint().height();
        return {content->sizeHint().width(), height};
    }
    // A zero minimum width lets the window shrink below the panels, which then scroll sideways.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A layout request from the content means its size hint may have changed; updateGeometry
        // makes the parent layout ask again for the strip's height.
        if (o == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QScrollArea::resizeEvent(e);
        updateGeometry(); // the scroll bar may have come or gone
    }
};

// Navy for the session panel's values, green for the editing sheet's banner.
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);

// One column of the participant grid: its header caption as UTF-8, its width in pixels and whether
// it is visible when the grid is built.
struct ColumnSpec {
    const char *caption;
    int width;
    bool shown; // at start
};

// Captions and widths of the participant grid; the client, agreement and
// branch columns appear only for brokers.
const ColumnSpec kParticipantColumns[Tmain_Form::ParticipantColumnCount] = {
    {"ФИО трейдера", 142, true},
    {"Рег. № трейдера", 98, true},
    {"Участник биржевой торговли", 163, true},
    {"Рег. № участника", 99, true},
    {"Клиент участника биржевой торговли", 264, false},
    {"Рег. № клиента", 90, false},
    {"Тип договора", 88, false},
    {"Обособленное структурное подразделение", 264, false},
};

QAction *makeAction(QObject *owner, const char *objectName, const QString &text, bool checkable = false)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(objectName));
    a->setCheckable(checkable);
    return a;
}

// A default QFont with only bold set. On a widget it overrides only the weight, so the window's
// Tahoma 8 still applies to family and size.
QFont boldFont()
{
    QFont f;
    f.setBold(true);
    return f;
}

QLabel *captionLabel(QWidget *parent, const char *objectName, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setFont(boldFont());
    return l;
}

// Value labels are navy, selectable with the mouse and hidden until something shows them.
QLabel *valueLabel(QWidget *parent, const char *objectName, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kNavy);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setVisible(false);
    return l;
}

// Insert and Delete stay with a text field, a cell's editor or a widget
// inside a grid (the filter row, the participant cells): there they edit the
// text, not the bids.
bool keepsEditingKeys(const QWidget *w)
{
    // With no focus widget nothing keeps the keys, so they go to the commands.
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    // A pick-only list has no text to edit, so only an editable one keeps the keys.
    if (const auto *box = qobject_cast<const QComboBox *>(w); box && box->isEditable())
        return true;
    // Walks up to the window. An item view among the ancestors means a cell editor or a cell
    // widget, such as the participant grid's lists.
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    }
    return false;
}

} // namespace

// The order matters. buildActions creates every action before buildMenu and buildToolBar add them.
// FormCreate runs last because it disables actions and resizes the grid that the panels created.
Tmain_Form::Tmain_Form(Tdata_Mod &dataModule, QWidget *parent) : QMainWindow(parent), data_Mod(dataModule)
{
    setObjectName(QStringLiteral("main_Form"));
    setWindowTitle(QStringLiteral("Tramelo"));
    setMinimumSize(1024, 768);
    // Tahoma 8 where installed; the font database picks the nearest sans
    // serif face otherwise. Sizes are fixed pixels, not scaled by resolution.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);

    buildActions();
    buildMenu();
    buildToolBar();

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central_Panel"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(2, 2, 2, 2);
    auto *panels = new QWidget;
    auto *top = new QHBoxLayout(panels);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(buildParticipantPanel(), 0, Qt::AlignTop);
    top->addWidget(buildSessionPanel(), 0, Qt::AlignTop);
    top->addStretch(1);
    // The strip holds the two panels; the page control gets stretch 1, so it takes the remaining
    // height when shown.
    column->addWidget(new PanelStrip(panels, central));
    column->addWidget(buildPageControl(), 1);
    // Takes the space while the page control is hidden.
    column->addStretch(0);
    setCentralWidget(central);

    setWindowState(windowState() | Qt::WindowMaximized);

    // The menu bar from the keyboard, as on the desktop: F10, or Alt alone.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    connect(menuKey, &QShortcut::activated, this, &Tmain_Form::openMenuBarFromKeyboard);
    // Installed on the whole application, so the lone-Alt check sees key events whichever child
    // has the focus.
    qApp->installEventFilter(this);

    FormCreate();
}

Tmain_Form::~Tmain_Form() = default;

void Tmain_Form::buildActions()
{
    // The _TB actions go to the tool bar and the others to the menu; most pairs are connected to
    // the same handler below.
    tool_connect_TB = makeAction(this, "tool_connect_TB", QStringLiteral("Подключить БД"));
    tool_add_TB = makeAction(this, "tool_add_TB", QStringLiteral("Добавить "), true);
    tool_edit_TB = makeAction(this, "tool_edit_TB", QStringLiteral("Редактировать"), true);
    tool_del_TB = makeAction(this, "tool_del_TB", QStringLiteral("Удалить"), true);
    tool_seek_TB = makeAction(this, "tool_seek_TB", QStringLiteral("Поиск/Обновить"), true);
    tool_send_TB = makeAction(this, "tool_send_TB", QStringLiteral("Отправить"));
    client_show_TB = makeAction(this, "client_show_TB", QStringLiteral("Клиенты брокера"), true);
    view_window_TB = makeAction(this, "view_window_TB", QStringLiteral("Окно просмотра"));
    edit_window_TB = makeAction(this, "edit_window_TB", QStringLiteral("Окно редактирования"));
    file_open_TB = makeAction(this, "file_open_TB", QStringLiteral("Открыть"));
    file_save_TB = makeAction(this, "file_save_TB", QStringLiteral("Сохранить"));
    btExcelOutput = makeAction(this, "btExcelOutput", QString());
    btExcelOutput->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btExcelOutput->setToolTip(QStringLiteral("Сохранить в Excel"));
    send_update_TB = makeAction(this, "send_update_TB", QString(), true);
    send_update_TB->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    send_update_TB->setToolTip(QStringLiteral("Сохранить в Excel"));
    client_edit_TB = makeAction(this, "client_edit_TB", QStringLiteral("Изменить данные клиента брокера"));
    tbNotice = makeAction(this, "tbNotice", QString());
    tbNotice->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    tbNotice->setToolTip(QStringLiteral("Доска объявлений"));

    Connect_DB = makeAction(this, "Connect_DB", QStringLiteral("&Подключить БД"));
    file_open = makeAction(this, "file_open", QStringLiteral("Открыть"));
    file_save = makeAction(this, "file_save", QStringLiteral("Сохранить"));
    file_import = makeAction(this, "file_import", QStringLiteral("Импорт"));
    file_export = makeAction(this, "file_export", QStringLiteral("Экспорт"));
    lots_load = makeAction(this, "lots_load", QStringLiteral("&Загрузить лоты из файла..."));
    lots_save = makeAction(this, "lots_save", QStringLiteral("&Сохранить лоты в файл..."));
    my_exit = makeAction(this, "my_exit", QStringLiteral("&Выход"));
    edit_window = makeAction(this, "edit_window", QStringLiteral("Окно редактирования"));
    view_window = makeAction(this, "view_window", QStringLiteral("Окно просмотра"));
    tool_add = makeAction(this, "tool_add", QStringLiteral("&Добавить "));
    tool_edit = makeAction(this, "tool_edit", QStringLiteral("&Редактировать"));
    tool_del = makeAction(this, "tool_del", QStringLiteral("&Удалить"));
    tool_seek = makeAction(this, "tool_seek", QStringLiteral("&Поиск"));
    tool_send = makeAction(this, "tool_send", QStringLiteral("&Отправить"));
    client_show = makeAction(this, "client_show", QStringLiteral("&Клиенты брокера"));
    reference = makeAction(this, "reference", QStringLiteral("&О программе"));
    N8 = makeAction(this, "N8", QStringLiteral("&Помощь"));

    // Keys of the commands, as on the desktop. They belong to the menu items
    // (a button and its item carrying one key would make it ambiguous); the
    // menus show them and the buttons' tool-tips name them.
    Connect_DB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    lots_load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    lots_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    my_exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    tool_add->setShortcut(QKeySequence(Qt::Key_Insert));
    tool_edit->setShortcut(QKeySequence(Qt::Key_F4));
    tool_del->setShortcut(QKeySequence(Qt::Key_Delete));
    tool_seek->setShortcut(QKeySequence(Qt::Key_F5));
    // Enter of the keypad first: the menu shows "Ctrl+Enter".
    tool_send->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    N8->setShortcut(QKeySequence(Qt::Key_F1));
    // Each tool-tip is the button's text, trimmed of a trailing space such as the one in "Добавить
    // ", plus its menu item's key in the platform's own notation, in brackets.
    for (auto [button, item] : {std::pair{tool_connect_TB, Connect_DB}, std::pair{tool_add_TB, tool_add},
                                std::pair{tool_edit_TB, tool_edit}, std::pair{tool_del_TB, tool_del},
                                std::pair{tool_seek_TB, tool_seek}, std::pair{tool_send_TB, tool_send}})
        button->setToolTip(button->text().trimmed() + QStringLiteral(" (")
                           + item->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));

    // Commands nothing shows.
    for (QAction *hidden : {client_show_TB, view_window_TB, edit_window_TB, file_open_TB, file_save_TB,
                            btExcelOutput, send_update_TB, client_edit_TB, file_open, file_save, file_import,
                            file_export, edit_window, view_window, client_show})
        hidden->setVisible(false);
    tbNotice->setEnabled(false);

    connect(my_exit, &QAction::triggered, this, &Tmain_Form::my_exitClick);
    // A button and its menu item pass the same arguments: the tool-bar action in both cases, true
    // only for seek and add. Send passes no action.
    connect(tool_seek_TB, &QAction::triggered, this, [this] { runCommand(tool_seek_TB, [this] { tool_seek_TBClick(); }, true); });
    connect(tool_seek, &QAction::triggered, this, [this] { runCommand(tool_seek_TB, [this] { tool_seek_TBClick(); }, true); });
    connect(tool_del_TB, &QAction::triggered, this, [this] { runCommand(tool_del_TB, [this] { tool_del_TBClick(); }); });
    connect(tool_del, &QAction::triggered, this, [this] { runCommand(tool_del_TB, [this] { tool_del_TBClick(); }); });
    connect(tool_edit_TB, &QAction::triggered, this, [this] { runCommand(tool_edit_TB, [this] { tool_edit_TBClick(); }); });
    connect(tool_edit, &QAction::triggered, this, [this] { runCommand(tool_edit_TB, [this] { tool_edit_TBClick(); }); });
    connect(tool_add_TB, &QAction::triggered, this, [this] { runCommand(tool_add_TB, [this] { tool_add_TBClick(); }, true); });
    connect(tool_add, &QAction::triggered, this, [this] { runCommand(tool_add_TB, [this] { tool_add_TBClick(); }, true); });
    connect(tool_send_TB, &QAction::triggered, this, [this] { runCommand(nullptr, [this] { tool_send_TBClick(); }); });
    connect(tool_send, &QAction::triggered, this, [this] { runCommand(nullptr, [this] { tool_send_TBClick(); }); });
    connect(client_show_TB, &QAction::triggered, this, [this] { client_show_TBClick(); });
    connect(client_show, &QAction::triggered, this, [this] { client_show_TBClick(); });
    connect(send_update_TB, &QAction::triggered, this, [this] { send_update_TBClick(); });
    connect(lots_load, &QAction::triggered, this, [this] { lots_loadClick(); });
    connect(lots_save, &QAction::triggered, this, [this] { lots_saveClick(); });
    connect(file_save, &QAction::triggered, this, [this] { file_saveClick(); });
    connect(file_save_TB, &QAction::triggered, this, [this] { file_saveClick(); });
    connect(btExcelOutput, &QAction::triggered, this, [this] { btExcelOutputClick(); });
    // Connect_DB and its button go to two separate handlers.
    connect(tool_connect_TB, &QAction::triggered, this, &Tmain_Form::tool_connect_TBClick);
    connect(Connect_DB, &QAction::triggered, this, &Tmain_Form::Connect_DBClick);
    connect(tbNotice, &QAction::triggered, this, &Tmain_Form::tbNoticeClick);
    connect(N8, &QAction::triggered, this, &Tmain_Form::N8Click);
    connect(reference, &QAction::triggered, this, &Tmain_Form::referenceClick);
}

void Tmain_Form::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    // Underlined letters: Alt with the letter opens the menu, the letter alone
    // chooses within it.
    file_menu = bar->addMenu(QStringLiteral("&Файл"));
    // Only the non-_TB actions go into menus. Several of them are hidden, so a menu shows fewer
    // items than it holds.
    file_menu->setObjectName(QStringLiteral("file_menu"));
    file_menu->addAction(Connect_DB);
    file_menu->addSeparator();
    file_menu->addAction(file_open);
    file_menu->addAction(file_save);
    file_menu->addAction(file_import);
    file_menu->addAction(file_export);
    file_menu->addSeparator();
    file_menu->addAction(lots_load);
    file_menu->addAction(lots_save);
    file_menu->addSeparator();
    file_menu->addAction(my_exit);

    edit_menu = bar->addMenu(QStringLiteral("&Редактирование"));
    edit_menu->setObjectName(QStringLiteral("edit_menu"));
    edit_menu->addAction(edit_window);
    edit_menu->addAction(view_window);
    edit_menu->addAction(tool_add);
    edit_menu->addAction(tool_edit);
    edit_menu->addAction(tool_del);
    edit_menu->addSeparator();
    edit_menu->addAction(tool_seek);

    tools_menu = bar->addMenu(QStringLiteral("&Инструменты"));
    tools_menu->setObjectName(QStringLiteral("tools_menu"));
    tools_menu->addAction(tool_send);
    tools_menu->addAction(client_show);

    help_menu = bar->addMenu(QStringLiteral("&Справка"));
    help_menu->setObjectName(QStringLiteral("help_menu"));
    help_menu->addAction(reference);
    help_menu->addAction(N8);
}

void Tmain_Form::buildToolBar()
{
    // Fixed in place: not movable, not floatable, no entry to hide it and no context menu.
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ToolBar1->addAction(tool_connect_TB);
    ToolBar1->addSeparator();
    ToolBar1->addAction(view_window_TB);
    ToolBar1->addAction(edit_window_TB);
    ToolBar1->addAction(file_open_TB);
    ToolBar1->addAction(file_save_TB);
    ToolBar1->addAction(tool_add_TB);
    ToolBar1->addAction(tool_edit_TB);
    ToolBar1->addAction(tool_del_TB);
    ToolBar1->addAction(tool_seek_TB);
    ToolBar1->addSeparator();
    ToolBar1->addAction(tool_send_TB);
    ToolBar1->addAction(client_show_TB);
    ToolBar1->addAction(client_edit_TB);
    ToolBar1->addAction(btExcelOutput);
    ToolBar1->addAction(send_update_TB);
    // In a tool bar a widget is shown or hidden through its widget action, so the zoom list is
    // hidden through zoom_ComboAction, not through the combo box.
    zoom_Combo = new QComboBox(ToolBar1);
    zoom_Combo->setObjectName(QStringLiteral("zoom_Combo"));
    zoom_ComboAction = ToolBar1->addWidget(zoom_Combo);
    zoom_ComboAction->setObjectName(QStringLiteral("zoom_ComboAction"));
    zoom_ComboAction->setVisible(false);
    ToolBar1->addSeparator();
    ToolBar1->addAction(tbNotice);
}

QWidget *Tmain_Form::buildParticipantPanel()
{
    participant_Panel = new QWidget(this);
    participant_Panel->setObjectName(QStringLiteral("participant_Panel"));
    auto *layout = new QVBoxLayout(participant_Panel);
    layout->setContentsMargins(0, 0, 0, 0);

    // One row with one column for each ColumnSpec. The scroll bars are off because the grid's
    // height is fitted to show its record whole.
    cxGrid1TableView1 = new QTableWidget(1, ParticipantColumnCount, participant_Panel);
    QTableWidget *g = cxGrid1TableView1;
    g->setObjectName(QStringLiteral("cxGrid1TableView1"));
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setSortingEnabled(false);
    g->setWordWrap(true);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setSectionsMovable(false);
    g->horizontalHeader()->setStretchLastSection(false);
    g->horizontalHeader()->setSectionsClickable(false);
    g->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (int c = 0; c < ParticipantColumnCount; ++c) {
        const ColumnSpec &spec = kParticipantColumns[c];
        auto *header = new QTableWidgetItem(QString::fromUtf8(spec.caption));
        g->setHorizontalHeaderItem(c, header);
        g->setColumnWidth(c, spec.width);
        g->setColumnHidden(c, !spec.shown);
        // The record's cells start without a value (null).
        auto *cell = new QTableWidgetItem;
        // Enabled and selectable but not editable: the cells' values come from code, not from
        // typing.
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        g->setItem(0, c, cell);
    }
    // Lists sit over the client, agreement-type and branch cells, and the cell items beneath keep
    // their own text.
    ClientComboBox = new QComboBox(g);
    ClientComboBox->setObjectName(QStringLiteral("ClientComboBox"));
    g->setCellWidget(0, ClientColumn, ClientComboBox);
    // activated fires only on a choice by the user, not when code sets the index.
    connect(ClientComboBox, &QComboBox::activated, this, [this] { ClientComboBoxPropertiesCloseUp(); });
    ClAgreementsComboBox = new QComboBox(g);
    ClAgreementsComboBox->setObjectName(QStringLiteral("ClAgreementsComboBox"));
    ClAgreementsComboBox->addItems({QStringLiteral("Поручения"), QStringLiteral("Комиссии")});
    // No item is current until one is picked.
    ClAgreementsComboBox->setCurrentIndex(-1);
    // Shows the cell's text; open for a choice only while the agreement type is to be picked.
    ClAgreementsComboBox->setEnabled(false);
    g->setCellWidget(0, TypeAgreementColumn, ClAgreementsComboBox);
    connect(ClAgreementsComboBox, &QComboBox::activated, this, [this] {
        // The chosen agreement type is copied into the cell item, where the record keeps its
        // value.
        cxGrid1TableView1->item(0, TypeAgreementColumn)->setText(ClAgreementsComboBox->currentText());
    });
    // One handler for the branch list's opening and its choice.
    auto *branches = new OpeningComboBox(g);
    branches->opening = [this] { FirmBranchComboBoxPropertiesCloseUp(); };
    FirmBranchComboBox = branches;
    FirmBranchComboBox->setObjectName(QStringLiteral("FirmBranchComboBox"));
    FirmBranchComboBox->setEditable(false);
    g->setCellWidget(0, FirmBranchColumn, FirmBranchComboBox);
    connect(FirmBranchComboBox, &QComboBox::activated, this, [this] { FirmBranchComboBoxPropertiesCloseUp(); });
    // The grid's width does not follow the columns shown; the panel strip scrolls when the window
    // is narrower.
    g->setFixedWidth(kParticipantGridWidth);
    // Rows grow with wrapped text; the grid always shows its one record whole.
    connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { fitParticipantGridHeight(); });
    // Run once now, since no data has changed yet to trigger it.
    fitParticipantGridHeight();
    // No cell starts current, so none shows as selected.
    g->setCurrentItem(nullptr);
    showFullTextOnHover(g);
    layout->addWidget(g);
    return participant_Panel;
}

// The header takes the height of the tallest wrapped caption among the visible columns. The grid's
// fixed height is then header, the one row and both frame edges. Example: with a 13 px line, a 20
// px header hint and a caption wrapping to 3 lines (39 px), the header becomes 20 − 13 + 39 = 46
// px.
void Tmain_Form::fitParticipantGridHeight()
{
    QTableWidget *g = cxGrid1TableView1;
    QHeaderView *header = g->horizontalHeader();
    // The header's own size hint is one line high; captions wrap.
    const QFontMetrics fm(header->font());
    int headerHeight = header->sizeHint().height();
    const int oneLine = fm.height();
    for (int c = 0; c < g->columnCount(); ++c) {
        if (g->isColumnHidden(c) || !g->horizontalHeaderItem(c))
            continue;
        // Each caption is measured 8 px narrower than its column, wrapped and centred; ten lines
        // only bound the measuring rectangle.
        const QRect text = fm.boundingRect(QRect(0, 0, g->columnWidth(c) - 8, 10 * oneLine),
                                           Qt::AlignCenter | Qt::TextWordWrap, g->horizontalHeaderItem(c)->text());
        headerHeight = qMax(headerHeight, header->sizeHint().height() - oneLine + text.height());
    }
    header->setMinimumHeight(headerHeight);
    // Rows are resized first, so rowHeight(0) already holds the wrapped cell text.
    g->resizeRowsToContents();
    g->setFixedHeight(headerHeight + g->rowHeight(0) + 2 * g->frameWidth());
}

QWidget *Tmain_Form::buildSessionPanel()
{
    session_Panel = new QWidget(this);
    session_Panel->setObjectName(QStringLiteral("session_Panel"));
    // Two columns, caption and value: the session lookup in row 0, the session's details beneath
    // it.
    auto *grid = new QGridLayout(session_Panel);
    grid->setContentsMargins(8, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    name_session_Caption = captionLabel(session_Panel, "name_session_Caption", QStringLiteral("Выбор торговой  сессии"));
    name_session_LookCombo = new TLookupCombo(session_Panel);
    name_session_LookCombo->setObjectName(QStringLiteral("name_session_LookCombo"));
    name_session_LookCombo->setMinimumWidth(320);
    name_session_LookCombo->setDropDownWidth(600);
    // The lookup reads the data module's sessions data set, keyed by ID_SESSION, and shows the
    // name, date and number columns in its list.
    name_session_LookCombo->setSource(&data_Mod.sessions_DSr, QStringLiteral("ID_SESSION"),
                                      {{QStringLiteral("NAME_SESSION"), QStringLiteral("Наименование"), 400, false},
                                       {QStringLiteral("TIME_BEGIN"), QStringLiteral("Дата проведения"), 110, true},
                                       {QStringLiteral("ID_SESSION"), QStringLiteral("Номер"), 40, false}});
    name_session_LookCombo->setEnabled(false);
    connect(name_session_LookCombo, &TLookupCombo::initPopup, this, [this] { cxLookupComboBox1PropertiesInitPopup(); });
    connect(name_session_LookCombo, &TLookupCombo::editValueChanged, this,
            [this] { name_session_LookComboPropertiesEditValueChanged(); });
    connect(name_session_LookCombo, &TLookupCombo::closeUp, this, [this] { cxLookupComboBox1PropertiesCloseUp(); });
    grid->addWidget(name_session_Caption, 0, 0);
    grid->addWidget(name_session_LookCombo, 0, 1);

    number_ses_Caption = captionLabel(session_Panel, "number_ses_Caption", QStringLiteral("Номер сессии:"));
    // Starts with a placeholder text, yet hidden like every value label.
    number_ses_Label = valueLabel(session_Panel, "number_ses_Label", QStringLiteral("[ ... ]"));
    time_session_Caption = captionLabel(session_Panel, "time_session_Caption", QStringLiteral("Дата проведения сессии: "));
    time_session_Label = valueLabel(session_Panel, "time_session_Label");
    stage_session_Caption = captionLabel(session_Panel, "stage_session_Caption", QStringLiteral("Стадия сессии:"));
    stage_session_Label = valueLabel(session_Panel, "stage_session_Label");
    cur_date_Caption = captionLabel(session_Panel, "cur_date_Caption", QStringLiteral("Текущая биржевая дата:"));
    cur_date_Label = valueLabel(session_Panel, "cur_date_Label");
    const QList<QPair<QLabel *, QLabel *>> rows = {{number_ses_Caption, number_ses_Label},
                                                   {time_session_Caption, time_session_Label},
                                                   {stage_session_Caption, stage_session_Label},
                                                   {cur_date_Caption, cur_date_Label}};
    // Details take rows 1 to 4, below the lookup in row 0.
    int r = 1;
    for (const auto &row : rows) {
        grid->addWidget(row.first, r, 0);
        grid->addWidget(row.second, r, 1);
        ++r;
    }
    // Column 1 takes the spare width, so the lookup and the values widen, not the captions.
    grid->setColumnStretch(1, 1);
    return session_Panel;
}

QWidget *Tmain_Form::buildPageControl()
{
    // Three sheets: submitted bids, archive and editing. The editing sheet stacks a header row, a
    // green banner and a tab control whose one page holds the editors.
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));

    const auto sheet = [this](const char *name, const QString &caption) {
        auto *w = new QWidget(cxPageControl1);
        w->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        cxPageControl1->addTab(w, caption);
        return w;
    };
    view_TabSheet = sheet("view_TabSheet", QStringLiteral("Поданные заявки"));
    arch_TabSheet = sheet("arch_TabSheet", QStringLiteral("Архив"));
    edit_TabSheet = sheet("edit_TabSheet", QStringLiteral("Редактирование"));

    // The sheet lambda gives every sheet a QVBoxLayout, which this cast relies on.
    auto *editLayout = static_cast<QVBoxLayout *>(edit_TabSheet->layout());
    auto *header = new QWidget(edit_TabSheet);
    header->setObjectName(QStringLiteral("edit_Header"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(4, 4, 4, 4);
    goods_group_Caption = captionLabel(header, "goods_group_Caption", QStringLiteral("Товарная группа"));
    cbGoodsGroup = new TLookupCombo(header);
    cbGoodsGroup->setObjectName(QStringLiteral("cbGoodsGroup"));
    connect(cbGoodsGroup, &TLookupCombo::initPopup, this, [this] { cbGoodsGroupPropertiesInitPopup(); });
    connect(cbGoodsGroup, &TLookupCombo::closeUp, this, [this] { cbGoodsGroupPropertiesCloseUp(); });
    cbGoodsGroup->setMinimumWidth(400);
    cbGoodsGroupStatCode = new QComboBox(header);
    cbGoodsGroupStatCode->setObjectName(QStringLiteral("cbGoodsGroupStatCode"));
    cbGoodsGroupStatCode->setVisible(false);
    lblBidsCounterCaption = captionLabel(header, "lblBidsCounterCaption", QStringLiteral("Количество заявок:"));
    lblBidsCounter = new QLabel(header);
    lblBidsCounter->setObjectName(QStringLiteral("lblBidsCounter"));
    lblBidsCounter->setFont(boldFont());
    lblBidsCounter->setMinimumWidth(40);
    h->addWidget(goods_group_Caption);
    h->addWidget(cbGoodsGroup);
    h->addWidget(cbGoodsGroupStatCode);
    h->addStretch(1);
    h->addWidget(lblBidsCounterCaption);
    h->addWidget(lblBidsCounter);
    editLayout->addWidget(header);

    my_bid_Panel = new QLabel(edit_TabSheet);
    my_bid_Panel->setObjectName(QStringLiteral("my_bid_Panel"));
    my_bid_Panel->setAlignment(Qt::AlignCenter);
    my_bid_Panel->setFont(boldFont());
    my_bid_Panel->setFrameShape(QFrame::StyledPanel);
    QPalette p = my_bid_Panel->palette();
    p.setColor(QPalette::WindowText, kGreen);
    my_bid_Panel->setPalette(p);
    editLayout->addWidget(my_bid_Panel);

    bid_PageControl = new QTabWidget(edit_TabSheet);
    bid_PageControl->setObjectName(QStringLiteral("bid_PageControl"));
    // The control has one page, so its tab bar is hidden and shows no tab.
    bid_PageControl->tabBar()->setVisible(false);
    bid_PageControl->setDocumentMode(true);
    bid_TabSheet = new QWidget(bid_PageControl);
    bid_TabSheet->setObjectName(QStringLiteral("bid_TabSheet"));
    auto *editors = new QVBoxLayout(bid_TabSheet);
    editors->setContentsMargins(0, 0, 0, 0);
    bid_PageControl->addTab(bid_TabSheet, QString());
    editLayout->addWidget(bid_PageControl, 1);

    // Hidden and disabled at start. Meanwhile the zero stretch added after it in the constructor's
    // column takes its space.
    cxPageControl1->setVisible(false);
    cxPageControl1->setEnabled(false);
    // currentChanged fires after the switch with the new index, and with -1 when no tab is left.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int index) { cxPageControl1PageChanging(index); });
    return cxPageControl1;
}

void Tmain_Form::FormCreate()
{
    // Brings the window to its starting state: resetToInitial first, then a single participant row
    // with the agreement column hidden, then most commands disabled, then the editor list and the
    // saved session value cleared.
    resetToInitial();

    // One participant record, the agreement type hidden.
    cxGrid1TableView1->setRowCount(1);
    cxGrid1TableView1->setColumnHidden(TypeAgreementColumn, true);

    for (QAction *a : {client_show_TB, client_show, view_window_TB, view_window, btExcelOutput, tool_edit_TB,
                       tool_edit, tool_seek_TB, tool_seek, tool_del_TB, tool_del})
        a->setEnabled(false);
    // Lot files work on the editor of a chosen goods group.
    lots_load->setEnabled(false);
    lots_save->setEnabled(false);

    setProcessFormats();

    FormList.clear();
    sSaveForSession.clear();
}

void Tmain_Form::FormClose()
{
    // Activates the layout held in LKL only when LKL is not empty.
    if (!LKL.isEmpty())
        KeyboardLayout::activate(LKL);
    // Repaints pause while the editors are deleted, so the window is redrawn once at the end.
    setUpdatesEnabled(false);
    // FormList is emptied before any editor is deleted, so code running during a deletion finds
    // none of them still listed.
    const QList<TMyRec> editors = std::exchange(FormList, {});
    for (const TMyRec &rec : editors)
        delete rec.form;
    setUpdatesEnabled(true);
}

void Tmain_Form::my_exitClick()
{
    close();
}

void Tmain_Form::N8Click()
{
    // The guide is HTML shown in a window of the program: a compiled help
    // file has no reader on this desktop.
    const QStringList candidates = helpFileCandidates(QFileInfo(exePath()).absolutePath());
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        QStringList shown;
        for (const QString &candidate : candidates)
            shown.append(QDir::toNativeSeparators(candidate));
        showMessageBox({QStringLiteral("Не найден файл справки. Искали:\n") + shown.join(QLatin1Char('\n')), QString(),
                        MsgIcon::Error, MsgButtons::Ok});
        return;
    }
    // Created once as a child of the window and kept; later calls load the page again and bring
    // the same window forward.
    if (!m_help)
        m_help = new THelpWindow(this);
    if (!m_help->showPage(path)) {
        showMessageBox({QStringLiteral("Не удалось открыть файл справки: ") + QDir::toNativeSeparators(path), QString(),
                        MsgIcon::Error, MsgButtons::Ok});
        return;
    }
    // show alone would leave a help window that is already open behind the main one, so it is also
    // raised and activated.
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void Tmain_Form::referenceClick()
{
    showMessageBox({aboutText(), QString(), MsgIcon::Information, MsgButtons::Ok});
}

// The registry behind RealignViewPanels and the restore step in changeEvent.
void Tmain_Form::registerAlignedView(QObject *view)
{
    m_alignedViews.add(view);
}

void Tmain_Form::unregisterAlignedView(QObject *view)
{
    m_alignedViews.remove(view);
}

void Tmain_Form::RealignViewPanels()
{
    m_alignedViews.realignAll();
}

void Tmain_Form::openMenuBarFromKeyboard()
{
    // Highlights the first visible, enabled menu title; hidden or disabled titles are skipped, and
    // nothing happens when none qualifies.
    QMenuBar *bar = menuBar();
    for (QAction *menu : bar->actions()) {
        if (menu->isVisible() && menu->isEnabled()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

bool Tmain_Form::event(QEvent *event)
{
    // The focus widget passed the key on: keep Insert and Delete for it when
    // it edits text, before they reach the commands' shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver Insert or Delete to the focus widget as a plain
        // key press instead of firing tool_add or tool_del.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys of the keypad carry KeypadModifier; masking it lets the keypad's Ins and Del count
        // as plain keys too.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete) && mods == Qt::NoModifier
            && keepsEditingKeys(QApplication::focusWidget())) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

bool Tmain_Form::eventFilter(QObject *watched, QEvent *event)
{
    // Alt pressed and released with no key between opens the menu bar, in
    // this window only and not while a menu or a list is open.
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Holding Alt repeats presses; those must neither set nor clear the flag.
        if (key->isAutoRepeat())
            break;
        // The press of Alt itself carries Alt or, on some platforms, nothing.
        m_altAlone = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier
                     && isActiveWindow() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() || !m_altAlone)
            break;
        m_altAlone = false;
        // The flag is cleared before the check, so one press opens the menu at most once.
        if (key->key() == Qt::Key_Alt && isActiveWindow() && !QApplication::activePopupWidget()) {
            // Once, from the event loop, after the release has reached the
            // menu bar: where the style lets the menu bar take Alt itself,
            // it has highlighted its first menu and that is left as it is.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!menuBar()->activeAction() && !QApplication::activePopupWidget())
                        openMenuBarFromKeyboard();
                },
                Qt::QueuedConnection);
        }
        break;
    }
    // A click, focus leaving, or the ShortcutOverride that precedes a key other than Alt cancels,
    // so Alt+F never counts as a lone Alt. Alt's own override is let through.
    case QEvent::MouseButtonPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusOut:
        if (event->type() != QEvent::ShortcutOverride
            || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Alt)
            m_altAlone = false;
        break;
    default:
        break;
    }
    // Passes every event on, so the filter only watches.
    return QMainWindow::eventFilter(watched, event);
}

void Tmain_Form::closeDiscardingUnsent()
{
    // Skips the question about unsent lots in closeEvent, so the close goes through without
    // asking.
    m_closeWithoutAsking = true;
    close();
}

void Tmain_Form::closeEvent(QCloseEvent *event)
{
    // Closing frees the editors: lots not filed as they stand would go
    // without a word.
    if (const int unsent = unsentLotCount(); unsent > 0 && !m_closeWithoutAsking) {
        // No is the default button, so Enter keeps the program open.
        MessageBoxRequest question{
            QStringLiteral("В редакторе есть неотправленные заявки: %1.\n"
                           "При выходе из программы они будут потеряны. Выйти?")
                .arg(unsent),
            QStringLiteral("Выход из программы"), MsgIcon::Question, MsgButtons::YesNo};
        question.defaultButton = MsgResult::No;
        // Anything but Yes cancels the close, and the editors are kept.
        if (showMessageBox(question) != MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    // Reached on Yes, with no unsent lots, or after closeDiscardingUnsent; the editors are freed
    // only here.
    FormClose();
    event->accept();
}

void Tmain_Form::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // The old and new states choose the step: maximising realigns at once, restoring waits one
    // turn of the event loop, and other changes do nothing.
    switch (sizingCommandFor(change->oldState(), windowState())) {
    case SizingCommand::Maximise:
        RealignViewPanels();
        break;
    case SizingCommand::Restore:
        // The restored geometry is applied after this event; the trees and
        // panels follow it once it is.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_alignedViews.restoreAll();
                RealignViewPanels();
            },
            Qt::QueuedConnection);
        break;
    case SizingCommand::None:
        break;
    }
}

void Tmain_Form::resizeEvent(QResizeEvent *event)
{
    // Every resize realigns the registered views once QMainWindow has handled it.
    QMainWindow::resizeEvent(event);
    RealignViewPanels();
}

} // namespace tramelo
