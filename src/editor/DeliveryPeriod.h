#pragma once

#include "editor/EditorHost.h"
#include "editor/TermsControls.h"

#include <QObject>

namespace tramelo {

class Tdata_Mod;

// The delivery period of a lot, as its pop-up frame works on it: how the
// delivery start is defined (a method), a term that depends on the method,
// and a start and an end date where the method and term ask for them. Every
// control is a plain value; the widget shows them, forwards what the user
// does and refreshes on changed(). The method and term queries raise on
// failure; nothing here catches them.
class TdeliveryPeriod : public QObject {
    Q_OBJECT
public:
    // host gives the session start (may be null: no restriction); row is the
    // focused row of the editor the main window shows.
    TdeliveryPeriod(Tdata_Mod &dm, const TEditorHost *host, FocusedRowAccess *row, QObject *parent = nullptr);

    // 1 once "Сохранить" has been pressed since the pop-up was opened.
    int iNoFormText = 0;
    // The control the last refusal was about (its object name:
    // "delivery_period_Combo", "start_date_Edit" ...); empty when none.
    QString faultControl;

    const TermsList &methods() const { return m_method; } // begin_period_Combo
    const TermsList &terms() const { return m_term; }     // delivery_period_Combo
    const TermsDate &startDate() const { return m_start; } // start_date_Edit (and its label)
    const TermsDate &endDate() const { return m_end; }     // end_date_Edit (and its label)

    void loadFromMainGrid();
    // The checked text for the delivery_period cell; empty after a message,
    // or for a method the frame has no text for. Quiet: the same checks,
    // without their messages.
    QString textPrepare(bool quiet = false);
    void saveToMainGrid();
    // The pop-up closes (the editor's part): after "Сохранить" the text is
    // prepared again (its refusal was said when "Сохранить" was pressed, and
    // is not said twice) and, when not empty, written with the six fields and
    // as the row's delivery_period. Returns the text written, empty when none.
    QString closeUp();

    // What the user does.
    void chooseMethod(int index);
    void termListOpening();
    void chooseTerm(int index);
    void setStartDateText(const QString &text);
    void setEndDateText(const QString &text);
    void setStartDate(const QDate &d);
    void setEndDate(const QDate &d);
    // "Сохранить": the prepared text (the pop-up hides when it is not empty).
    QString Button1Click();
    // "Отменить".
    void Button2Click();

    static const QString kNoTermMessage;
    static const QString kNoStartMessage;
    static const QString kNoEndMessage;
    static const QString kStartBeforeSessionMessage;
    static const QString kEndBeforeSessionMessage;
    static const QString kEndBeforeStartMessage;

signals:
    void changed();
    void hideRequested();

private:
    void SetDateState(bool a, bool b);
    void LoadTerms();
    QVariant methodId() const;
    // A refused input: the message (unless quiet) and the control at fault.
    void refuse(const QString &text, const char *control);

    Tdata_Mod &m_dm;
    const TEditorHost *m_host;
    FocusedRowAccess *m_row;

    TermsList m_method;
    TermsList m_term;
    TermsDate m_start;
    TermsDate m_end;
    bool m_quiet = false;
};

} // namespace tramelo
