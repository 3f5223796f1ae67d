/*
 * Implements the login dialog with three ways of logging in, each in its own panel, and installs
 * it as the application's login UI. The chosen way lives in FLoginMode; CorrectInterface enables
 * and colours the panels to match it, and CheckIsEnoughDataToLogin enables the login button,
 * silenced by FIsInEditMode while fields change under program control. Clicking login starts a
 * worker, the password way through TClienLoginThread and the two signature ways through the
 * installed LoginWorkerFactory, with callbacks that read the dialog's inputs and report success or
 * failure back. The first show selects the signature way, loads the certificate list and then
 * applies the remembered way.
 */
#include "login/gui/ClientLoginForm.h"

#include "login/ClientLoginThread.h"
#include "login/LoginFormats.h"
#include "login/LoginMemory.h"
#include "login/LoginWorkerFactory.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/gui/PasswordEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tramelo {

namespace {

// Panel backgrounds, the grey of inactive fields and captions, and the caption colour of the three
// ways.
const QColor kMoneyGreen(192, 220, 192);
const QColor kPasswordPanel(248, 236, 215);
const QColor kSilver(192, 192, 192);
const QColor kMaroon(128, 0, 0);

// Combo entries that are not certificates; because selectedContainer maps indexes through
// FCertificatesList, choosing one of these never counts as choosing a certificate.
const QString kWaitingEntry = QStringLiteral("Подождите, мы выбираем подходящие сертификаты...");
const QString kNoContainerEntry =
    QStringLiteral("Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить ");
const QString kListError = QStringLiteral("При поиске сертификатов возникла ошибка :(");
// A container with this provider type needs its key password typed; containers of other types hide
// the password field.
constexpr int kCryptoServiceProvider = 99999;

// Sets the flag for its lifetime and puts back what was there before.
class EditGuard {
public:
    // The previous value is kept so nested guards unwind correctly: an inner guard restores true,
    // and only the outermost guard restores the original false.
    explicit EditGuard(bool &flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~EditGuard() { m_flag = m_previous; }

private:
    bool &m_flag;
    bool m_previous;
};

// Repaints the dialog while it is busy, without letting the user act meanwhile.
void letPendingMessagesRun()
{
    // User input stays queued until the busy step is over, while paint and other events are
    // processed, so the dialog redraws without accepting clicks or keys.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Certificate names are long: each entry is as high as its word-wrapped text
// at the list's width, plus 5 pixels, centred horizontally from the top.
class CertificateItemDelegate : public QStyledItemDelegate {
public:
    explicit CertificateItemDelegate(QComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = textWidth(option);
        const QFontMetrics fm(option.font);
        // The height of 1 << 20 is only a generous bound so the wrapped text is never cut; only
        // the resulting height is used.
        const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignHCenter | Qt::TextWordWrap,
                                        index.data(Qt::DisplayRole).toString());
        // For example, text wrapping into three lines of 15 pixels measures 45 and gives an item
        // 50 pixels high.
        return QSize(width, r.height() + 5);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // Saving and restoring the painter keeps the pen and font set here from leaking into the
        // next item's painting.
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    // The drop-down list is as wide as the combo box; its items wrap there.
    int textWidth(const QStyleOptionViewItem &) const
    {
        const QAbstractItemView *view = m_combo->view();
        // The frame is the view's width minus its viewport's; for a 300-pixel combo whose view is
        // 302 wide with a 298-pixel viewport, the frame is 4 and text wraps at 296.
        const int frame = view->width() - view->viewport()->width();
        // qMax with 1 keeps the wrap width positive for a combo not yet laid out.
        return qMax(m_combo->width() - qMax(frame, 0), 1);
    }

    QComboBox *m_combo;
};

// Its drop-down list keeps the box's width so that long names wrap instead of
// widening the list past the dialog.
class CertificateComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        // The base class opens the popup first, so its window exists and has its natural width to
        // compare.
        QComboBox::showPopup();
        QWidget *popup = view()->window();
        // When the list has no window of its own there is nothing to narrow; a popup already
        // within the box's width is left as it is.
        if (popup != window() && popup->width() > width()) {
            popup->resize(width(), popup->height());
            // Relaying out the items makes the delegate compute their heights again at the new
            // width.
            view()->doItemsLayout();
        }
    }
};

// A card reader with a card in it, in colour or in grey.
QPixmap cardReaderPicture(bool colour)
{
    // The picture is drawn in code at 64 by 56 pixels on a transparent background.
    QImage image(64, 56, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so it has finished with the image before the grey
        // conversion below reads it.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(QColor(214, 168, 40));
        p.drawRoundedRect(QRectF(16, 2, 32, 34), 3, 3); // the card
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(QRectF(22, 10, 10, 8)); // its chip
        p.setBrush(QColor(40, 90, 160));
        p.drawRoundedRect(QRectF(4, 26, 56, 26), 5, 5); // the reader
        p.setBrush(QColor(60, 200, 80));
        p.drawEllipse(QRectF(48, 42, 5, 5)); // its lamp
    }
    if (!colour)
        image = image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
}

QFrame *panel(QWidget *parent, const QString &name, int height)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setMinimumHeight(height);
    f->setFrameStyle(QFrame::NoFrame);
    // Without automatic filling the Window colour given by setBackground would not be painted
    // behind the panel's children.
    f->setAutoFillBackground(true);
    return f;
}

void setBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

void setFieldColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    // Base colours edit fields and lists, Button colours a combo's face; setting both greys out
    // either kind of widget.
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

void setTextColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    // Both roles are set so labels and radio buttons take the colour whichever role the style
    // draws their text with.
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QLabel *boldLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QRadioButton *wayButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(name);
    setTextColour(b, kMaroon);
    QPalette p = b->palette();
    // ButtonText is set as well, so the caption is maroon whichever text role the style uses for
    // radio buttons.
    p.setColor(QPalette::ButtonText, kMaroon);
    b->setPalette(p);
    return b;
}

QLineEdit *edit(QWidget *parent, const QString &name, bool masked)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (masked)
        maskWithAsterisks(e);
    return e;
}

} // namespace

TfmClientLogin::TfmClientLogin(QWidget *parent, ContainerLister lister) : QDialog(parent), m_lister(std::move(lister))
{
    if (!m_lister) {
        // When the caller gives no lister, certificates are listed by a TSimpleSignVerify with the
        // coListWithCert option.
        m_lister = [](TContainerList &list) {
            TSimpleSignVerify signer;
            signer.GetContainerList(list, coListWithCert);
        };
    }
    setObjectName(QStringLiteral("fmClientLogin"));
    // No context help button in the title bar, and on Windows a frame that cannot be resized.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    buildInterface();
}

TfmClientLogin::~TfmClientLogin()
{
    // Nothing a worker reports may reach a dialog that is gone.
    for (const auto &w : m_workers)
        w->abandon();
}

void TfmClientLogin::buildInterface()
{
    auto *root = new QVBoxLayout(this);
    // No margins or spacing, so the coloured panels touch each other and the dialog's edges.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Signature with a key container.
    PanelLoginByEDS = panel(this, QStringLiteral("PanelLoginByEDS"), 139);
    setBackground(PanelLoginByEDS, kMoneyGreen);
    RadioButtonLoginByEDS = wayButton(PanelLoginByEDS, QStringLiteral("RadioButtonLoginByEDS"),
                                      QStringLiteral("Вход с использованием средств ЭЦП (рекомендовано)"));
    // The signature way starts checked, matching the lmEDS mode that FormActivate sets.
    RadioButtonLoginByEDS->setChecked(true);
    LabelLoginByEDSCertificateID = boldLabel(PanelLoginByEDS, QStringLiteral("LabelLoginByEDSCertificateID"),
                                             QStringLiteral("Выберите сертификат из списка:"));
    ComboBoxLoginByEDSCertificateID = new CertificateComboBox(PanelLoginByEDS);
    ComboBoxLoginByEDSCertificateID->setObjectName(QStringLiteral("ComboBoxLoginByEDSCertificateID"));
    // Parented to the combo box, the delegate is deleted with it.
    ComboBoxLoginByEDSCertificateID->setItemDelegate(new CertificateItemDelegate(ComboBoxLoginByEDSCertificateID));
    ComboBoxLoginByEDSCertificateID->setMaxVisibleItems(20);
    ComboBoxLoginByEDSCertificateID->setMinimumHeight(46);
    // Long certificate names would otherwise widen the box to their full length; the expanding
    // policy lets it fill its row instead.
    ComboBoxLoginByEDSCertificateID->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxLoginByEDSCertificateID->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ButtonRefreshCertificateList = new QToolButton(PanelLoginByEDS);
    ButtonRefreshCertificateList->setObjectName(QStringLiteral("ButtonRefreshCertificateList"));
    ButtonRefreshCertificateList->setFixedSize(24, 46);
    ButtonRefreshCertificateList->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ButtonRefreshCertificateList->setToolTip(QStringLiteral("Обновить список сертификатов"));
    LabelLoginByEDSCertificatePassword = boldLabel(PanelLoginByEDS, QStringLiteral("LabelLoginByEDSCertificatePassword"),
                                                   QStringLiteral("Пароль доступа к личному ключу:"));
    // The key password appears only for a container that needs it; hidden and disabled, it is
    // skipped by the focus chain.
    LabelLoginByEDSCertificatePassword->hide();
    EditLoginByEDSCertificatePassword = edit(PanelLoginByEDS, QStringLiteral("EditLoginByEDSCertificatePassword"), true);
    EditLoginByEDSCertificatePassword->hide();
    EditLoginByEDSCertificatePassword->setEnabled(false);
    {
        auto *l = new QVBoxLayout(PanelLoginByEDS);
        l->setContentsMargins(8, 4, 8, 4);
        l->setSpacing(3);
        l->addWidget(RadioButtonLoginByEDS);
        l->addWidget(LabelLoginByEDSCertificateID);
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(ComboBoxLoginByEDSCertificateID, 1);
        row->addWidget(ButtonRefreshCertificateList);
        l->addLayout(row);
        auto *pw = new QHBoxLayout;
        pw->addWidget(LabelLoginByEDSCertificatePassword);
        pw->addWidget(EditLoginByEDSCertificatePassword, 1);
        l->addLayout(pw);
        l->addStretch(1);
    }
    root->addWidget(PanelLoginByEDS);

    // Signature of the ID card.
    PanelLoginByIDCard = panel(this, QStringLiteral("PanelLoginByIDCard"), 126);
    setBackground(PanelLoginByIDCard, kMoneyGreen);
    RadioButtonLoginByIDCard = wayButton(PanelLoginByIDCard, QStringLiteral("RadioButtonLoginByIDCard"),
                                         QStringLiteral("Вход по ЭЦП ID-карты (рекомендовано)"));
    LabelLoginByIDCardHeader =
        boldLabel(PanelLoginByIDCard, QStringLiteral("LabelLoginByIDCardHeader"), QStringLiteral("Убедитесь, что:"));
    LabelLoginByIDCardUL1 = new QLabel(QStringLiteral("- считывающее устройство подключено;"), PanelLoginByIDCard);
    LabelLoginByIDCardUL1->setObjectName(QStringLiteral("LabelLoginByIDCardUL1"));
    LabelLoginByIDCardUL2 =
        new QLabel(QStringLiteral("- ID-карта вставлена или находится рядом со считывателем"), PanelLoginByIDCard);
    LabelLoginByIDCardUL2->setObjectName(QStringLiteral("LabelLoginByIDCardUL2"));
    LabelLoginByIDCardUL2->setWordWrap(true);
    // The 25 leading spaces indent the note under the second bullet.
    LabelLoginByIDCardUL2Desc = new QLabel(
        QString(25, QLatin1Char(' ')) + QStringLiteral("(при поддержке бесконтактного способа обмена информацией)"),
        PanelLoginByIDCard);
    LabelLoginByIDCardUL2Desc->setObjectName(QStringLiteral("LabelLoginByIDCardUL2Desc"));
    LabelLoginByIDCardUL2Desc->setWordWrap(true);
    {
        QFont f = LabelLoginByIDCardUL2Desc->font();
        f.setItalic(true);
        LabelLoginByIDCardUL2Desc->setFont(f);
    }
    ImageCardReader = new QLabel(PanelLoginByIDCard);
    ImageCardReader->setObjectName(QStringLiteral("ImageCardReader"));
    ImageCardReader->setPixmap(cardReaderPicture(true));
    ImageCardReaderDisabled = new QLabel(PanelLoginByIDCard);
    ImageCardReaderDisabled->setObjectName(QStringLiteral("ImageCardReaderDisabled"));
    ImageCardReaderDisabled->setPixmap(cardReaderPicture(false));
    {
        auto *l = new QVBoxLayout(PanelLoginByIDCard);
        l->setContentsMargins(8, 4, 8, 4);
        l->setSpacing(2);
        l->addWidget(RadioButtonLoginByIDCard);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(LabelLoginByIDCardHeader);
        texts->addWidget(LabelLoginByIDCardUL1);
        texts->addWidget(LabelLoginByIDCardUL2);
        texts->addWidget(LabelLoginByIDCardUL2Desc);
        row->addLayout(texts, 1);
        // Both pictures at one place; only one of them is shown.
        auto *pictures = new QStackedLayout;
        // StackAll lets both pictures share one place while CorrectInterface decides which one is
        // visible.
        pictures->setStackingMode(QStackedLayout::StackAll);
        pictures->addWidget(ImageCardReader);
        pictures->addWidget(ImageCardReaderDisabled);
        row->addLayout(pictures);
        l->addLayout(row);
        l->addStretch(1);
    }
    // Until the ID-card way is chosen only the grey picture shows.
    ImageCardReader->hide();
    root->addWidget(PanelLoginByIDCard);

    // User name and password.
    PanelLoginByPassword = panel(this, QStringLiteral("PanelLoginByPassword"), 67);
    setBackground(PanelLoginByPassword, kPasswordPanel);
    RadioButtonLoginByPassword = wayButton(PanelLoginByPassword, QStringLiteral("RadioButtonLoginByPassword"),
                                           QStringLiteral("Вход по логину и паролю (устаревший метод)"));
    LabelLoginByPasswordUserName = boldLabel(PanelLoginByPassword, QStringLiteral("LabelLoginByPasswordUserName"),
                                             QStringLiteral("Имя пользователя:"));
    EditLoginByPasswordUserName = edit(PanelLoginByPassword, QStringLiteral("EditLoginByPasswordUserName"), false);
    LabelLoginByPasswordUserPassword = boldLabel(
        PanelLoginByPassword, QStringLiteral("LabelLoginByPasswordUserPassword"), QStringLiteral("Пароль:"));
    EditLoginByPasswordUserPassword = edit(PanelLoginByPassword, QStringLiteral("EditLoginByPasswordUserPassword"), true);
    LabelLoginByPasswordUserName->setBuddy(EditLoginByPasswordUserName);
    LabelLoginByPasswordUserPassword->setBuddy(EditLoginByPasswordUserPassword);
    {
        auto *l = new QVBoxLayout(PanelLoginByPassword);
        l->setContentsMargins(8, 4, 8, 4);
        l->setSpacing(2);
        l->addWidget(RadioButtonLoginByPassword);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(1);
        grid->addWidget(LabelLoginByPasswordUserName, 0, 0);
        grid->addWidget(EditLoginByPasswordUserName, 0, 1);
        grid->addWidget(LabelLoginByPasswordUserPassword, 0, 2);
        grid->addWidget(EditLoginByPasswordUserPassword, 0, 3);
        l->addLayout(grid);
    }
    root->addWidget(PanelLoginByPassword);

    // The stretch takes up extra height so the decision panel stays at the bottom.
    root->addStretch(1);

    // Decision.
    PanelDecision = panel(this, QStringLiteral("PanelDecision"), 54);
    PanelDecision->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ButtonLogin = new QPushButton(QStringLiteral("Войти в торговую систему"), PanelDecision);
    ButtonLogin->setObjectName(QStringLiteral("ButtonLogin"));
    ButtonLogin->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    ButtonLogin->setLayoutDirection(Qt::RightToLeft); // the image on the right
    ButtonLogin->setDefault(true);
    // Disabled until CheckIsEnoughDataToLogin finds enough input for the chosen way.
    ButtonLogin->setEnabled(false);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), PanelDecision);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Not auto-default, so Enter in a field presses the login button rather than Cancel.
    ButtonCancel->setAutoDefault(false);
    {
        auto *l = new QHBoxLayout(PanelDecision);
        l->setContentsMargins(8, 8, 8, 8);
        l->addStretch(1);
        l->addWidget(ButtonLogin);
        l->addWidget(ButtonCancel);
    }
    root->addWidget(PanelDecision);

    m_ways = new QButtonGroup(this);
    m_ways->setExclusive(true);
    // Button ids are TLoginMode values, so id() turns a button into its mode and button() turns a
    // mode back into its button.
    m_ways->addButton(RadioButtonLoginByEDS, lmEDS);
    m_ways->addButton(RadioButtonLoginByIDCard, lmIDCard);
    m_ways->addButton(RadioButtonLoginByPassword, lmPassword);
    // idClicked fires only on a user's click, not on setChecked, which is why
    // RestoreRememberedLogin and MoveToNextWay call RadioButtonClick themselves.
    connect(m_ways, &QButtonGroup::idClicked, this, [this](int id) { RadioButtonClick(TLoginMode(id)); });
    // The ways sit in panels of their own, so Qt's arrow keys would only move
    // the focus between them; they choose the way, as in one radio group.
    for (QAbstractButton *b : m_ways->buttons())
        b->installEventFilter(this);

    // activated is emitted only for the user's choice; where the program changes the index it
    // calls the change handler itself.
    connect(ComboBoxLoginByEDSCertificateID, &QComboBox::activated, this,
            [this] { ComboBoxLoginByEDSCertificateIDChange(); });
    connect(ButtonRefreshCertificateList, &QToolButton::clicked, this, [this] { RefreshCertificatesList(); });
    for (QLineEdit *e : {EditLoginByPasswordUserName, EditLoginByPasswordUserPassword, EditLoginByEDSCertificatePassword})
        connect(e, &QLineEdit::textChanged, this, [this] { CheckIsEnoughDataToLogin(); });
    connect(ButtonLogin, &QPushButton::clicked, this, [this] { ButtonLoginClick(); });
    // Cancel goes through the overridden reject, which abandons a login that is still running.
    connect(ButtonCancel, &QPushButton::clicked, this, &TfmClientLogin::reject);

    // The designed size, unless the fonts need more.
    setFixedSize(QSize(408, 384).expandedTo(minimumSizeHint()));
}

void TfmClientLogin::setInputs(const LoginDialogArgs &args)
{
    setWindowTitle(args.Caption);
    // The six common values are kept here and handed to a worker later by GetIDCardLoginData.
    FSoftwareID = args.SoftwareID;
    FVersion = args.Version;
    FLoginURL = args.LoginURL;
    FProxy = args.Proxy;
    FProxyUserName = args.ProxyUserName;
    FProxyPassword = args.ProxyPassword;
}

void TfmClientLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can repeat; the undefined mode and the queued flag together make activation
    // happen only once.
    if (FLoginMode == lmUndefined && !m_activationQueued) {
        m_activationQueued = true;
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        // A zero timer runs activation after the show has been handled, so the dialog is on screen
        // before the slow certificate listing starts.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

void TfmClientLogin::FormActivate()
{
    // Checked again, so a second queued call does nothing.
    if (FLoginMode != lmUndefined)
        return;
    letPendingMessagesRun();
    FLoginMode = lmEDS;
    // The mode is set and applied before the list is loaded, because RefreshCertificatesList
    // enables the combo only in signature mode.
    CorrectInterface();
    RefreshCertificatesList();
    RestoreRememberedLogin();
}

void TfmClientLogin::RestoreRememberedLogin()
{
    // The dialog opens as above; a remembered way is then chosen as the user
    // would choose it, so the certificate list stays loaded for a switch back.
    const RememberedLogin remembered = loadRememberedLogin();
    TLoginMode mode = lmUndefined;
    switch (remembered.way) {
    case RememberedLogin::Password: mode = lmPassword; break;
    case RememberedLogin::IDCard: mode = lmIDCard; break;
    case RememberedLogin::Signature:
    // The signature way is already selected, so nothing more is needed for it or for nothing
    // remembered.
    case RememberedLogin::None: break;
    }
    if (mode == lmUndefined)
        return;
    // Checking the button here matters because RadioButtonClick only changes the mode and the
    // interface, not the buttons.
    m_ways->button(mode)->setChecked(true);
    RadioButtonClick(mode);
    // The name is filled in after RadioButtonClick, since CorrectInterface clears the fields; the
    // focus then waits in the password field.
    if (mode == lmPassword && !remembered.userName.isEmpty()) {
        EditLoginByPasswordUserName->setText(remembered.userName);
        EditLoginByPasswordUserPassword->setFocus();
    }
}

void TfmClientLogin::RadioButtonClick(TLoginMode mode)
{
    // Re-clicking the current way does nothing, so typed values are not cleared.
    if (mode == FLoginMode)
        return;
    // The button group has already checked the clicked way only.
    FLoginMode = mode;
    CorrectInterface();
}

bool TfmClientLogin::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QRadioButton *>(watched);
    // An id of -1 means the button is not one of the ways, and its keys go on unchanged.
    if (button && event->type() == QEvent::KeyPress && m_ways->id(button) >= 0) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored so the keypad's arrows work too; any other modifier lets the
        // key through untouched.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Down:
            // Returning true consumes the key, so Qt does not also move the focus on its own.
            case Qt::Key_Right: MoveToNextWay(button, 1); return true;
            case Qt::Key_Up:
            case Qt::Key_Left: MoveToNextWay(button, -1); return true;
            default: break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmClientLogin::MoveToNextWay(QRadioButton *from, int step)
{
    // Top to bottom, round at either end; a way that cannot be chosen now is passed over.
    const QList<QRadioButton *> ways = {RadioButtonLoginByEDS, RadioButtonLoginByIDCard, RadioButtonLoginByPassword};
    const qsizetype count = ways.size();
    const qsizetype i = ways.indexOf(from);
    for (qsizetype n = 1; n < count; ++n) {
        // C++ remainder keeps the dividend's sign, hence the extra + count: from the first way (i
        // = 0) stepping -1 with three ways, (0 - 1) % 3 is -1, plus 3 gives 2, the password way.
        QRadioButton *next = ways[((i + n * step) % count + count) % count];
        // A disabled way is skipped; when both other ways are disabled the key changes nothing.
        if (!next->isEnabled())
            continue;
        // As a click: the focus comes to the way, then the way takes it where
        // its first entry is (the user name of the password way).
        next->setChecked(true);
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        RadioButtonClick(TLoginMode(m_ways->id(next)));
        return;
    }
}

void TfmClientLogin::CorrectInterface()
{
    const bool password = FLoginMode == lmPassword;
    const bool eds = FLoginMode == lmEDS;
    const bool idCard = FLoginMode == lmIDCard;
    EditLoginByPasswordUserName->setEnabled(password);
    EditLoginByPasswordUserPassword->setEnabled(password);
    EditLoginByEDSCertificatePassword->setEnabled(eds);
    ButtonRefreshCertificateList->setEnabled(eds);
    ComboBoxLoginByEDSCertificateID->setEnabled(eds);

    {
        // Under the guard the clears and the index reset do not each re-check the button; one
        // check follows once they are done.
        EditGuard guard(FIsInEditMode);
        EditLoginByPasswordUserName->clear();
        EditLoginByPasswordUserPassword->clear();
        // Index -1 drops the certificate choice, so any switch of way leaves no certificate or
        // password selected.
        ComboBoxLoginByEDSCertificateID->setCurrentIndex(-1);
        ComboBoxLoginByEDSCertificateIDChange();
    }
    CheckIsEnoughDataToLogin();

    // Without a mode only enabling is done; colours, pictures and bevels keep their state.
    if (FLoginMode == lmUndefined)
        return;
    // The application's Base colour is what active fields get back after being silver.
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    setFieldColour(EditLoginByPasswordUserName, password ? window : kSilver);
    setFieldColour(EditLoginByPasswordUserPassword, password ? window : kSilver);
    setFieldColour(EditLoginByEDSCertificatePassword, eds ? window : kSilver);
    setFieldColour(ComboBoxLoginByEDSCertificateID, eds ? window : kSilver);
    for (QLabel *l : {LabelLoginByIDCardHeader, LabelLoginByIDCardUL1, LabelLoginByIDCardUL2, LabelLoginByIDCardUL2Desc})
        setTextColour(l, idCard ? windowText : kSilver);
    ImageCardReader->setVisible(idCard);
    ImageCardReaderDisabled->setVisible(!idCard);
    // The active way's panel is raised with a 2-pixel bevel; the others are flat.
    const auto bevel = [](QFrame *f, bool on) {
        f->setFrameStyle(on ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
        f->setLineWidth(on ? 2 : 1);
    };
    bevel(PanelLoginByPassword, password);
    bevel(PanelLoginByEDS, eds);
    bevel(PanelLoginByIDCard, idCard);
    // Only the password way has a first field to focus; the other ways leave the focus where it
    // is.
    if (password)
        EditLoginByPasswordUserName->setFocus();
}

const TContainerInfo *TfmClientLogin::selectedContainer() const
{
    const int i = ComboBoxLoginByEDSCertificateID->currentIndex();
    // With no current entry there is no container.
    if (i < 0)
        return nullptr;
    // Combo entries are the list's entries that carry a description, in order.
    int seen = 0;
    for (const TContainerListEntry &e : FCertificatesList) {
        if (!e.info)
            continue;
        // With list entries [no description, A, B], combo index 1 skips the first entry and
        // returns B.
        if (seen++ == i)
            return e.info.get();
    }
    return nullptr;
}

void TfmClientLogin::CheckIsEnoughDataToLogin()
{
    // Skipped while fields change under program control; the code that set the guard checks again
    // afterwards.
    if (FIsInEditMode)
        return;
    bool enough = false;
    switch (FLoginMode) {
    case lmPassword:
        // Blanks alone do not count as a user name or password.
        enough = !FIsLoginInProcess && !trimBlanks(EditLoginByPasswordUserName->text()).isEmpty()
            && !trimBlanks(EditLoginByPasswordUserPassword->text()).isEmpty();
        break;
    case lmEDS:
        // Only a certificate counts as a choice, never the waiting or prompt entry.
        enough = !FIsLoginInProcess && selectedContainer() != nullptr
            && (EditLoginByEDSCertificatePassword->isHidden()
                || !trimBlanks(EditLoginByEDSCertificatePassword->text()).isEmpty());
        break;
    case lmIDCard:
        // The ID card needs no typed input, only that no login is already running.
        enough = !FIsLoginInProcess;
        break;
    case lmUndefined:
        break;
    }
    ButtonLogin->setEnabled(enough);
}

void TfmClientLogin::RefreshCertificatesList()
{
    QComboBox *list = ComboBoxLoginByEDSCertificateID;
    try {
        // Cleared first, so while the waiting entry is shown selectedContainer finds nothing and
        // the button stays disabled.
        FCertificatesList.clear();
        {
            EditGuard guard(FIsInEditMode);
            EditLoginByEDSCertificatePassword->clear();
            list->clear();
            // Each pause lets the cleared list, the waiting entry and then the disabled combo be
            // painted before the lister blocks.
            letPendingMessagesRun();
            list->addItem(kWaitingEntry);
            list->setCurrentIndex(0);
            letPendingMessagesRun();
            list->setEnabled(false);
            letPendingMessagesRun();

            // The lister fills FCertificatesList and may throw, which leads to the error entry
            // below.
            m_lister(FCertificatesList);

            list->clear();
            for (const TContainerListEntry &e : FCertificatesList) {
                if (e.info)
                    list->addItem(e.info->ContainerName);
            }
            // The combo selects the first item it gets; nothing is chosen yet.
            list->setCurrentIndex(-1);
        }
        if (list->count() > 0) {
            // The combo is enabled only in signature mode; a single certificate is chosen at once,
            // and the change handler then sets up the password field and the button.
            list->setEnabled(FLoginMode == lmEDS);
            if (list->count() == 1)
                list->setCurrentIndex(0);
            ComboBoxLoginByEDSCertificateIDChange();
        } else {
            // With no certificate, the prompt entry shows, the combo stays disabled from above,
            // and the focus goes to the refresh button.
            list->addItem(kNoContainerEntry);
            list->setCurrentIndex(0);
            ButtonRefreshCertificateList->setFocus();
        }
    } catch (const std::exception &) {
        FCertificatesList.clear();
        // The combo emits no signals while its entries are replaced; the blocker lifts at the end
        // of the scope.
        const QSignalBlocker block(list);
        list->clear();
        list->addItem(kListError);
        list->setCurrentIndex(0);
        list->setEnabled(false);
        // With the list empty, selectedContainer finds nothing and the button is disabled in
        // signature mode.
        CheckIsEnoughDataToLogin();
    }
}

void TfmClientLogin::ComboBoxLoginByEDSCertificateIDChange()
{
    const TContainerInfo *info = selectedContainer();
    // Read before the visibility changes, so a password typed for the previous container can be
    // cleared.
    const bool wasShown = !EditLoginByEDSCertificatePassword->isHidden();
    if (info) {
        const bool needed = info->ProviderType == kCryptoServiceProvider;
        {
            EditGuard guard(FIsInEditMode);
            LabelLoginByEDSCertificatePassword->setVisible(needed);
            EditLoginByEDSCertificatePassword->setVisible(needed);
            EditLoginByEDSCertificatePassword->setEnabled(needed);
            // The typed password is cleared when the field goes from shown to hidden.
            if (wasShown && !needed)
                EditLoginByEDSCertificatePassword->clear();
            if (needed)
                EditLoginByEDSCertificatePassword->setFocus();
        }
        // Outside the guard, so the button reflects the new choice.
        CheckIsEnoughDataToLogin();
    } else {
        EditGuard guard(FIsInEditMode);
        EditLoginByEDSCertificatePassword->hide();
        EditLoginByEDSCertificatePassword->setEnabled(false);
        LabelLoginByEDSCertificatePassword->hide();
        // A password typed for another container must not stay behind.
        if (wasShown)
            EditLoginByEDSCertificatePassword->clear();
    }
}

void TfmClientLogin::SetLoginInProcess(bool flag)
{
    FIsLoginInProcess = flag;
    // The panels are disabled so their inputs, which the workers' callbacks read, stay as they
    // were when the login started.
    PanelLoginByEDS->setEnabled(!flag);
    PanelLoginByPassword->setEnabled(!flag);
    ButtonLogin->setEnabled(!flag);
}

void TfmClientLogin::ButtonLoginClick()
{
    // A second click while a worker runs starts nothing.
    if (FIsLoginInProcess)
        return;
    SetLoginInProcess(true);
    // The results are reset so a failed attempt leaves no values from an earlier one.
    FSessionKey.clear();
    FTraderID = 0;
    FFirmID = 0;
    FRole = 0;
    // Finished workers are dropped so the list does not grow; unfinished ones stay until the
    // dialog ends.
    std::erase_if(m_workers, [](const std::shared_ptr<Worker> &w) { return w->finished(); });

    const TSendDataToLoginComponenent succeeded = [this](const QString &key, int trader, int firm, int role) {
        LoginSucceeded(key, trader, firm, role);
    };
    const TSendErrorToLoginComponent failed = [this](const std::exception &e, int code) { LoginFailed(e, code); };
    std::shared_ptr<Worker> worker;
    LoginWorkerFactory *factory = loginWorkerFactory();
    switch (FLoginMode) {
    case lmPassword:
        // The password way needs no factory; its worker reads the dialog through the callback
        // given here.
        worker = TClienLoginThread::Create(
            [this](QString &a, QString &b, QString &c, QString &d, QString &e, QString &f, QString &g, QString &h) {
                GetPasswordLoginData(a, b, c, d, e, f, g, h);
            },
            succeeded, failed);
        break;
    case lmEDS:
        // Without a factory the worker stays empty and the failure branch below reports it.
        if (factory) {
            worker = factory->startSignatureLogin(
                [this](const TContainerInfo *&info, QString &b, QString &c, QString &d, QString &e, QString &f,
                       QString &g, QString &h) { GetSignatureLoginData(info, b, c, d, e, f, g, h); },
                succeeded, failed);
        }
        break;
    case lmIDCard:
        if (factory) {
            worker = factory->startIDCardLogin(
                [this](QString &c, QString &d, QString &e, QString &f, QString &g, QString &h) {
                    GetIDCardLoginData(c, d, e, f, g, h);
                },
                succeeded, failed);
        }
        break;
    case lmUndefined:
        // Without a mode the busy state is undone and no message is shown.
        SetLoginInProcess(false);
        return;
    }
    if (worker) {
        // Keeping the shared pointer keeps the worker alive until it finishes or the dialog
        // abandons it.
        m_workers.push_back(std::move(worker));
    } else {
        // No means of signing are installed: say so rather than pretend.
        LoginFailed(Error(kSignatureMeansMissing), 0);
    }
}

void TfmClientLogin::GetPasswordLoginData(QString &Login, QString &Password, QString &SoftwareID, QString &Version,
                                          QString &LoginURL, QString &Proxy, QString &ProxyUserName,
                                          QString &ProxyPassword)
{
    Login = trimBlanks(EditLoginByPasswordUserName->text());
    Password = trimBlanks(EditLoginByPasswordUserPassword->text());
    // The six common values come from the same place for every way.
    GetIDCardLoginData(SoftwareID, Version, LoginURL, Proxy, ProxyUserName, ProxyPassword);
}

void TfmClientLogin::GetSignatureLoginData(const TContainerInfo *&ContainerInfo, QString &Password,
                                           QString &SoftwareID, QString &Version, QString &LoginURL, QString &Proxy,
                                           QString &ProxyUserName, QString &ProxyPassword)
{
    // A pointer into FCertificatesList, which cannot be refreshed meanwhile because the signature
    // panel, refresh button included, is disabled during a login.
    ContainerInfo = selectedContainer();
    Password = trimBlanks(EditLoginByEDSCertificatePassword->text());
    GetIDCardLoginData(SoftwareID, Version, LoginURL, Proxy, ProxyUserName, ProxyPassword);
}

void TfmClientLogin::GetIDCardLoginData(QString &SoftwareID, QString &Version, QString &LoginURL, QString &Proxy,
                                        QString &ProxyUserName, QString &ProxyPassword)
{
    SoftwareID = FSoftwareID;
    Version = FVersion;
    LoginURL = FLoginURL;
    Proxy = FProxy;
    ProxyUserName = FProxyUserName;
    ProxyPassword = FProxyPassword;
}

void TfmClientLogin::LoginSucceeded(const QString &SessionKey, int TraderID, int FirmID, int Role)
{
    SetLoginInProcess(false);
    // The results are stored before accept, so showLoginDialog can read them once exec returns.
    FSessionKey = SessionKey;
    FTraderID = TraderID;
    FFirmID = FirmID;
    FRole = Role;
    switch (FLoginMode) {
    case lmPassword:
        // The user name is read again from the field and trimmed, as it was sent.
        rememberLogin(RememberedLogin::Password, trimBlanks(EditLoginByPasswordUserName->text()));
        break;
    case lmEDS: rememberLogin(RememberedLogin::Signature); break;
    case lmIDCard: rememberLogin(RememberedLogin::IDCard); break;
    case lmUndefined: break;
    }
    accept();
}

void TfmClientLogin::LoginFailed(const std::exception &ErrorObject, int ErrorCode)
{
    SetLoginInProcess(false);
    QString text = errorText(ErrorObject);
    // A positive code prefixes the text: code 17 gives "(17) " before the message; zero or a
    // negative code adds nothing.
    if (ErrorCode > 0)
        text = QStringLiteral("(%1) ").arg(ErrorCode) + text;
    // Only the password is cleared for a retry; the user name stays.
    if (FLoginMode == lmPassword) {
        EditLoginByPasswordUserPassword->clear();
        EditLoginByPasswordUserPassword->setFocus();
    } else if (FLoginMode == lmEDS && !EditLoginByEDSCertificatePassword->isHidden()) {
        EditLoginByEDSCertificatePassword->clear();
        EditLoginByEDSCertificatePassword->setFocus();
    }
    // The message box comes last, after the focus is already where the retry starts.
    showMessageBox({text, windowTitle()});
}

void TfmClientLogin::reject()
{
    // Only a running login is abandoned; its workers are dropped and the inputs enabled again.
    if (FIsLoginInProcess) {
        for (const auto &w : m_workers)
            w->abandon();
        m_workers.clear();
        SetLoginInProcess(false);
    }
    // The base reject ends exec with Rejected.
    QDialog::reject();
}

// ------------------------------------------------------------------ install

namespace {

class WidgetLoginUi : public LoginUi {
public:
    TfmClientLogin::ContainerLister lister;

    bool showLoginDialog(LoginDialogArgs &args) override
    {
        // Over a visible main window; otherwise on its own, with a taskbar button.
        QWidget *parent = nullptr;
        // The first visible main window among the top-level widgets becomes the parent; with none,
        // the dialog gets a null parent and shows on its own.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow *>(w) && w->isVisible()) {
                parent = w;
                break;
            }
        }
        // The dialog lives on the stack, so its destructor abandons leftover workers when this
        // method returns.
        TfmClientLogin dialog(parent, lister);
        dialog.setInputs(args);
        // A cancelled dialog returns false and leaves args unchanged.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        args.SessionKey = dialog.sessionKey();
        args.TraderID = dialog.traderID();
        args.FirmID = dialog.firmID();
        args.Role = dialog.role();
        return true;
    }
};

} // namespace

void installLoginUi(TfmClientLogin::ContainerLister lister)
{
    // One static instance for the process: each call replaces its lister and registers the same
    // object again.
    static WidgetLoginUi ui;
    ui.lister = std::move(lister);
    setLoginUi(&ui);
}

} // namespace tramelo
