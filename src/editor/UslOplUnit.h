#pragma once

#include "editor/EditorHost.h"
#include "editor/TermsControls.h"

#include <QObject>
#include <QStringList>

namespace tramelo {

class Tdata_Mod;
class ClientDataSet;

// The payment terms of a lot, as its pop-up frame works on them: a delivery
// volume, a prepayment (share, days, moment) and a deferred payment (share,
// days, moment), every control held as a plain value. The terms of every
// top-level editor row live in the data module's payment-terms table, one
// record per row keyed by the row's id_good; the frame works on the current
// record. The widget shows this state, forwards what the user does, and
// refreshes on changed().
//
// The moment lists come from the data module's reference queries, which
// raise on failure; nothing here catches them.
class TUslOplIntrnl : public QObject, public PaymentTermsLink {
    Q_OBJECT
public:
    // host gives the session start (may be null: no session, no restriction);
    // row is the focused row of the editor (may be null).
    TUslOplIntrnl(Tdata_Mod &dm, const TEditorHost *host = nullptr, FocusedRowAccess *row = nullptr,
                  QObject *parent = nullptr);

    // 2 asks for moments of any volume; any other value restricts them to the
    // chosen volume.
    int iTypeApp = 0;
    // Set by "Сохранить", cleared by "Отменить" and by the editor once it has
    // taken the text.
    bool bIsEdited = false;
    // The bid type passed to the moment queries; 0 disables them.
    int iBidType = 0;
    // The control the last refused check was about (its object name:
    // "cxMaskEditPrepDay", "cxDateEditPrep" ...); empty when none.
    QString faultControl;

    // Controls.
    const TermsList &volumeList() const { return m_volume; }        // cxLookupComboBox1
    const TermsEdit &prepShare() const { return m_prepShare; }      // cxMaskEditPrep
    const TermsEdit &prepDays() const { return m_prepDays; }        // cxMaskEditPrepDay
    const TermsEdit &prepDayKind() const { return m_prepDayKind; }  // cxComboBox3
    const TermsList &prepMoments() const { return m_prepMoment; }   // cxLookupComboBox2
    const TermsEdit &delayShare() const { return m_delayShare; }    // cxMaskEditDelay
    const TermsEdit &delayDays() const { return m_delayDays; }      // cxMaskEditDelayDay
    const TermsEdit &delayDayKind() const { return m_delayDayKind; } // cxComboBox5
    const TermsList &delayMoments() const { return m_delayMoment; } // cxLookupComboBox3
    const QString &memoText() const { return m_memo; }              // cxMemo1
    // The two "Срок" labels beside the day counts.
    bool dayLabelsVisible() const { return m_dayLabelsVisible; }

    // What the user does.
    void chooseVolume(int index);
    // False (nothing changes) when the text does not fit the share's mask.
    bool setPrepShareText(const QString &text);
    void prepShareExit();
    bool setPrepDaysText(const QString &text);
    bool setDelayDaysText(const QString &text);
    void choosePrepMoment(int index);
    void chooseDelayMoment(int index);
    // "Сохранить" (the share edit loses the focus first): returns the text
    // composed, empty after a failed check.
    virtual QString Button1Click();
    // "Отменить".
    void Button2Click();

    // What the editor does.
    void openVolumes();
    void setTypeApp(int iTypeAppl) { iTypeApp = iTypeAppl; }
    void clearMemo();
    bool checkUslOpl();

    // PaymentTermsLink.
    void addRecord(int idGood) override;
    void delRecord(int idGood) override;
    void locateContent(int idGood) override;
    void LoadTermsOfLot(int goodId, int rowId, bool archive) override;
    int createWStrArray(QStringList &wStrArray) override;
    // The 13 values of the record of the lot idGood, wherever the table
    // stands; what the sender of a lot must use (see PaymentTermsArrayOf).
    int createWStrArrayFor(int idGood, QStringList &wStrArray) override;

    virtual QString stringForm();
    virtual void getPrepMoment(int iTypeApp);
    virtual void getPrepDelay(int iTypeApp);
    virtual bool checkPrepDay();
    bool checkDelayDay();
    virtual void setContent();
    virtual QString PrepaymentText();
    virtual QString DeferredText();
    virtual QString MixedText();
    virtual void SaveTerms();
    virtual void SaveVolume();
    virtual void ClearSecondDeferral();

    // "1" for a full prepayment, "3" for none, "2" otherwise; also enables
    // the volume list.
    QString prepCategory();

    // The phrase after a day count n: form 1 follows " в течение ", form 2
    // follows " за ". Begins with a blank.
    static QString dayPhrase(int n, int form);
    static const QString kBankDays;
    static const QString kPrepDayMessage;
    static const QString kDelayDayMessage;

    // Pause before a filed lot's terms are asked for.
    void setLoadDelayMs(int ms) { m_loadDelayMs = ms; }

signals:
    void changed();
    // The frame is done: the pop-up hides.
    void hideRequested();

protected:
    virtual void prepShareChanged(int a);
    virtual void prepMomentTextChanged();
    virtual void delayMomentTextChanged() {}

    void setPrepMomentSelection(int index);
    void setDelayMomentSelection(int index);
    void reloadMoments();
    // The session date for the fixed-date checks; invalid when none.
    QDate sessionDate() const;
    static void message(const QString &text);
    // A refused check: its message and the control at fault.
    void refuse(const QString &text, const char *control);
    // A field of the current terms record; null when there is none.
    QVariant recordValue(QStringView field);
    ClientDataSet &terms();
    // The current record for editing; raises the dataset's error when the row
    // located last has none.
    ClientDataSet &editRecord();

    Tdata_Mod &m_dm;
    const TEditorHost *m_host;
    FocusedRowAccess *m_row;

    TermsList m_volume;
    TermsEdit m_prepShare;
    TermsEdit m_prepDays;
    TermsEdit m_prepDayKind;
    TermsList m_prepMoment;
    TermsEdit m_delayShare;
    TermsEdit m_delayDays;
    TermsEdit m_delayDayKind;
    TermsList m_delayMoment;
    QString m_memo;
    bool m_dayLabelsVisible = true;
    int m_loadDelayMs = 500;
    // The row located last has no record: the table's current record is
    // another row's, which must be neither shown nor changed as this one's.
    bool m_recordMissing = false;
};

} // namespace tramelo
