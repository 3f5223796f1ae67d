#pragma once

#include "exchange/Database.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tramelo::exchange {

// One field of a bid template (table template_fields).
struct TemplateField {
    int fieldNumber = 0;
    QString name;
    QString nameHeader;
    int visibility = 1;
    QVariant fieldWidth; // null: default width
    int editorType = 2;
    int readonly = 0;
    int txtEditLength = 0;
    QString editMask;
    int fieldDeps = 1;
    int notCopy = 0;
    int id = 0;
    QString countWhenCollapsing;
    QString getPrecision;
    int dictNumber = 0;
    bool required = false;
};

struct SessionInfo {
    int id = 0;
    QString name;
    QDateTime begin;
    int market = 0;
    int stage = 0;
    QString stageName;
    int type = 0;
    QVariant priceStep;
    bool archived = false;
    double depositPercent = 0;
    QVariant minDepositSum;

    // Bids are taken unless the acceptance has ended (stage 4 or above 6) or
    // the session is in the archive.
    bool acceptsBids() const { return !archived && stage != 4 && stage <= 6; }
};

struct KeyOwner {
    int idTrader = 0;
    int idFirm = 0;
};

// What a view parameter string asks for: the fields joined by ";" (session,
// direction, then trader and view name or view name and an empty field,
// then one filter per visible column, the analogue filter last).
struct ViewQuery {
    bool valid = false;
    int idSession = 0;
    QString direction;
    std::optional<int> idTrader;
    QString viewName;
    QStringList filters;
    std::optional<QString> analogFilter;
    bool archive = false;

    static ViewQuery parse(const QString &params, bool archive);
};

// The bid-loading service's data: templates, sessions, dictionaries and
// filed bids, shared by the interface and the remote-dataset channel. Callers
// hold db().mutex() around work that must not interleave with a write.
class BidData {
public:
    // viewTemplateSet: the set of view templates served ("full", or "shown"
    // for the templates that list only the columns a view shows).
    explicit BidData(Database &db, QString viewTemplateSet = QStringLiteral("full"));

    Database &db() { return m_db; }

    std::optional<KeyOwner> keyOwner(const QString &sessionKey);
    std::optional<SessionInfo> session(int idSession);
    QVariant firmType(int idFirm);
    bool traderOfFirm(int idTrader, int idFirm);

    // Template of a bid type: the market's own, else the one for any market.
    QList<TemplateField> bidTemplate(int bidType, int market);
    // Template of the goods group a lot was filed in.
    QList<TemplateField> lotTemplate(qint64 idGood);

    // Name/code pairs of a dictionary for a row: dictionary 70 lists the goods
    // groups of session startId, 71 the goods of group startId, 93 the
    // analogue mode of bid type startId; any other dictionary its items, those
    // of good startId replacing the general ones, restricted to the market and
    // (for a dependent dictionary) to parentCode. Empty when the dictionary is
    // unknown (*known false) or a dependent list has no parent value.
    QStringList dictionaryPairs(int dict, int startId, int market, const QString &parentCode, bool *known = nullptr);
    // Parent dictionary of a dictionary, 0 when it has none.
    int parentDictionary(int dict);

    // Filed bids. Rows of lot_rows with the computed columns name_group (the
    // goods group) and analog (1: a purchase open to analogues, -N: a sale
    // offered as an analogue of lot N, 0 otherwise; sub-lots share their
    // lot's), plus the session's archived flag and type.
    ResultSet lotRows(const QString &where, const QVariantList &binds);
    // The lot and its sub-lots in position order; empty when unknown.
    ResultSet lotWithPositions(qint64 idLot);
    // Top-level identifier of a row (itself for a lot); 0 when unknown.
    qint64 lotOf(qint64 idGood);

    // Identifiers of the lots a view lists, in filing order.
    QList<qint64> viewLots(const ViewQuery &q);
    // The columns of the view template of a client grid, in position order,
    // from the set served.
    ResultSet viewTemplate(int gridNumber);
    // Names of the view template sets the exchange can serve.
    static const QStringList &viewTemplateSets();

    // Text columns of lot_rows that hold template field values (lower case).
    const QStringList &lotTextColumns() const { return m_textColumns; }
    // Columns a template field is stored in as a structural value rather
    // than as text (id_session, num_lot ...).
    static bool isStructuralField(const QString &name);
    // Value of a template field in a row of lotRows() as text; structural and
    // computed names map to their columns. Empty when the row lacks it.
    static QString fieldText(const ResultSet &rows, int row, const QString &name);

    // Number text as the client writes it: decimal comma, no grouping.
    static QString numberText(double v);
    static std::optional<double> parseNumber(const QString &text);

private:
    void ensureLotColumns();

    Database &m_db;
    QString m_viewTemplateSet;
    QStringList m_textColumns;
};

// An archive marker ("YES", "OFF", "GOODS_ORIGINAL") asks for archived data;
// an empty one for the current sessions.
bool isArchiveMarker(const QString &fromOff);

} // namespace tramelo::exchange
