/*
 * Shared pieces for the bid-editor tests. Printers let gtest show QString, QVariant and
 * QStringList values in failures. TestHost answers the editor from plain public fields that a test
 * changes before the call it checks. TestTerms records each payment-terms call as a line of text
 * in calls, so tests compare the whole sequence at once. makeTemplate builds a BidTemplate from
 * short F descriptions, FormatGuard sets and restores the process-wide number separators, and two
 * helpers give a closed-port URL and strings with no-break spaces.
 */
#pragma once

// Helpers of the bid-editor tests: a session context of the main window's
// kind, a payment-terms link that records what the editor asks of it, and
// templates written by hand.

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "platform/FormatSettings.h"
#include "support/Loopback.h"

#include <QDebug>
#include <QStringList>

#include <ostream>

// Readable values in the failures of these tests.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// QDebug writes the type along with the value, so a mismatch between an int and a string holding
// the same digits is visible.
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    QString text;
    QDebug(&text) << v;
    *os << text.toStdString();
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace tramelo::test {

// Every override returns the field of the same role, so a test sets, say, groupCode = -1 and the
// next call sees it. The session start text is always empty.
struct TestHost : TEditorHost {
    int trader = 77;
    int firm = 12;
    QString fio = QStringLiteral("Ковалев Андрей Николаевич");
    QString firmName = QStringLiteral("ОАО \"Полесьенефтепродукт\"");
    QString brokerReg = QStringLiteral("0000012001");
    bool forClient = false;
    QString clientReg;
    QString client;
    QVariant branch;
    QString session = QStringLiteral("512");
    int market = 1;
    QVariant stepPercent;
    QString group = QStringLiteral("Нефтепродукты");
    int groupCode = 11;
    // Stays -1 until setBidCount is called, so a test can tell "never reported" from zero.
    int bidCount = -1;

    int idTrader() const override { return trader; }
    int idFirm() const override { return firm; }
    QString traderFio() const override { return fio; }
    QString firmShortName() const override { return firmName; }
    QString brokerRegNumber() const override { return brokerReg; }
    bool actingForClient() const override { return forClient; }
    QString clientRegNumber() const override { return clientReg; }
    QString clientName() const override { return client; }
    QVariant firmBranch() const override { return branch; }
    QString sessionNumberText() const override { return session; }
    QString sessionStartText() const override { return {}; }
    int marketType() const override { return market; }
    QVariant priceStepPercent() const override { return stepPercent; }
    QString goodsGroupText() const override { return group; }
    int goodsGroupCode() const override { return groupCode; }
    void setBidCount(int n) override { bidCount = n; }
};

// Each call becomes one line, with archive written as 1 or 0. The array calls hand back 13 empty
// strings and report 1; only the per-id one is recorded.
struct TestTerms : PaymentTermsLink {
    QStringList calls;
    void addRecord(int id) override { calls.append(QStringLiteral("add %1").arg(id)); }
    void delRecord(int id) override { calls.append(QStringLiteral("del %1").arg(id)); }
    void locateContent(int id) override { calls.append(QStringLiteral("locate %1").arg(id)); }
    void LoadTermsOfLot(int good, int row, bool archive) override
    {
        calls.append(QStringLiteral("load %1 %2 %3").arg(good).arg(row).arg(archive ? 1 : 0));
    }
    int createWStrArray(QStringList &a) override
    {
        a = QStringList(13);
        return 1;
    }
    int createWStrArrayFor(int id, QStringList &a) override
    {
        calls.append(QStringLiteral("terms of %1").arg(id));
        a = QStringList(13);
        return 1;
    }
};

// One template field; identifiers are 100 + field number.
struct F {
    // Defaults let a test name only what differs; F{"NAME_GOOD"} is a visible, editable text
    // field.
    const char *name;
    EditorKind kind = EditorKind::Text;
    int deps = 1;
    int notCopy = 0;
    const char *count = "";
    const char *precision = "";
    int dict = 0;
    bool visible = true;
    int readonly = 0;
};

inline BidTemplate makeTemplate(const QList<F> &fields)
{
    QList<EditorColumn> cols;
    for (int i = 0; i < fields.size(); ++i) {
        const F &f = fields[i];
        EditorColumn c;
        // Field numbers count from 1, so the third F gets field number 3 and identifier 103; the
        // caption repeats the name.
        c.fieldNumber = i + 1;
        c.name = QString::fromUtf8(f.name);
        c.caption = c.name;
        c.visible = f.visible;
        c.editorType = int(f.kind);
        c.readonly = f.readonly;
        // Count and precision are passed as text, empty unless given, and the last argument is
        // always empty.
        c.rec = TMyRecord(f.dict, f.deps, f.notCopy, 101 + i, QString::fromUtf8(f.count),
                          QString::fromUtf8(f.precision), QString());
        cols.append(c);
    }
    return BidTemplate(cols);
}

// Process-wide formats as start-up sets them, restored afterwards.
struct FormatGuard {
    FormatGuard()
    {
        saved = FormatSettings::global();
        FormatSettings::global().decimalSeparator = QLatin1Char(',');
        FormatSettings::global().thousandSeparator = QChar(0x00A0);
    }
    ~FormatGuard() { FormatSettings::global() = saved; }
    FormatSettings saved;
};

// The address of a loopback port nothing listens on.
inline QString closedPortUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(tramelo::test::freePort());
}

// Blanks in expectations stand for no-break spaces.
inline QString nb(const char *text)
{
    // nb("1 152") gives "1" U+00A0 "152", matching the thousands separator FormatGuard installs.
    // Every ASCII space is replaced.
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

} // namespace tramelo::test
