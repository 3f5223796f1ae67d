#pragma once

#include "editor/UslOplUnit.h"

namespace tramelo {

// The payment-terms frame the editor uses: the base frame plus fixed-date
// terms. A moment whose text says "указанную" takes a date instead of a day
// count; such a date may not lie before the session's first day.
class TUslOplIntrnlNew : public TUslOplIntrnl {
    Q_OBJECT
public:
    TUslOplIntrnlNew(Tdata_Mod &dm, const TEditorHost *host = nullptr, FocusedRowAccess *row = nullptr,
                     QObject *parent = nullptr);

    // Not used by the frame; kept with it.
    QString sCombo3;
    QString sCombo5;

    const TermsDate &prepDate() const { return m_prepDate; }   // cxDateEditPrep
    const TermsDate &delayDate() const { return m_delayDate; } // cxDateEditDelay
    void setPrepDate(const QDate &d);
    void setDelayDate(const QDate &d);

    QString Button1Click() override;
    bool checkPrepDay() override;
    void setContent() override;
    QString PrepaymentText() override;
    QString DeferredText() override;
    void SaveDates();

    static const QString kPrepDateMessage;
    static const QString kDelayDateMessage;

protected:
    void prepShareChanged(int a) override;
    void prepMomentTextChanged() override;
    void delayMomentTextChanged() override;

private:
    bool fixedDateAccepted(const TermsDate &date, const QString &emptyMessage, const QString &earlyMessage);

    TermsDate m_prepDate;
    TermsDate m_delayDate;
};

} // namespace tramelo
