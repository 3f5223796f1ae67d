#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace tramelo {

class ClientDataSet;

// Plain values standing for the controls of the payment-terms and
// delivery-period frames: the frames' logic works on these, the widgets
// only show them and forward what the user does.

struct TermsListItem {
    QVariant id;
    QString text;
};

// A pick-only look-up list: its items, the chosen one (-1: none), and
// whether it can be used.
struct TermsList {
    QList<TermsListItem> items;
    int selected = -1;
    bool enabled = true;
    bool visible = true;

    QString text() const;
    QVariant selectedId() const; // null when nothing is chosen
    int indexOfId(const QVariant &id) const;    // -1 when absent or null
    int indexOfText(const QString &text) const; // -1 when absent or empty
    // Clears the items and the choice, then takes idField/textField of every
    // record of ds (left where it was).
    void fill(ClientDataSet &ds, QStringView idField, QStringView textField);
};

struct TermsEdit {
    QString text;
    bool enabled = true;
    bool visible = true;
};

// A date edit: the date it holds (null when empty) and the text as typed.
// Typing a text that is not a date leaves the held date as it was.
struct TermsDate {
    QDate date;
    QString typed;
    bool enabled = true;
    bool visible = true;

    void setText(const QString &text);
    void setDate(const QDate &d);
    void clear() { setDate(QDate()); }
    bool isSet() const { return date.isValid(); }
    // Holds a date and the typed text is one.
    bool isSetAndValid() const;
    // "dd.mm.yyyy", empty when no date is held.
    QString text() const;
};

// "dd.mm.yyyy" (one-digit day and month accepted); an invalid date otherwise.
QDate TermsParseDate(const QString &text);
QString TermsDateText(const QDate &d);
// The date part of the session start as the session panel shows it (the text
// before the first blank); invalid (no restriction) when empty or not a date.
QDate TermsSessionDate(const QString &sessionStartText);
bool TermsContains(const QString &text, const QString &part); // letters' case ignored

} // namespace tramelo
