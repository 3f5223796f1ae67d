#pragma once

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
};

// Texts of the send command.
struct SendTexts {
    static const QString kConfirmCaption;  // "Подать заявки"
    static const QString kConfirmQuestion; // "Вы действительно хотите подать ..."
    static const QString kNoLot;
    static const QString kCannotSend;
    static const QString kSent;
};

// Packs the lots of a bid editor and writes them with WriteLot. The editor's
// rows are left as they were, except that packing fills their system fields
// and expands a collapsed lot. All calls block.
class TBidSender {
public:
    TBidSender(TBidRowModel &model, Tdata_Mod &dm);

    // Read at the moment of each call; by default the login component's key.
    std::function<QString()> sessionKey;

    // The send command: with no row focused says so (and asks nothing);
    // otherwise asks for confirmation (n selected rows, 1 when none), ends
    // the editing of the focused row (endEditing, may be empty) and sends the
    // focused row's lot. Empty when nothing was sent.
    std::optional<SendResult> SendBid(int selectedRows, const std::function<void()> &endEditing = {});
    // Sends the lot whose top-level row is lot and shows the outcome.
    SendResult PrepareBid(const QModelIndex &lot);
    // Sends the lot and reports the outcome without showing anything.
    SendResult WriteLot(const QModelIndex &lot);

    // Packs the lot into the model's wstr_arr and uslOpl_arr; returns the
    // number of positions. The payment terms are those of the lot's own
    // record (by its id_good), whichever record the terms table stands on.
    int PackLot(const QModelIndex &lot);

    // The payment terms of the last lot packed.
    QStringList uslOpl_arr;

private:
    TBidRowModel &m_model;
    Tdata_Mod &m_dm;
};

} // namespace tramelo
