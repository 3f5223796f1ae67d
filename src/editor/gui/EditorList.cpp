/*
 * Keeps one TUniForm per bid type on a shared sheet widget. Each editor is created on first
 * request; switching hides the shown one and shows the wanted one. m_current records the bid type
 * shown and m_last the editor created last. The list owns its forms through raw pointers and
 * deletes them when destroyed.
 */
#include "editor/gui/EditorList.h"

#include "editor/EditorHost.h"

#include <QVBoxLayout>

namespace tramelo {

TEditorList::TEditorList(QWidget &sheet, TEditorHost &host, Tdata_Mod &dm,
                         std::function<PaymentTermsLink *(int bidType)> terms)
    : m_sheet(sheet), m_host(host), m_dm(dm), m_terms(std::move(terms))
{
    // A sheet without a layout gets a margin-free vertical one, because CreateEditor adds each
    // form to the sheet's layout.
    if (!m_sheet.layout()) {
        auto *layout = new QVBoxLayout(&m_sheet);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

TEditorList::~TEditorList()
{
    for (const TMyRec &r : m_list)
        delete r.form;
}

int TEditorList::IndexOfEditor(int bidType) const
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].indx == bidType)
            return int(i);
    }
    return -1;
}

TUniForm *TEditorList::getUniFormObj() const
{
    const int i = IndexOfEditor(m_current);
    return i < 0 ? nullptr : m_list[size_t(i)].form;
}

TUniForm *TEditorList::CreateEditor(int bidType)
{
    // Kept only once its template has been read.
    auto form = std::make_unique<TUniForm>(m_host, m_dm, m_terms ? m_terms(bidType) : nullptr, &m_sheet);
    form->hide();
    // If Create throws, the unique_ptr deletes the form, and m_current, m_last and m_list stay as
    // they were.
    form->Create(bidType, m_host.marketType());
    form->rows().id_session = m_host.sessionNumberText().toInt();
    m_sheet.layout()->addWidget(form.get());
    form->show();
    m_current = bidType;
    m_last = form.get();
    m_list.push_back({form.release(), bidType});
    return m_last;
}

void TEditorList::ShowEditorForBidType(int bidType)
{
    const int i = IndexOfEditor(bidType);
    TUniForm *shown = getUniFormObj();
    // The new editor is created before the old one is hidden, so a failed creation leaves the old
    // one on screen. Asking again for the bid type already shown does nothing.
    if (i < 0) {
        CreateEditor(bidType);
        if (shown)
            shown->hide();
    } else if (bidType != m_current) {
        if (shown)
            shown->hide();
        TUniForm *form = m_list[size_t(i)].form;
        form->show();
        form->update();
        m_current = bidType;
    }
}

void TEditorList::setFieldAnalogForUniForm()
{
    // Does nothing until the last created editor is visible and has visible columns; the analogue
    // is then set on the shown editor.
    if (!m_last || !m_last->isVisible() || m_last->rows().visibleColumns().isEmpty())
        return;
    if (TUniForm *shown = getUniFormObj())
        shown->rows().setFieldAnalog();
}

} // namespace tramelo
