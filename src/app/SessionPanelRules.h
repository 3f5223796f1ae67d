#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tramelo {

// The rules of the participant and session panel that need no window: which
// firm's branches are listed, whether a session still takes bids, which code
// a goods-group name stands for, and what a client's agreements make of the
// agreement cell. The main window asks them and applies the answers to its
// widgets.
class TSessionPanelRules {
public:
    // The firm whose branches the branch list shows. A broker with clients
    // (its "Клиенты брокера" command is shown) lists the chosen client's:
    // the client's registration number without its last three characters,
    // read as a whole number; -1 (no list) while no client is chosen or the
    // number is shorter than seven characters or is no number. Anyone else
    // lists the own firm's.
    static int branchFirmId(bool brokerWithClients, const QVariant &clientCell, const QString &clientRegNumber,
                            int idFirm);

    // A session takes bids unless its stage is 4 (acceptance suspended) or
    // later than 6.
    static bool stageTakesBids(int idSessionStage);
    // The warning shown when the chosen session no longer takes bids.
    static QString stageClosedMessage(int idSession);

    // The goods groups of a session arrive as name, code, name, code, ...
    // The names, in order, and their codes beside them; a last name without
    // a code gets an empty one.
    struct GoodsGroupItems {
        QStringList names;
        QStringList codes;
    };
    static GoodsGroupItems goodsGroupItems(const QStringList &saArray);
    // The code of the first goods group of that name, "-1" when there is
    // none. Only names are compared, never codes; a last name without a code
    // has none.
    static QString findItem(const QStringList &saArray, const QString &name);

    // What the chosen client's agreements make of the agreement cell.
    struct AgreementChoice {
        bool none = false;          // the client has none: say so and change nothing
        bool setCell = false;       // the cell takes cellText
        QString cellText;
        bool pick = false;          // the trader picks the type in the cell
        bool loadBranches = false;  // the branch list follows the client
    };
    // count: the client's agreements; kind: id_docum_inventory of the first
    // (20 a commission agreement, "Комиссии"; any other an agency one,
    // "Поручения").
    static AgreementChoice agreementChoice(int count, const QVariant &kind);
    static const QString kNoAgreements;
};

} // namespace tramelo
