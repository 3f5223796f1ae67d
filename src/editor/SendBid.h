#pragma once

#include "store/SendJournal.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tramelo {

class TBidRowModel;
class Tdata_Mod;

// How one WriteLot call ended.
enum class SendOutcome {
    Accepted,    // true, nothing to say
    Refused,     // true, the server's text in ErrorMes
    NotAccepted, // false
    Failed,      // the call raised (transport failure, server fault)
    // Nothing was sent: an earlier send of the same lot had no answer, and
    // the lot was found among the filed ones (numLot).
    AlreadyFiled,
    // Nothing was sent: an earlier send of the same lot had no answer, and
    // whether it was filed could not be checked.
    NotChecked,
};

struct SendResult {
    SendOutcome outcome = SendOutcome::Failed;
    // The text the user is shown.
    QString message;
    // ErrorMes as it came back, or the error's own text when the call raised.
    QString detail;
    // The lot as it was packed.
    int goodsNumber = 0;
    QStringList dataArr;
    QStringList uslOplArr;
    // What the journal holds for the send; Pending when it was not journaled.
    store::JournalOutcome journalOutcome = store::JournalOutcome::Pending;
    qint64 journalId = -1;
    // The lot number the filed-bids view shows for an accepted (or already
    // filed) lot; empty when it was not found.
    QString numLot;
};

// Texts of the send command.
struct SendTexts {
    static const QString kConfirmCaption;  // "Подать заявки"
    static const QString kConfirmQuestion; // "Вы действительно хотите подать ..."
    static const QString kNoLot;
    static const QString kCannotSend;
    static const QString kSent;
    static const QString kAlreadyFiled;  // %1: the lot number
    static const QString kNotChecked;
};

// How the journal counts a send that raised: the server's fault is a
// refusal; a failure before the request could leave is "not sent"; anything
// after it left (no answer, a reply that cannot be read, a gateway's error)
// is unknown.
store::JournalOutcome JournalOutcomeOfFailure(const std::exception &e);

// Packs the lots of a bid editor and writes them with WriteLot. The editor's
// rows are left as they were, except that packing fills their system fields
// and expands a collapsed lot. All calls block.
//
// Every send is journaled: an entry before the request leaves, its outcome
// after, and for an accepted lot the number the filed-bids view shows. A lot
// whose earlier send of the same content (same session and trader) got no
// answer is first looked for among the trader's filed lots: found, nothing
// is sent (AlreadyFiled); not found, it is sent. Accepted lots are recorded
// in the model's TSentLots.
class TBidSender {
public:
    TBidSender(TBidRowModel &model, Tdata_Mod &dm);

    // Read at the moment of each call; by default the login component's key.
    std::function<QString()> sessionKey;
    // The journal of sends; by default the user's store. Null: none.
    std::shared_ptr<store::SendJournal> journal;
    // Look among the filed lots before sending again a lot whose earlier send
    // got no answer (the default).
    bool resolveUnknown = true;

    // The send command: asks for confirmation (n selected rows, 1 when none),
    // ends the editing of the focused row (endEditing, may be empty) and sends
    // the focused row's lot. Empty when nothing was sent (No, or no row
    // focused, which is said in a message box).
    std::optional<SendResult> SendBid(int selectedRows, const std::function<void()> &endEditing = {});
    // Sends the lot whose top-level row is lot and shows the outcome.
    SendResult PrepareBid(const QModelIndex &lot);
    // Sends the lot and reports the outcome without showing anything.
    SendResult WriteLot(const QModelIndex &lot);
    // The journal's warning not yet shown (the store moved aside or not
    // writable); each once per process, empty otherwise.
    QString takeJournalWarning();

    // Packs the lot into the model's wstr_arr and uslOpl_arr; returns the
    // number of positions. The payment terms are those of the lot's own
    // record (by its id_good), whichever record the terms table stands on.
    int PackLot(const QModelIndex &lot);

    // The payment terms of the last lot packed.
    QStringList uslOpl_arr;

private:
    store::JournalEntry entryOf(const SendResult &r, const QModelIndex &lot) const;

    TBidRowModel &m_model;
    Tdata_Mod &m_dm;
};

} // namespace tramelo
