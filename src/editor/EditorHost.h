#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tramelo {

// The session type of the trading session chosen last in the main window
// (its id_session_type; null before any). 4 marks sessions with trade in
// analogues, 12 sessions without a price step.
QVariant &CurrentSessionType();

// What the bid editor and its frames read from the main window: the session
// context, which is always current (never copied into the editor), and the
// few services the window offers them. The main window implements it; the
// diagnostics tool and tests supply their own.
class TEditorHost {
public:
    virtual ~TEditorHost() = default;

    virtual int idTrader() const = 0;
    virtual int idFirm() const = 0;
    // The logged-in participant's record: fio and name_sh.
    virtual QString traderFio() const = 0;
    virtual QString firmShortName() const = 0;
    // The firm's registration number (reg_number_broker).
    virtual QString brokerRegNumber() const = 0;
    // Acting for a broker's client: the client columns are shown and a
    // client registration number is set.
    virtual bool actingForClient() const = 0;
    virtual QString clientRegNumber() const = 0;
    // The client's name as the participant grid shows it.
    virtual QString clientName() const = 0;
    // The chosen firm branch; null when none.
    virtual QVariant firmBranch() const = 0;

    // The session number as the session panel shows it; empty when none.
    virtual QString sessionNumberText() const = 0;
    // The session start as the session panel shows it ("dd.mm.yyyy hh:mm:ss";
    // empty when none).
    virtual QString sessionStartText() const = 0;
    virtual int marketType() const = 0;
    // The session's price step in percent; null when it has none.
    virtual QVariant priceStepPercent() const = 0;

    // The goods group chosen on the editing page: its name and its code
    // (the main window's look-up, -1 when the name is not in its list).
    virtual QString goodsGroupText() const = 0;
    virtual int goodsGroupCode() const = 0;

    // The bid counter of the editing page.
    virtual void setBidCount(int topLevelRows) = 0;
};

// What the bid editor asks of its payment-terms frame, which keeps one
// record per top-level row (keyed by the row's id_good) in the data
// module's payment-terms table.
class PaymentTermsLink {
public:
    virtual ~PaymentTermsLink() = default;
    // A new top-level row: a record with only id_good set.
    virtual void addRecord(int idGood) = 0;
    // A top-level row deleted: its record goes when it is the current one.
    virtual void delRecord(int idGood) = 0;
    // A top-level row focused: its record becomes the current one.
    virtual void locateContent(int idGood) = 0;
    // A filed lot loaded: the terms of good goodId (from the archive when
    // archive is set) become a new record for the row rowId.
    virtual void LoadTermsOfLot(int goodId, int rowId, bool archive) = 0;
    // The 13 payment-term values of the current record, as sent; returns 1.
    virtual int createWStrArray(QStringList &wStrArray) = 0;
    // The 13 values of the record of lot idGood, wherever the current record
    // stands (it follows the focus, so it may be another lot's); 13 empty
    // values when the lot has no record. Returns 1. What a send must use.
    virtual int createWStrArrayFor(int idGood, QStringList &wStrArray) = 0;
};

// The focused row of the editor the main window shows, field by field (the
// column looked up by name, letters' case ignored). The delivery-period and
// payment-terms frames read and write the row through it.
class FocusedRowAccess {
public:
    virtual ~FocusedRowAccess() = default;
    virtual bool hasFocusedRow() const = 0;
    // Null when there is no focused row or no such column.
    virtual QVariant fieldValue(const QString &name) const = 0;
    // Ignored when there is no focused row or no such column.
    virtual void setFieldValue(const QString &name, const QVariant &value) = 0;
};

} // namespace tramelo
