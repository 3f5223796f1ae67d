#pragma once

#include "editor/gui/UUniForm.h"

#include <functional>
#include <memory>
#include <vector>

namespace tramelo {

// One bid editor of the main window and the bid type it serves.
struct TMyRec {
    TUniForm *form = nullptr;
    int indx = 0;
};

// The main window's bid editors, one per bid type, created on first use on
// the editing page's sheet and kept (with their rows) until the window
// closes; choosing another goods group only hides and shows them.
class TEditorList {
public:
    // terms gives the payment-terms link of a new editor for a bid type
    // (may give null).
    TEditorList(QWidget &sheet, TEditorHost &host, Tdata_Mod &dm,
                std::function<PaymentTermsLink *(int bidType)> terms = {});
    ~TEditorList();

    const std::vector<TMyRec> &FormList() const { return m_list; }
    int IndexOfEditor(int bidType) const;
    // Shows the editor of the bid type, creating it when needed. A failing
    // template request leaves the list and the shown editor as they were and
    // reaches the caller. The caller's hourglass is the caller's to restore.
    void ShowEditorForBidType(int bidType);
    TUniForm *CreateEditor(int bidType);
    // The editor shown on the editing page; null before any.
    TUniForm *getUniFormObj() const;
    // The editor created last.
    TUniForm *UniForm() const { return m_last; }
    int current_form() const { return m_current; }
    // The analogue column of the shown editor after a session or goods-group
    // choice.
    void setFieldAnalogForUniForm();

private:
    QWidget &m_sheet;
    TEditorHost &m_host;
    Tdata_Mod &m_dm;
    std::function<PaymentTermsLink *(int bidType)> m_terms;
    std::vector<TMyRec> m_list;
    int m_current = 0;
    TUniForm *m_last = nullptr;
};

} // namespace tramelo
