/*
 * Tests the widget-backed message box handler. Each test installs it, starts an answerWhenShown
 * poller, then calls showMessageBox, which blocks in a modal box until the poller finds the box,
 * records it and answers it. The first test checks caption, text, icon, Russian button labels,
 * modality, text format and the MsgResult for each answer. The second test checks which button
 * Enter triggers, with and without a defaultButton. SeenBox carries what the poller saw back to
 * the test once showMessageBox returns. Each test ends by setting an empty handler.
 */
#include "platform/MessageBox.h"
#include "platform/gui/WidgetMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

// Filled by the poller through a raw pointer. This is valid because showMessageBox does not return
// until the box is answered, and the SeenBox lives past that call. The defaults differ from every
// expected value, so a box that never appeared fails the checks.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat format = Qt::AutoText;
};

// Checked before any button text, so "press Return" wins over a button that happened to carry this
// label.
const QString kEnter = QStringLiteral("<Enter>");

// Waits for the box to come up, notes what it shows, then answers it: clicks
// the button with the given text, presses Escape when the text is empty, or
// Enter for kEnter.
void answerWhenShown(SeenBox *seen, const QString &click)
{
    // Parented to qApp so the timer outlives this function. Its ticks run inside the modal box's
    // own event loop, which is how the answer arrives while showMessageBox is still blocked.
    auto *poll = new QTimer(qApp);
    // Heap-allocated because the lambda captures by value: every tick shares this one clock. It is
    // freed on success or on timeout.
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // After 20000 ms with no modal box, the poller records a failure and disposes of
            // itself.
            if (clock->elapsed() > 20000) {
                ADD_FAILURE() << "no message box came up";
                poll->deleteLater();
                delete clock;
            }
            return;
        }
        // Stopped first so a later tick cannot answer the same box a second time. deleteLater is
        // used because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        delete clock;
        // Read before answering, since answering closes the box.
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->modality = box->windowModality();
        seen->format = box->textFormat();
        for (QAbstractButton *b : box->buttons())
            seen->buttons.append(b->text());
        // Escape yields the box's escape button. The cases expect Cancel for OkCancel, No for
        // YesNo, and Ok for a lone Ok.
        if (click.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (click == kEnter) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        // Matched on the visible label, so the expected Russian texts must equal the button texts
        // exactly.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == click) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        // Rejecting still closes the box, so showMessageBox returns and the loop can go on to the
        // next case.
        ADD_FAILURE() << "no button " << click.toStdString();
        box->reject();
    });
    poll->start(10);
}

TEST(WidgetMessageBoxes, ShowCaptionIconRussianButtonsAndReportTheAnswer)
{
    installWidgetMessageBoxes();
    const struct {
        MessageBoxRequest request;
        QString click; // empty: Escape
        QMessageBox::Icon icon;
        QStringList buttons;
        MsgResult result;
    } cases[] = {
        {{"Версия программы: 1.0.22.2", "", MsgIcon::Information, MsgButtons::Ok, false}, "ОК",
         QMessageBox::Information, {"ОК"}, MsgResult::Ok},
        {{"Удалить лот?", "Подтверждение удаления лота", MsgIcon::Question, MsgButtons::YesNo, false}, "Нет",
         QMessageBox::Question, {"Да", "Нет"}, MsgResult::No},
        {{"Сохранить?", "Tramelo", MsgIcon::Warning, MsgButtons::YesNoCancel, true}, "Да",
         QMessageBox::Warning, {"Да", "Нет", "Отмена"}, MsgResult::Yes},
        {{"Продолжить?", "Tramelo", MsgIcon::Error, MsgButtons::OkCancel, false}, "",
         QMessageBox::Critical, {"ОК", "Отмена"}, MsgResult::Cancel},
        {{"Продолжить?", "Tramelo", MsgIcon::Question, MsgButtons::YesNo, false}, "",
         QMessageBox::Question, {"Да", "Нет"}, MsgResult::No},
        {{"<b>не разметка</b>", "", MsgIcon::None, MsgButtons::Ok, true}, "", QMessageBox::NoIcon, {"ОК"},
         MsgResult::Ok},
    };
    // Each case gets a fresh SeenBox and a new poller, because the previous poller deleted itself
    // after answering.
    for (const auto &c : cases) {
        SeenBox seen;
        answerWhenShown(&seen, c.click);
        const MsgResult result = showMessageBox(c.request);
        const std::string label = c.request.text.toStdString();
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(seen.title, c.request.caption) << label;
        EXPECT_EQ(seen.text, c.request.text) << label;
        EXPECT_EQ(seen.icon, c.icon) << label;
        // Compared as sorted lists because QMessageBox orders its buttons by platform style.
        QStringList sortedSeen = seen.buttons, sortedWanted = c.buttons;
        sortedSeen.sort();
        sortedWanted.sort();
        EXPECT_EQ(sortedSeen, sortedWanted) << label;
        // Expected for every case, whatever the request's last flag says.
        EXPECT_EQ(seen.modality, Qt::ApplicationModal) << label;
        // Texts from the server are shown as they are, never as markup.
        EXPECT_EQ(seen.format, Qt::PlainText) << label;
    }
    // Clears the installed handler so it does not remain set after this test.
    setMessageBoxHandler({});
}

// Without a defaultButton, Enter gives Yes for YesNo and Ok for OkCancel. With one, Enter gives
// that button, for example No or Cancel.
TEST(WidgetMessageBoxes, EnterPressesTheDefaultButton)
{
    installWidgetMessageBoxes();
    const struct {
        std::optional<MsgResult> byDefault;
        MsgButtons buttons;
        MsgResult result;
    } cases[] = {
        {std::nullopt, MsgButtons::YesNo, MsgResult::Yes},
        {MsgResult::No, MsgButtons::YesNo, MsgResult::No},
        {MsgResult::Cancel, MsgButtons::YesNoCancel, MsgResult::Cancel},
        {std::nullopt, MsgButtons::OkCancel, MsgResult::Ok},
    };
    for (const auto &c : cases) {
        SeenBox seen;
        answerWhenShown(&seen, kEnter);
        // Only the first four fields are given here; defaultButton is set on the next line.
        MessageBoxRequest request{QStringLiteral("Удалить лот?"), QString(), MsgIcon::Question, c.buttons};
        request.defaultButton = c.byDefault;
        EXPECT_EQ(showMessageBox(request), c.result) << int(c.result);
    }
    setMessageBoxHandler({});
}

} // namespace
