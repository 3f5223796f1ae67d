/*
 * Extends the base payment-terms frame with fixed-date moments. When the prepayment or deferred
 * moment's text contains "указанную", the moment handlers swap the day-kind and day-count boxes
 * for a date box, and the texts sent are built from that date. checkPrepDay, PrepaymentText and
 * DeferredText refuse a missing date, or one before the session date, through fixedDateAccepted,
 * which also names the control to focus. setContent reads both dates from the record after the
 * base has loaded it. Button1Click writes them back after the base's own save.
 */
#include "editor/UslOplUnitNew.h"

#include "platform/ClientDataSet.h"
#include "remote/data_Unit.h"

namespace tramelo {

const QString TUslOplIntrnlNew::kPrepDateMessage =
    QStringLiteral("Дата предоплаты не должна быть меньше даты начала сессии!");
const QString TUslOplIntrnlNew::kDelayDateMessage =
    QStringLiteral("Дата оплаты не должна быть меньше даты начала сессии!");

namespace {

const QString kGivenDate = QStringLiteral("указанную");

} // namespace

// Both date boxes start hidden and the deferred one disabled; only the moment handlers reveal
// them, and only for a fixed-date moment.
TUslOplIntrnlNew::TUslOplIntrnlNew(Tdata_Mod &dm, const TEditorHost *host, FocusedRowAccess *row, QObject *parent)
    : TUslOplIntrnl(dm, host, row, parent)
{
    m_dayLabelsVisible = false;
    m_prepDate.visible = false;
    m_delayDate.visible = false;
    m_delayDate.enabled = false;
}

void TUslOplIntrnlNew::setPrepDate(const QDate &d)
{
    m_prepDate.setDate(d);
    // Each setter emits changed so listeners re-read the date state.
    emit changed();
}

void TUslOplIntrnlNew::setDelayDate(const QDate &d)
{
    m_delayDate.setDate(d);
    emit changed();
}

void TUslOplIntrnlNew::prepShareChanged(int a)
{
    TUslOplIntrnl::prepShareChanged(a);
    // A share of 100 enables the prepayment moment and reloads the moment list. Any other nonzero
    // share shows the deferred day-kind and day-count boxes and hides the deferred date. A share
    // of 0 leaves things as the base set them.
    if (a == 100) {
        m_prepMoment.enabled = true;
        reloadMoments();
    } else if (a != 0) {
        m_delayDayKind.visible = true;
        m_delayDays.visible = true;
        m_delayDate.visible = false;
    }
}

void TUslOplIntrnlNew::prepMomentTextChanged()
{
    TUslOplIntrnl::prepMomentTextChanged();
    // A fixed-date moment swaps the day boxes for the date box.
    if (TermsContains(m_prepMoment.text(), kGivenDate)) {
        m_prepDayKind.visible = false;
        m_prepDays.visible = false;
        m_prepDate.visible = true;
    } else {
        // The base hides the box for a moment counted to a day of the month;
        // showing it again would put "в течение N банковских дней" before such
        // a moment.
        m_prepDayKind.visible = !TermsContains(m_prepMoment.text(), QStringLiteral("числа"));
        m_prepDays.visible = true;
        m_prepDate.visible = false;
    }
}

void TUslOplIntrnlNew::delayMomentTextChanged()
{
    // The deferred date box is shown and enabled together, only for a fixed-date moment, so a date
    // typed under another moment stays hidden and unusable.
    const bool given = TermsContains(m_delayMoment.text(), kGivenDate);
    m_delayDayKind.visible = !given;
    m_delayDays.visible = !given;
    m_delayDate.visible = given;
    m_delayDate.enabled = given;
}

bool TUslOplIntrnlNew::checkPrepDay()
{
    // Looks at the deferred moment but at the prepayment date box. With both conditions met it
    // refuses and points at cxDateEditPrep; otherwise the base check decides.
    if (TermsContains(m_delayMoment.text(), kGivenDate) && m_prepDate.text().isEmpty()) {
        refuse(kPrepDayMessage, "cxDateEditPrep");
        return false;
    }
    return TUslOplIntrnl::checkPrepDay();
}

bool TUslOplIntrnlNew::fixedDateAccepted(const TermsDate &date, const QString &emptyMessage,
                                         const QString &earlyMessage)
{
    // The control is chosen by identity: only m_prepDate maps to cxDateEditPrep, and every other
    // TermsDate maps to cxDateEditDelay.
    const char *control = &date == &m_prepDate ? "cxDateEditPrep" : "cxDateEditDelay";
    // A fixed-date moment without its date would send the moment alone.
    if (!date.isSet()) {
        refuse(emptyMessage, control);
        return false;
    }
    // An invalid session date skips the lower bound, so a set date is then accepted. The
    // comparison is strict: with the session starting on the 10th, the 9th is refused with
    // earlyMessage and the 10th passes.
    const QDate session = sessionDate();
    if (session.isValid() && date.date < session) {
        refuse(earlyMessage, control);
        return false;
    }
    return true;
}

QString TUslOplIntrnlNew::PrepaymentText()
{
    if (!TermsContains(m_prepMoment.text(), kGivenDate))
        return TUslOplIntrnl::PrepaymentText();
    // An empty result tells the caller the check failed; the refusal has already been raised.
    if (!fixedDateAccepted(m_prepDate, kPrepDayMessage, kPrepDateMessage))
        return QString();
    // With share 30 this gives "Предоплата 30% ", then the volume text, " по " and the date box's
    // text.
    return QStringLiteral("Предоплата ") + m_prepShare.text + QStringLiteral("% ") + m_volume.text() +
           QStringLiteral(" по ") + m_prepDate.text();
}

QString TUslOplIntrnlNew::DeferredText()
{
    if (!TermsContains(m_delayMoment.text(), kGivenDate))
        return TUslOplIntrnl::DeferredText();
    if (!fixedDateAccepted(m_delayDate, kDelayDayMessage, kDelayDateMessage))
        return QString();
    return QStringLiteral("Оплата ") + m_volume.text() + QStringLiteral(" по ") + m_delayDate.text();
}

void TUslOplIntrnlNew::setContent()
{
    TUslOplIntrnl::setContent();
    // The dates are stored as text and parsed into the boxes only after the base has filled the
    // rest of the frame.
    m_prepDate.setDate(TermsParseDate(recordValue(u"prepayment_date").toString()));
    m_delayDate.setDate(TermsParseDate(recordValue(u"deferred_date").toString()));
    emit changed();
}

QString TUslOplIntrnlNew::Button1Click()
{
    const QString text = TUslOplIntrnl::Button1Click();
    // SaveDates runs whatever text the base returned, so the dates are written even when that text
    // is empty; an exception from the base skips it.
    SaveDates();
    return text;
}

void TUslOplIntrnlNew::SaveDates()
{
    // The record is posted once all fields are set. Any exception cancels the edit and is
    // rethrown, so the record never stays half-written in edit.
    ClientDataSet &t = editRecord();
    try {
        t.fieldByName(u"prepayment_date").setValue(m_prepDate.text());
        t.fieldByName(u"deferred_date").setValue(m_delayDate.text());
        // deferred_moment is written here only for a fixed-date deferred moment; otherwise this
        // method leaves the field untouched.
        if (TermsContains(m_delayMoment.text(), kGivenDate))
            t.fieldByName(u"deferred_moment").setValue(m_delayMoment.selectedId());
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

} // namespace tramelo
