/*
 * Helpers for the payment-terms controls. TermsList is a list of id and text items with a selected
 * index, filled from a data set. TermsDate is a date kept together with the text typed for it. The
 * free functions parse and format dates as dd.MM.yyyy and test for a text part.
 */
#include "editor/TermsControls.h"

#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"

namespace tramelo {

QString TermsList::text() const
{
    // Any index out of range, -1 included, gives empty text.
    return selected >= 0 && selected < items.size() ? items[selected].text : QString();
}

QVariant TermsList::selectedId() const
{
    return selected >= 0 && selected < items.size() ? items[selected].id : QVariant();
}

int TermsList::indexOfId(const QVariant &id) const
{
    if (id.isNull())
        return -1;
    // Ids are compared by their text, so an int 5 and a string "5" match; a null id never matches.
    const QString wanted = variantToText(id);
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i].id.isNull() && variantToText(items[i].id) == wanted)
            return i;
    }
    return -1;
}

int TermsList::indexOfText(const QString &text) const
{
    // Empty text never matches; otherwise the first exact, case-sensitive match is returned.
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].text == text)
            return i;
    }
    return -1;
}

void TermsList::fill(ClientDataSet &ds, QStringView idField, QStringView textField)
{
    items.clear();
    selected = -1;
    if (!ds.active())
        return;
    // The cursor is moved over every record and then put back; a missing field gives a null id or
    // empty text for every item.
    const int recNo = ds.recNo();
    const auto idCol = ds.findField(idField);
    const auto textCol = ds.findField(textField);
    for (int r = 0; r < ds.recordCount(); ++r) {
        ds.moveTo(r);
        items.append({idCol ? idCol->value() : QVariant(), textCol ? textCol->asString() : QString()});
    }
    if (recNo >= 0)
        ds.moveTo(recNo);
}

void TermsDate::setText(const QString &text)
{
    typed = text;
    // Blank text clears the date. Unparsable text keeps the previous date while typed holds the
    // new text.
    if (text.trimmed().isEmpty()) {
        date = QDate();
        return;
    }
    const QDate d = TermsParseDate(text);
    if (d.isValid())
        date = d;
}

void TermsDate::setDate(const QDate &d)
{
    date = d.isValid() ? d : QDate();
    typed = TermsDateText(date);
}

bool TermsDate::isSetAndValid() const
{
    // Validity is judged on the typed text, not on the stored date.
    return isSet() && TermsParseDate(typed).isValid();
}

QString TermsDate::text() const
{
    return TermsDateText(date);
}

QDate TermsParseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d;
}

QString TermsDateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate TermsSessionDate(const QString &sessionStartText)
{
    const QString t = sessionStartText.trimmed();
    // Only the part before the first space is parsed, so a time after the date is dropped.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    return TermsParseDate(blank < 0 ? t : t.left(blank));
}

bool TermsContains(const QString &text, const QString &part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

} // namespace tramelo
