/*
 * Holds the state of the payment-terms frame as plain values and applies the user's actions to it.
 * Changing the prepayment share recomputes the deferred share, enables or disables the day edits
 * and reloads both moment lists from the data module's queries. Delay moments depend on the chosen
 * prepayment moment, so the prepayment list is always reloaded first. Button1Click composes the
 * terms text for a full, a zero or a mixed prepayment and writes the controls into the current
 * record of the terms table. setContent reads that record back into the controls. locateContent,
 * addRecord and LoadTermsOfLot maintain m_recordMissing, which makes recordValue return null and
 * editRecord raise while the located row has no record.
 */
#include "editor/UslOplUnit.h"

#include "editor/TermsArray.h"
#include "platform/ClientDataSet.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QRegularExpression>
#include <QThread>

namespace tramelo {

const QString TUslOplIntrnl::kBankDays = QStringLiteral("банковских дней");
const QString TUslOplIntrnl::kPrepDayMessage =
    QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!\"");
const QString TUslOplIntrnl::kDelayDayMessage = QStringLiteral("Поле \"Отсрочка -> Срок\"  заполнено неправильно!\"");

namespace {

// A share is a whole percent from 0 to 100. (The frame's designed mask,
// "([1][0][0])?\d?\d?", also let "10050" through, which made the deferred
// share negative.)
bool fitsShareMask(const QString &text)
{
    // Anchored: "100" or up to two digits, so an empty text fits but "101" does not.
    static const QRegularExpression mask(QStringLiteral("^(100|\\d?\\d?)$"));
    return mask.match(text).hasMatch();
}

bool fitsDaysMask(const QString &text)
{
    // Zero to three digits, so day counts range 0–999, and the empty text is allowed while typing.
    static const QRegularExpression mask(QStringLiteral("^\\d{0,3}$"));
    return mask.match(text).hasMatch();
}

// Integer fields of the terms table hold numbers; an empty text is no value.
QVariant intValue(const QString &text)
{
    bool ok = false;
    // Trimmed before parsing: " 12 " gives 12, while "" or a non-number gives a null QVariant.
    const int v = text.trimmed().toInt(&ok);
    return ok ? QVariant(v) : QVariant();
}

QString textOf(const QVariant &v)
{
    // A null value gives an empty string without going through variantToText.
    return v.isNull() ? QString() : variantToText(v);
}

} // namespace

TUslOplIntrnl::TUslOplIntrnl(Tdata_Mod &dm, const TEditorHost *host, FocusedRowAccess *row, QObject *parent)
    : QObject(parent), m_dm(dm), m_host(host), m_row(row)
{
    // The frame starts at a full prepayment. The deferred share is 0, the deferred days and moment
    // are disabled, and both day-kind edits hold kBankDays, disabled but visible.
    m_prepShare.text = QStringLiteral("100");
    m_prepDayKind = {kBankDays, false, true};
    m_delayShare = {QStringLiteral("0"), false, true};
    m_delayDays.enabled = false;
    m_delayDayKind = {kBankDays, false, true};
    m_delayMoment.enabled = false;
}

ClientDataSet &TUslOplIntrnl::terms()
{
    return m_dm.usl_opl_db_CDS;
}

ClientDataSet &TUslOplIntrnl::editRecord()
{
    ClientDataSet &t = terms();
    // Raising before edit() keeps another row's record, which is current at that point, from being
    // put into edit state.
    if (m_recordMissing)
        throw DataSetError(QStringLiteral("Условия оплаты не сохранены: для этого лота нет записи условий оплаты (%1).")
                               .arg(t.name()));
    t.edit();
    return t;
}

QVariant TUslOplIntrnl::recordValue(QStringView field)
{
    ClientDataSet &t = terms();
    // Null when the located row has no record, when the table is closed, or when no record is
    // current, unless one is being inserted.
    if (m_recordMissing || !t.active() || (t.recNo() < 0 && t.state() != DataSetState::Insert))
        return {};
    const auto f = t.findField(field);
    return f ? f->value() : QVariant();
}

QDate TUslOplIntrnl::sessionDate() const
{
    // Without a host the date is invalid, which means no restriction.
    return m_host ? TermsSessionDate(m_host->sessionStartText()) : QDate();
}

void TUslOplIntrnl::message(const QString &text)
{
    showMessageBox({text, QString(), MsgIcon::None, MsgButtons::Ok});
}

QString TUslOplIntrnl::dayPhrase(int n, int form)
{
    // Numbers ending in 11–19 always take the plural phrase. Otherwise the last digit picks it: 1
    // and 2–4 differ by form, and the rest take the plural. Examples: 21 with form 2 ends in 1,
    // and 112 gives h = 12, so it takes the plural.
    const int h = n % 100;
    if (h >= 11 && h <= 19)
        return QStringLiteral(" банковских дней");
    switch (n % 10) {
    case 1:
        return form == 2 ? QStringLiteral(" банковский день") : QStringLiteral(" банковского дня");
    case 2:
    case 3:
    case 4:
        return form == 2 ? QStringLiteral(" банковских дня") : QStringLiteral(" банковских дней");
    default:
        return QStringLiteral(" банковских дней");
    }
}

// ------------------------------------------------------------ moment lists

QString TUslOplIntrnl::prepCategory()
{
    m_volume.enabled = true;
    // An empty share becomes 100 as soon as its edit loses the focus.
    const int a = m_prepShare.text.isEmpty() ? 100 : m_prepShare.text.toInt();
    if (a == 100)
        return QStringLiteral("1");
    if (a == 0)
        return QStringLiteral("3");
    return QStringLiteral("2");
}

void TUslOplIntrnl::setPrepMomentSelection(int index)
{
    // The reaction runs only when the shown moment text changes. A new index whose item has the
    // same text triggers nothing.
    const QString before = m_prepMoment.text();
    m_prepMoment.selected = index;
    if (m_prepMoment.text() != before)
        prepMomentTextChanged();
}

void TUslOplIntrnl::setDelayMomentSelection(int index)
{
    const QString before = m_delayMoment.text();
    m_delayMoment.selected = index;
    if (m_delayMoment.text() != before)
        delayMomentTextChanged();
}

void TUslOplIntrnl::getPrepMoment(int t)
{
    // With no bid type the list is left as it was.
    if (iBidType == 0)
        return;
    const QString volume = t == 2 ? QStringLiteral("-1") : textOf(m_volume.selectedId());
    const QString category = prepCategory();
    // The selection is cleared through setPrepMomentSelection before the list is emptied, so the
    // day-kind visibility follows the emptied moment.
    setPrepMomentSelection(-1);
    m_prepMoment.items.clear();
    m_dm.GetUslOplMoment(iBidType, category, volume, 0);
    m_prepMoment.fill(m_dm.usl_opl_moment_CDS, u"id_moment", u"moment");
    // The first moment is chosen when there is one. The list is enabled only with two or more
    // items, since a single moment offers no choice.
    if (!m_prepMoment.items.isEmpty())
        setPrepMomentSelection(0);
    m_prepMoment.enabled = m_prepMoment.items.size() > 1;
}

void TUslOplIntrnl::getPrepDelay(int t)
{
    // Delay moments are asked for only when the prepayment-moment dataset is active, because the
    // query takes the chosen prepayment moment.
    if (iBidType == 0 || !m_dm.usl_opl_moment_CDS.active())
        return;
    const QString volume = t == 2 ? QStringLiteral("-1") : textOf(m_volume.selectedId());
    const QString category = prepCategory();
    const QVariant prepId = m_prepMoment.selectedId();
    // A missing or zero prepayment moment is passed as -1.
    const int prep = prepId.isNull() || prepId.toInt() == 0 ? -1 : prepId.toInt();
    setDelayMomentSelection(-1);
    m_delayMoment.items.clear();
    m_dm.GetUslOplDelayMoment(iBidType, category, volume, prep);
    m_delayMoment.fill(m_dm.usl_opl_delay_moment_CDS, u"id_moment", u"moment");
    if (!m_delayMoment.items.isEmpty())
        setDelayMomentSelection(0);
    m_delayMoment.enabled = m_delayMoment.items.size() > 1;
}

void TUslOplIntrnl::reloadMoments()
{
    // The order matters: getPrepDelay reads the prepayment moment that getPrepMoment has just
    // chosen.
    getPrepMoment(iTypeApp);
    getPrepDelay(iTypeApp);
}

void TUslOplIntrnl::openVolumes()
{
    ClientDataSet &v = m_dm.usl_opl_volms_CDS;
    // Closing and reopening runs the volume query again. The first item is chosen and the dataset
    // is moved to it, keeping its cursor on the same record as m_volume.selected.
    v.close();
    v.open();
    m_dm.usl_opl_volms_DSR.refresh();
    m_volume.fill(v, u"id_volume", u"volume_desc");
    if (!m_volume.items.isEmpty()) {
        m_volume.selected = 0;
        v.first();
    }
    emit changed();
}

// ------------------------------------------------------------ reactions

void TUslOplIntrnl::chooseVolume(int index)
{
    // Out-of-range indices, -1 among them, are ignored.
    if (index < 0 || index >= m_volume.items.size())
        return;
    m_volume.selected = index;
    // Keeps the dataset cursor on the same record as the list selection.
    m_dm.usl_opl_volms_CDS.moveTo(index);
    reloadMoments();
    m_prepDayKind.visible = true;
    m_delayDayKind.visible = true;
    // The boxes stay hidden for a moment counted to a day of the month.
    prepMomentTextChanged();
    emit changed();
}

bool TUslOplIntrnl::setPrepShareText(const QString &text)
{
    // A text that does not fit the mask changes nothing and returns false. The same text returns
    // true without reacting or emitting.
    if (!fitsShareMask(text))
        return false;
    if (text == m_prepShare.text)
        return true;
    m_prepShare.text = text;
    // While the edit is empty, the deferred share and the day edits keep their state until
    // prepShareExit restores 100.
    if (!text.isEmpty())
        prepShareChanged(text.toInt());
    emit changed();
    return true;
}

void TUslOplIntrnl::prepShareExit()
{
    // Restoring "100" runs prepShareChanged(100) like any typed share.
    if (m_prepShare.text.isEmpty())
        setPrepShareText(QStringLiteral("100"));
}

void TUslOplIntrnl::prepShareChanged(int a)
{
    // Share 0 defers everything, and share 100 defers nothing, clearing the delay days and
    // deselecting the delay moment without a reload. Any other share splits the payment: a = 30
    // gives a deferred share of "70", and both day edits are enabled. Shares other than 100 reload
    // both lists because the category changes.
    if (a == 0) {
        m_delayShare.text = QStringLiteral("100");
        m_prepDays.enabled = false;
        m_prepDays.text.clear();
        m_delayDays.enabled = true;
        reloadMoments();
    } else if (a == 100) {
        m_delayShare.text = QStringLiteral("0");
        m_delayDays.enabled = false;
        m_delayDays.text.clear();
        setDelayMomentSelection(-1);
        m_prepDays.enabled = true;
    } else {
        m_delayShare.text = QString::number(100 - a);
        m_prepDays.enabled = true;
        m_delayDays.enabled = true;
        reloadMoments();
    }
}

bool TUslOplIntrnl::setPrepDaysText(const QString &text)
{
    // The day counts are only stored here; an empty or zero count is refused later by checkPrepDay
    // or checkDelayDay.
    if (!fitsDaysMask(text))
        return false;
    m_prepDays.text = text;
    emit changed();
    return true;
}

bool TUslOplIntrnl::setDelayDaysText(const QString &text)
{
    if (!fitsDaysMask(text))
        return false;
    m_delayDays.text = text;
    emit changed();
    return true;
}

void TUslOplIntrnl::choosePrepMoment(int index)
{
    if (index < 0 || index >= m_prepMoment.items.size())
        return;
    setPrepMomentSelection(index);
    // Passing 1 rather than iTypeApp restricts the reloaded delay moments to the chosen volume.
    getPrepDelay(1);
    emit changed();
}

void TUslOplIntrnl::chooseDelayMoment(int index)
{
    if (index < 0 || index >= m_delayMoment.items.size())
        return;
    setDelayMomentSelection(index);
    emit changed();
}

void TUslOplIntrnl::prepMomentTextChanged()
{
    // A moment whose text contains "числа", case ignored, is counted to a day of the month. It
    // hides both day-kind boxes, and PrepaymentText then writes the count as that day.
    const bool dayOfMonth = TermsContains(m_prepMoment.text(), QStringLiteral("числа"));
    m_prepDayKind.visible = !dayOfMonth;
    m_delayDayKind.visible = !dayOfMonth;
}

// ------------------------------------------------------------ checks

bool TUslOplIntrnl::checkPrepDay()
{
    // An empty count or "0" is refused with a message box.
    if (m_prepDays.text.isEmpty() || m_prepDays.text == QLatin1String("0")) {
        message(kPrepDayMessage);
        return false;
    }
    return true;
}

bool TUslOplIntrnl::checkDelayDay()
{
    if (m_delayDays.text.isEmpty() || m_delayDays.text == QLatin1String("0")) {
        message(kDelayDayMessage);
        return false;
    }
    return true;
}

bool TUslOplIntrnl::checkUslOpl()
{
    // A full or empty share needs only the prepayment days. Any other share checks both, and &&
    // stops at the first refusal, so only one message shows.
    if (m_prepShare.text.toInt() == 100 || m_prepShare.text.isEmpty())
        return checkPrepDay();
    return checkPrepDay() && checkDelayDay();
}

// ------------------------------------------------------------ texts

QString TUslOplIntrnl::stringForm()
{
    return QString();
}

QString TUslOplIntrnl::PrepaymentText()
{
    const QString pm = m_prepMoment.text();
    // A moment containing "начала" takes " за " with phrase form 2; any other moment takes " в
    // течение " with form 1.
    const bool before = TermsContains(pm, QStringLiteral("начала"));
    const QString joint = before ? QStringLiteral(" за ") : QStringLiteral(" в течение ");
    if (!checkPrepDay())
        return QString();
    const QString head = QStringLiteral("Предоплата ") + m_prepShare.text + QStringLiteral("% ") + m_volume.text();
    if (m_prepDayKind.visible) {
        QString s = head + joint + m_prepDays.text + m_prepDayKind.text + QLatin1Char(' ') + pm;
        // The count and the day kind are joined without a blank, and the phrase brings its own.
        // Example: "21" plus kBankDays with " за " becomes "21 банковский день". A day kind other
        // than kBankDays is left untouched.
        s.replace(kBankDays, dayPhrase(m_prepDays.text.toInt(), before ? 2 : 1));
        return s;
    }
    // "до числа месяца ...": the day count is the day of the month.
    return head + QStringLiteral(" до ") + m_prepDays.text + QLatin1Char(' ') + pm.mid(3);
}

QString TUslOplIntrnl::DeferredText()
{
    if (!checkDelayDay())
        return QString();
    QString s = QStringLiteral("Оплата ") + m_volume.text() + QStringLiteral(" в течение ") + m_delayDays.text +
                QLatin1Char(' ') + m_delayDayKind.text + QLatin1Char(' ') + m_delayMoment.text();
    // Here a blank already stands before the day kind, so the replaced text includes it. Example:
    // "21" becomes "21 банковского дня".
    s.replace(QLatin1Char(' ') + kBankDays, dayPhrase(m_delayDays.text.toInt(), 1));
    return s;
}

QString TUslOplIntrnl::MixedText()
{
    if (!checkPrepDay() || !checkDelayDay())
        return QString();
    const QString dm = m_delayMoment.text();
    const QString dd = m_delayDays.text;
    QString tail;
    // In a moment containing "до", every "до", case ignored, becomes "до <days> ", which puts the
    // count inside the moment's own wording.
    if (TermsContains(dm, QStringLiteral("до"))) {
        tail = dm;
        tail.replace(QStringLiteral("до"), QStringLiteral("до ") + dd + QLatin1Char(' '), Qt::CaseInsensitive);
        tail = QStringLiteral(" и ") + m_delayShare.text + QStringLiteral("% ") + tail;
    } else {
        tail = QStringLiteral("и ") + m_delayShare.text + QStringLiteral("%  в течение ") + dd + m_delayDayKind.text +
               QLatin1Char(' ') + dm;
        // Otherwise the count, the day kind and the moment follow " в течение ", with the phrase
        // agreed to the count as in DeferredText.
        tail.replace(kBankDays, dayPhrase(dd.toInt(), 1));
    }
    // A prepayment part refused by its own check refuses the whole text:
    // the deferred part alone would be saved as if it were the terms.
    const QString prep = PrepaymentText();
    if (prep.isEmpty())
        return QString();
    return prep + QLatin1Char(' ') + tail;
}

// ------------------------------------------------------------ saving

QString TUslOplIntrnl::Button1Click()
{
    // An empty share must become 100 first, otherwise toInt would read it as 0 and pick
    // DeferredText.
    prepShareExit();
    const int a = m_prepShare.text.toInt();
    QString text;
    if (a == 100)
        text = PrepaymentText();
    else if (a == 0)
        text = DeferredText();
    else
        text = MixedText();
    // The memo and bIsEdited are set even when a check failed; the text is then empty, and nothing
    // is saved or hidden.
    m_memo = text;
    bIsEdited = true;
    if (!text.isEmpty()) {
        try {
            SaveTerms();
        } catch (...) {
            // Nothing was stored, so the editor must not take the text.
            m_memo.clear();
            emit changed();
            throw;
        }
        emit hideRequested();
    }
    emit changed();
    return text;
}

void TUslOplIntrnl::Button2Click()
{
    bIsEdited = false;
    emit hideRequested();
}

void TUslOplIntrnl::SaveVolume()
{
    // The chosen volume's id, or null when none is chosen.
    terms().fieldByName(u"deliveries").setValue(m_volume.selectedId());
}

void TUslOplIntrnl::ClearSecondDeferral()
{
    terms().fieldByName(u"deferred_2").clear();
    terms().fieldByName(u"deferred_term_2").clear();
}

void TUslOplIntrnl::SaveTerms()
{
    ClientDataSet &t = editRecord();
    try {
        t.fieldByName(u"id_good").setValue(t.fieldByName(u"id_good").value());
        SaveVolume();
        // An empty share leaves the stored prepayment untouched.
        if (!m_prepShare.text.isEmpty())
            t.fieldByName(u"prepayment").setValue(intValue(m_prepShare.text));
        // An emptied term is no term: the record never keeps an earlier one.
        t.fieldByName(u"prepayment_term").setValue(m_prepDays.enabled ? intValue(m_prepDays.text) : QVariant());
        t.fieldByName(u"prepayment_moment").setValue(m_prepMoment.selectedId());
        // k is 2 when the prepayment day kind mentions "календарн", else 1. The same k is saved as
        // the deferred day kind.
        const int k = TermsContains(m_prepDayKind.text, QStringLiteral("календарн")) ? 2 : 1;
        // The day kind is stored only when prepayment days were typed.
        t.fieldByName(u"prepayment_day").setValue(m_prepDays.text.isEmpty() ? QVariant() : QVariant(k));
        if (!m_delayShare.text.isEmpty())
            t.fieldByName(u"deferred_1").setValue(intValue(m_delayShare.text));
        t.fieldByName(u"deferred_term_1").setValue(intValue(m_delayDays.text));
        // The deferred moment and day kind are stored only for typed, enabled delay days;
        // otherwise both are cleared.
        if (!m_delayDays.text.isEmpty() && m_delayDays.enabled) {
            t.fieldByName(u"deferred_moment").setValue(m_delayMoment.selectedId());
            t.fieldByName(u"deferred_day").setValue(k);
        } else {
            t.fieldByName(u"deferred_moment").clear();
            t.fieldByName(u"deferred_day").clear();
        }
        // The frame edits a single deferral, so the second one is always cleared.
        ClearSecondDeferral();
        t.post();
    } catch (...) {
        // Any failure cancels the edit, so the table leaves edit state before the error goes on.
        t.cancel();
        throw;
    }
}

// ------------------------------------------------------------ the record

void TUslOplIntrnl::setContent()
{
    const QVariant deliveries = recordValue(u"deliveries");
    // The record's volume is applied only to a visible list that offers it; otherwise the list
    // keeps its choice.
    if (m_volume.visible) {
        const int v = m_volume.indexOfId(deliveries);
        if (v >= 0) {
            m_volume.selected = v;
            m_dm.usl_opl_volms_CDS.moveTo(v);
        }
    }
    const QVariant prepayment = recordValue(u"prepayment");
    // The share must come first. prepShareChanged overwrites the deferred share, clears day texts
    // and enables edits, and the next lines then put back the record's values. A null share shows
    // as "100".
    setPrepShareText(prepayment.isNull() ? QStringLiteral("100") : textOf(prepayment));
    m_prepDays.text = textOf(recordValue(u"prepayment_term"));
    m_delayShare.text = textOf(recordValue(u"deferred_1"));
    m_delayDays.text = textOf(recordValue(u"deferred_term_1"));

    // The record's moments. A record without one (a new lot), or with one
    // the list no longer offers, shows none: the trader chooses it. A list
    // of a single moment offers no choice (it is disabled) and keeps it.
    const auto recordMoment = [](const TermsList &list, const QVariant &id) {
        const int i = list.indexOfId(id);
        // Example: if the record's id is absent, a one-item list selects index 0 and a three-item
        // list selects -1.
        return i < 0 && list.items.size() == 1 ? 0 : i;
    };
    // Prepayment moments are loaded and chosen before the delay query, which reads the chosen one.
    getPrepMoment(iTypeApp);
    setPrepMomentSelection(recordMoment(m_prepMoment, recordValue(u"prepayment_moment")));
    getPrepDelay(iTypeApp);
    setDelayMomentSelection(recordMoment(m_delayMoment, recordValue(u"deferred_moment")));

    m_memo.clear();
    // The memo shows the focused row's usl_opl text, and is empty without a focused row.
    if (m_row && m_row->hasFocusedRow()) {
        const QString shown = textOf(m_row->fieldValue(QStringLiteral("usl_opl")));
        if (!shown.isEmpty())
            m_memo = shown;
    }
    emit changed();
}

void TUslOplIntrnl::clearMemo()
{
    m_memo.clear();
    emit changed();
}

void TUslOplIntrnl::addRecord(int idGood)
{
    ClientDataSet &t = terms();
    // The new record holds only id_good. Clearing m_recordMissing lets editRecord use it.
    t.append();
    t.fieldByName(u"id_good").setValue(idGood);
    t.post();
    m_recordMissing = false;
}

void TUslOplIntrnl::delRecord(int idGood)
{
    ClientDataSet &t = terms();
    const QVariant current = recordValue(u"id_good");
    // Only the record of idGood is deleted. With the record missing, recordValue is null and
    // nothing is deleted.
    if (!current.isNull() && current.toInt() == idGood)
        t.deleteRecord();
}

void TUslOplIntrnl::locateContent(int idGood)
{
    // A failed locate leaves another row's record current, so the flag makes recordValue null and
    // editRecord raise.
    m_recordMissing = !terms().locate(u"id_good", idGood);
}

void TUslOplIntrnl::LoadTermsOfLot(int goodId, int rowId, bool archive)
{
    if (m_loadDelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_loadDelayMs));
    m_dm.GetUslOplFromDB(goodId, archive ? 1 : 0);
    ClientDataSet &answer = m_dm.get_usl_opl_db_CDS;
    answer.first();
    // With an empty answer, a record is still appended, holding id_good and null in every listed
    // field.
    const bool hasRecord = answer.recordCount() > 0;
    ClientDataSet &t = terms();
    t.append();
    // The record is keyed by the editor row's id, not by the lot's goodId used in the query.
    t.fieldByName(u"id_good").setValue(rowId);
    for (const QString &name : PaymentTermsFields()) {
        QVariant v;
        if (hasRecord) {
            if (const auto f = answer.findField(name))
                v = f->value();
        }
        Field target = t.fieldByName(name);
        if (target.dataType() == FieldType::Integer && !v.isNull())
            v = intValue(variantToText(v));
        target.setValue(v);
    }
    t.post();
    m_recordMissing = false;
}

int TUslOplIntrnl::createWStrArray(QStringList &wStrArray)
{
    // With the record missing, the array is built for id -1 rather than from the current record,
    // which belongs to another row. Both methods always return 1.
    wStrArray = m_recordMissing ? PaymentTermsArrayOf(terms(), -1) : CurrentPaymentTermsArray(terms());
    return 1;
}

int TUslOplIntrnl::createWStrArrayFor(int idGood, QStringList &wStrArray)
{
    wStrArray = PaymentTermsArrayOf(terms(), idGood);
    return 1;
}

} // namespace tramelo
