#pragma once

#include "platform/MessageBox.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <utility>

namespace tramelo {

class TBidRowModel;
class TdeliveryPeriod;
class TUslOplIntrnlNew;

// A row given as text (a lot file's line, the command line's --set and pop-up
// options) goes through the same checks as typing into the grid and its
// pop-up frames: the functions here drive the editor's own check code and
// return why a value was refused, in the words the editor would use (empty
// when it was taken).

// Keeps the message boxes of a frame's checks while it lives, so that a
// refusal can be reported where the input came from. Questions are answered
// Yes.
class FrameMessages {
public:
    FrameMessages();
    ~FrameMessages();
    FrameMessages(const FrameMessages &) = delete;
    FrameMessages &operator=(const FrameMessages &) = delete;
    QStringList texts;

private:
    MessageBoxHandler m_previous;
};

// Field c of row takes text as the grid's editor of its kind takes what is
// typed: a list entry by its text (the first entry spelled so), an amount or
// a date only when its typed form is finished and valid, a check box as
// True/False, 1/0 or Да/Нет, a masked or plain text within its mask and
// length. An empty text clears an amount or a date.
QString TypeFieldText(TBidRowModel &model, const QModelIndex &row, int c, const QString &text);

// A pop-up control and the text given for it, by the control's object name
// ("cxMaskEditPrep", "begin_period_Combo" ...).
using FrameInput = QList<std::pair<QString, QString>>;

// The controls of the two frames, in the order a user fills them.
const QStringList &PaymentTermsControls();
const QStringList &DeliveryControls();

// The payment-terms pop-up opened on the focused row's lot (its record
// shown), the given controls set in the frame's order, "Сохранить" pressed and
// the pop-up closed as the grid closes it: the text goes into the row.
QString ApplyPaymentTermsFrame(TBidRowModel &model, TUslOplIntrnlNew &frame, const FrameInput &given);
// The same for the delivery-period pop-up on the focused row.
QString ApplyDeliveryFrame(TBidRowModel &model, TdeliveryPeriod &frame, const FrameInput &given);

} // namespace tramelo
