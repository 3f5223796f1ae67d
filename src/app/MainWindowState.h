#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tramelo {

// The main window's state that the rest of the program reads: who is logged
// in, whether the window is connected, what it switched, and the command
// flags. Kept apart from the widgets so that rules working on it need no
// window. The main window inherits it, so the fields are the window's own.
struct TMainWindowState {
    // Filled by the connection sequence.
    int id_trader = 0;
    int id_firm = 0;
    bool firm_is_broker = false;      // the firm's type is 2
    QString reg_number_broker;        // registration number of the firm
    int active_connect = 0;           // 1 once connected
    // Keyboard layout that was active before the connect button switched it;
    // empty when none was saved.
    QString LKL;
    // Proxy address, user and password as path discovery settled them.
    QString sProxy;
    QString sUserProxy;
    QString sPasswordProxy;

    int current_form = 0;             // bid type of the editor shown; 0 before any

    // Participant and session panel.
    int id_session = 0;                   // the chosen trading session
    int id_type_market = 0;               // its market type
    int id_session_stage = 0;             // its stage when it was chosen
    QVariant vPriceStepPercent;           // its price step in percent; may be null
    QString reg_number_client;            // registration number of the broker's client chosen
    int id_firm_client = 0;               // that client
    QStringList saArray;                  // goods groups of the session: name, code, name, code, ...
    QString sNameStatGroup;               // goods group shown when its list was last opened
    int show_client_combo = 0;            // 1 while the client columns are shown
    int NameSessionLookComboChanged = 0;  // 1 when the session choice changed since the last close-up
    int iShowAgreementsComboBox = 0;      // 1 when the agreement type is to be picked
    QVariant vid_firm_branch;             // chosen firm branch; null when none

    // Workspace commands.
    int iMyBidIsSelected = 0;  // 1 while the submitted-bids view shows the trader's own bids
    QString sSaveForSession;   // session number of the last send; non-empty: refresh the view

    // The state a newly created window starts in.
    void resetToInitial();
};

} // namespace tramelo
