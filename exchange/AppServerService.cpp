/*
 * Serves the remote data-provider calls (SAS_GetRecords, SAS_Execute, SAS_GetParams,
 * SAS_GetProviderNames) over SOAP, answering them from the shared BidData store. Each call names a
 * provider from the table that addProviders fills. The handler decodes the client's Params, and
 * run holds the database mutex while the provider function reads its inputs through Call and fills
 * a DataPacket. Providers declare the packet's fields with PacketBuilder before adding rows whose
 * values follow the same order, and they report outcomes through output parameters set with
 * Call::setOut. getRecords sends the packet as XML together with the updated Params; execute sends
 * back only the Params.
 */
#include "exchange/AppServerService.h"

#include "exchange/LoaderService.h"
#include "platform/Errors.h"
#include "remote/DelLotCheck.h"

#include <QRegularExpression>

#include <cmath>

namespace tramelo::exchange {

// Requests with this SOAPAction are taken by this service; the constructor registers it with
// addAcceptedAction.
const QString AppServerService::kSoapAction = QStringLiteral("http://www.borland.com/namespaces/Types-IAppServerSOAP");

namespace {

using F = FieldType;
constexpr ParamType In = ParamType::Input;
constexpr ParamType Out = ParamType::Output;
// Width of long text fields such as field_data and every column of a view page.
constexpr int kLongText = 1000;

// Compared case-insensitively with the fromOff text to switch from an analogue to the lot it was
// offered against.
const QString kGoodsOriginal = QStringLiteral("GOODS_ORIGINAL");
const QString kLotNotFound = QStringLiteral("Заявка не найдена");

// Faults caused by the request, such as a missing parameter or an unknown provider, carry the
// client code. Unsupported operations and retired providers throw a ServiceFault without it.
ServiceFault clientFault(const QString &text)
{
    return ServiceFault(text, {}, QStringLiteral("SOAP-ENV:Client"));
}

// Null stays null; anything else is read as trimmed text and parsed as a 64-bit integer, so " 42 "
// gives 42 while "12.5" or an empty string gives null, not 0.
QVariant intOrNull(const QVariant &v)
{
    if (v.isNull())
        return {};
    bool ok = false;
    const qint64 i = v.toString().trimmed().toLongLong(&ok);
    return ok ? QVariant(i) : QVariant();
}

// Doubles and 64-bit integers pass straight through as a double. Any other type, text included,
// goes through BidData::parseNumber, and a failed parse gives null.
QVariant numberOrNull(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    const auto n = BidData::parseNumber(v.toString());
    return n ? QVariant(*n) : QVariant();
}

QVariant textOrNull(const QVariant &v)
{
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

// Rounds by scaling: roundTo(1234.5678, 2) is round(123456.78) / 100, that is 1234.57; precision 0
// rounds to a whole number.
double roundTo(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// Fields are declared first by chained field calls; string fields default to width 255 when none
// is given, other types get 0. row appends values unchecked, so each row must list them in field
// order.
class PacketBuilder {
public:
    PacketBuilder &field(const QString &name, FieldType type, int width = 0)
    {
        packet.fields.append(DataField{name, type, type == F::String ? (width > 0 ? width : 255) : 0});
        return *this;
    }
    void row(QVector<QVariant> values) { packet.rows.append(std::move(values)); }

    DataPacket packet;
};

// The names of the template fields the client fills itself before sending;
// a loaded lot does not carry them.
bool clientFilled(const QString &name)
{
    // Matched case-insensitively. dbEditLotOp keeps pairs containing these names only when no
    // other pairs are left.
    static const QStringList names = {QStringLiteral("id_good"), QStringLiteral("SORT"), QStringLiteral("name_trader"),
                                      QStringLiteral("id_trader"), QStringLiteral("name_saler"), QStringLiteral("id_saler")};
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

// One provider call: the parameters as the client sent them.
class AppServerService::Call {
public:
    // Holds references only, so it is valid just for the one run call that creates it.
    Call(BidData &d, const Provider &p, Params &params) : data(d), db(d.db()), m_provider(p), m_params(params) {}

    // Both throw a client fault when the client sent no parameter of that name.
    int integer(const QString &name) { return input(name).asInteger(); }
    QString text(const QString &name) { return input(name).asString(); }
    // Sets an output parameter the client declared; others are not added.
    void setOut(const QString &name, const QVariant &value)
    {
        // A name the client did not send is ignored, so providers may set outputs unconditionally.
        if (Param *p = m_params.findParam(name))
            p->setValue(value);
    }

    BidData &data;
    Database &db;

private:
    // The fault text names both the parameter and the provider.
    const Param &input(const QString &name)
    {
        const Param *p = m_params.findParam(name);
        if (!p)
            throw clientFault(QStringLiteral("Не задан параметр \"%1\" провайдера \"%2\"").arg(name, m_provider.name));
        return *p;
    }

    const Provider &m_provider;
    Params &m_params;
};

// Listens on LoaderService's paths, which is why accepts has to tell this service's requests
// apart.
AppServerService::AppServerService(std::shared_ptr<BidData> data)
    : RpcService(QStringLiteral("IAppServerSOAP"), QLatin1String(soapns::Types), LoaderService::servicePaths())
    , m_data(std::move(data))
{
    addAcceptedAction(kSoapAction);
    on(QStringLiteral("SAS_GetRecords"), [this](const SoapMessage &m, const ServiceRequest &) { return getRecords(m); });
    on(QStringLiteral("SAS_Execute"), [this](const SoapMessage &m, const ServiceRequest &) { return execute(m); });
    on(QStringLiteral("SAS_GetParams"), [this](const SoapMessage &m, const ServiceRequest &) { return getParams(m); });
    on(QStringLiteral("SAS_GetProviderNames"), [this](const SoapMessage &, const ServiceRequest &) {
        return std::vector<SoapParam>{{QStringLiteral("return"), SoapValue::fromStringList(providerNames())}};
    });
    // These three operations are registered only to fail with a fault naming the operation; name
    // is captured by value, so each handler reports its own.
    for (const char *op : {"SAS_ApplyUpdates", "SAS_DataRequest", "SAS_RowRequest"}) {
        const QString name = QString::fromLatin1(op);
        on(name, [name](const SoapMessage &, const ServiceRequest &) -> std::vector<SoapParam> {
            throw ServiceFault(QStringLiteral("Операция %1 не поддерживается сервером").arg(name));
        });
    }
    // The provider table must be filled before any request arrives, since provider looks names up
    // in it.
    addProviders();
}

// A request with a SOAPAction is judged by the base class against the accepted actions.
bool AppServerService::accepts(const ServiceRequest &request) const
{
    if (!request.soapAction.isEmpty())
        return RpcService::accepts(request);
    // Without SOAPAction the operation element decides.
    static const QRegularExpression sas(QStringLiteral("Body[^>]*>\\s*<([\\w.-]+:)?SAS_"));
    // Searches the first 4096 bytes for an element right after the Body tag whose local name
    // starts with SAS_, with or without a prefix: "<SOAP-ENV:Body><NS1:SAS_GetRecords" matches.
    return sas.match(QString::fromUtf8(request.body.left(4096))).hasMatch();
}

QStringList AppServerService::providerNames() const
{
    QStringList names;
    for (const Provider &p : m_providers)
        names.append(p.name);
    return names;
}

// Names match case-insensitively. An unknown name on the retired list gets a fault saying it is no
// longer supported; any other unknown name gets a client fault.
const AppServerService::Provider &AppServerService::provider(const QString &name) const
{
    for (const Provider &p : m_providers) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    static const QStringList retired = {
        QStringLiteral("type_zajav_OP"), QStringLiteral("name_good_OP"), QStringLiteral("oqSubGoods_OP"),
        QStringLiteral("TempleteDataOP"), QStringLiteral("odpView"), QStringLiteral("odpGetVgData"),
        QStringLiteral("frm_goods_OP")};
    if (retired.contains(name, Qt::CaseInsensitive))
        throw ServiceFault(QStringLiteral("Провайдер \"%1\" больше не поддерживается сервером").arg(name));
    throw clientFault(QStringLiteral("Провайдер \"%1\" не найден").arg(name));
}

DataPacket AppServerService::run(const Provider &p, Params &params)
{
    // The database mutex is held for the whole provider call, so another call run through here
    // cannot interleave its queries with this provider's.
    std::lock_guard lock(m_data->db().mutex());
    Call call(*m_data, p, params);
    return p.run(call);
}

namespace {

// A request without Params gets an empty set, so any input the provider reads fails with a client
// fault.
Params requestParams(const SoapMessage &m)
{
    const SoapValue *v = m.part(u"Params");
    return v ? RemoteConnection::decodeParams(*v) : Params();
}

// OwnerData goes back as the client sent it, or as null when absent.
SoapValue ownerData(const SoapMessage &m)
{
    const SoapValue *v = m.part(u"OwnerData");
    return v ? *v : SoapValue::null();
}

// An absent name becomes an empty string, which provider reports as not found.
QString providerName(const SoapMessage &m)
{
    const SoapValue *v = m.part(u"ProviderName");
    return v ? v->toString() : QString();
}

} // namespace

// The rows travel as an XML data packet whatever the Options ask for; Count
// limits them (-1: all), RecsOut tells how many were sent.
std::vector<SoapParam> AppServerService::getRecords(const SoapMessage &m)
{
    const Provider &p = provider(providerName(m));
    Params params = requestParams(m);
    const SoapValue *countPart = m.part(u"Count");
    // An absent or null Count means -1, and any negative count sends all rows; Count 0 sends none.
    // With 180 rows and Count 50, the first 50 go and RecsOut says 50.
    const int count = countPart && !countPart->isNull() ? countPart->toInt() : -1;
    // The provider always builds every row; truncation comes afterwards.
    DataPacket packet = run(p, params);
    if (count >= 0 && packet.rows.size() > count)
        packet.rows = packet.rows.mid(0, count);
    // Params are encoded after the run, so the outputs the provider set travel back.
    return {{QStringLiteral("return"), SoapValue::fromBytes(packet.toXml())},
            {QStringLiteral("RecsOut"), SoapValue::fromInt(int(packet.rows.size()))},
            {QStringLiteral("Params"), RemoteConnection::encodeParams(params)},
            {QStringLiteral("OwnerData"), ownerData(m)}};
}

// The packet is discarded; only the output parameters reach the client.
std::vector<SoapParam> AppServerService::execute(const SoapMessage &m)
{
    const Provider &p = provider(providerName(m));
    Params params = requestParams(m);
    run(p, params);
    return {{QStringLiteral("Params"), RemoteConnection::encodeParams(params)},
            {QStringLiteral("OwnerData"), ownerData(m)}};
}

// Lists the provider's declared parameters with type and direction but no values.
std::vector<SoapParam> AppServerService::getParams(const SoapMessage &m)
{
    const Provider &p = provider(providerName(m));
    Params declared;
    for (const ParamDecl &d : p.params)
        declared.createParam(d.type, d.name, d.direction);
    return {{QStringLiteral("return"), RemoteConnection::encodeParams(declared)},
            {QStringLiteral("OwnerData"), ownerData(m)}};
}

// ------------------------------------------------------------------ providers

namespace {

using Call = AppServerService::Call;

// The server's local date, sent as cur_date.
QVariant currentDate()
{
    return QDate::currentDate();
}

DataPacket sessionsOp(Call &c)
{
    // "...YES" lists the archive; anything else the current sessions.
    const bool archive = c.text(QStringLiteral("vFromOff")).trimmed().endsWith(QLatin1String("YES"), Qt::CaseInsensitive);
    // Only the fixed word DESC or ASC is spliced into the text; the archive flag is bound. The
    // archive lists newest sessions first, current sessions oldest first.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT s.id_session, s.name_session, s.time_begin, s.id_type_market, s.id_session_stage, st.name_session_stage, "
        "s.price_step, s.id_session_type FROM sessions s "
        "LEFT JOIN session_stages st ON st.id_session_stage = s.id_session_stage "
        "WHERE s.archived = ? ORDER BY s.time_begin %1, s.id_session").arg(archive ? "DESC" : "ASC"),
        {archive ? 1 : 0});
    PacketBuilder b;
    b.field(QStringLiteral("ID_SESSION"), F::Integer)
        .field(QStringLiteral("NAME_SESSION"), F::String, 200)
        .field(QStringLiteral("TIME_BEGIN"), F::DateTime)
        .field(QStringLiteral("id_type_market"), F::Integer)
        .field(QStringLiteral("id_session_stage"), F::Integer)
        .field(QStringLiteral("name_session_stage"), F::String, 100)
        .field(QStringLiteral("cur_date"), F::Date)
        .field(QStringLiteral("price_step"), F::Float)
        .field(QStringLiteral("id_session_type"), F::Integer);
    for (int r = 0; r < rs.rows.size(); ++r) {
        // time_begin is stored as text in this format; text in another form gives an invalid
        // date-time. Every row carries the same cur_date.
        b.row({rs.value(r, u"id_session"), rs.value(r, u"name_session"),
               QDateTime::fromString(rs.value(r, u"time_begin").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               rs.value(r, u"id_type_market"), rs.value(r, u"id_session_stage"), rs.value(r, u"name_session_stage"),
               currentDate(), numberOrNull(rs.value(r, u"price_step")), rs.value(r, u"id_session_type")});
    }
    return b.packet;
}

DataPacket firmNameOp(Call &c)
{
    // Trader and firm must both match, so the packet holds at most one row per such pair; query
    // columns are copied in field order.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT t.fio, t.trader_reg_num, f.name_sh, f.reg_number, f.id_firm_type, f.id_firm, t.id_trader "
        "FROM traders t JOIN firms f ON f.id_firm = t.id_firm WHERE t.id_trader = ? AND f.id_firm = ?"),
        {c.integer(QStringLiteral("id_trader")), c.integer(QStringLiteral("id_firm"))});
    PacketBuilder b;
    b.field(QStringLiteral("fio"), F::String, 100)
        .field(QStringLiteral("trader_reg_num"), F::String, 20)
        .field(QStringLiteral("name_sh"), F::String, 200)
        .field(QStringLiteral("reg_number"), F::String, 20)
        .field(QStringLiteral("id_firm_type"), F::Integer)
        .field(QStringLiteral("id_firm"), F::Integer)
        .field(QStringLiteral("id_trader"), F::Integer);
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

// The firm identifier arrives in the parameter named id_session.
DataPacket clientPowerOp(Call &c)
{
    const int trader = c.integer(QStringLiteral("id_trader"));
    const int firm = c.integer(QStringLiteral("id_session"));
    PacketBuilder b;
    b.field(QStringLiteral("CLIENT_NAME_SHORT"), F::String, 200)
        .field(QStringLiteral("CLIENT_REGNUM"), F::String, 20)
        .field(QStringLiteral("ID_CLIENT"), F::Integer);
    // A trader who does not belong to the firm gets the fields but no rows.
    if (!c.data.traderOfFirm(trader, firm))
        return b.packet;
    // The firm's broker clients, ordered by short name.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT f.name_sh, f.reg_number, f.id_firm FROM broker_clients bc JOIN firms f ON f.id_firm = bc.id_firm_client "
        "WHERE bc.id_firm_broker = ? ORDER BY f.name_sh"), {firm});
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

DataPacket agreementsOp(Call &c)
{
    // The registration number is trimmed before it is matched.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT a.id_docum_inventory, a.docum_number, a.docum_date FROM client_agreements a "
        "JOIN firms f ON f.id_firm = a.id_firm_client WHERE f.reg_number = ? AND a.id_firm_broker = ? "
        "ORDER BY a.id_docum_inventory"),
        {c.text(QStringLiteral("reg_number")).trimmed(), c.integer(QStringLiteral("id_firm"))});
    PacketBuilder b;
    b.field(QStringLiteral("id_docum_inventory"), F::Integer)
        .field(QStringLiteral("name_docum_inventory"), F::String, 100)
        .field(QStringLiteral("docum_number"), F::String, 30)
        .field(QStringLiteral("docum_date"), F::Date);
    for (int r = 0; r < rs.rows.size(); ++r) {
        const int kind = rs.value(r, u"id_docum_inventory").toInt();
        // Kind 20 gets the first name and every other kind the second; docum_date is stored as ISO
        // text.
        b.row({kind, kind == 20 ? QStringLiteral("Договор комиссии") : QStringLiteral("Договор поручения"),
               rs.value(r, u"docum_number"), QDate::fromString(rs.value(r, u"docum_date").toString(), Qt::ISODate)});
    }
    return b.packet;
}

// Branches of the firm itself or, for a broker, of one of its clients.
DataPacket firmBranchOp(Call &c)
{
    const int trader = c.integer(QStringLiteral("id_trader"));
    const int firm = c.integer(QStringLiteral("id_firm"));
    const int target = c.integer(QStringLiteral("id_firm_client"));
    PacketBuilder b;
    b.field(QStringLiteral("id_firm_branch"), F::Integer)
        .field(QStringLiteral("NAME_SHORT"), F::String, 200)
        .field(QStringLiteral("REG_NUMBER"), F::String, 20);
    // The client link is queried only when the target is not the firm itself; the && skips it
    // otherwise.
    const bool own = target == firm;
    const bool client = !own && !c.db.scalar(QStringLiteral(
        "SELECT 1 FROM broker_clients WHERE id_firm_broker = ? AND id_firm_client = ?"), {firm, target}).isNull();
    // Rows come only for a trader of the firm who asks about the firm itself or one of its
    // clients; otherwise only the fields.
    if (!c.data.traderOfFirm(trader, firm) || (!own && !client))
        return b.packet;
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT id_firm_branch, name_short, reg_number FROM firm_branches WHERE id_firm = ? ORDER BY id_firm_branch"),
        {target});
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

DataPacket confirmStageOp(Call &c)
{
    PacketBuilder b;
    b.field(QStringLiteral("id_session"), F::Integer)
        .field(QStringLiteral("id_session_stage"), F::Integer)
        .field(QStringLiteral("name_session_stage"), F::String, 100)
        .field(QStringLiteral("cur_date"), F::Date);
    // At most one row; an unknown session leaves the fields alone.
    if (const auto s = c.data.session(c.integer(QStringLiteral("id_session"))))
        b.row({s->id, s->stage, s->stageName, currentDate()});
    return b.packet;
}

DataPacket uniTemplateOp(Call &c)
{
    const QList<TemplateField> fields =
        c.data.bidTemplate(c.integer(QStringLiteral("id_bid_type")), c.integer(QStringLiteral("id_type_market")));
    PacketBuilder b;
    b.field(QStringLiteral("field_number"), F::Integer)
        .field(QStringLiteral("name"), F::String, 60)
        .field(QStringLiteral("name_header"), F::String, 200)
        .field(QStringLiteral("visibility"), F::Integer)
        .field(QStringLiteral("FIELD_WIDTH"), F::Integer)
        .field(QStringLiteral("editor_type"), F::Integer)
        .field(QStringLiteral("readonly"), F::Integer)
        .field(QStringLiteral("txt_edit_length"), F::Integer)
        .field(QStringLiteral("edit_mask"), F::String, 100)
        .field(QStringLiteral("field_deps"), F::Integer)
        .field(QStringLiteral("not_copy"), F::Integer)
        .field(QStringLiteral("id"), F::Integer)
        .field(QStringLiteral("count_when_collapsing"), F::String, 10)
        .field(QStringLiteral("get_precision"), F::String, 10)
        .field(QStringLiteral("id_dict_number"), F::Integer);
    for (const TemplateField &f : fields) {
        // One row per template field in the order bidTemplate gives, with fifteen values in field
        // order.
        b.row({f.fieldNumber, f.name, f.nameHeader, f.visibility, f.fieldWidth, f.editorType, f.readonly,
               f.txtEditLength, f.editMask, f.fieldDeps, f.notCopy, f.id, f.countWhenCollapsing, f.getPrecision,
               f.dictNumber});
    }
    return b.packet;
}

// Dictionary 93 answers the analogue mode of the bid type in vsMainParam
// (one row, "name"); other dictionaries their items, for the good in
// vsMainParam and the parent code in vsAddParam.
DataPacket nsiSimpleOp(Call &c)
{
    bool ok = false;
    // A dictionary number that does not parse gives an empty packet; the other texts parse to 0 on
    // failure.
    const int dict = c.text(QStringLiteral("vsIdNsiDict")).trimmed().toInt(&ok);
    const int main = c.text(QStringLiteral("vsMainParam")).trimmed().toInt();
    const QString add = c.text(QStringLiteral("vsAddParam")).trimmed();
    const int market = c.text(QStringLiteral("vsIdTypeMarket")).trimmed().toInt();
    PacketBuilder b;
    b.field(QStringLiteral("id"), F::String, 20).field(QStringLiteral("name"), F::String, 200);
    if (!ok)
        return b.packet;
    const QStringList pairs = c.data.dictionaryPairs(dict, main, market, add);
    // pairs alternate name and id, and each row puts the id first: ["A", "7"] becomes id 7, name
    // A. The i + 1 bound skips a trailing unpaired entry.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        b.row({pairs[i + 1], pairs[i]});
    return b.packet;
}

// Records of a filed lot for the editor: per position, one record for each
// pair of neighbouring fields (field_data the first, code_nsi the second),
// (F - 6) / 2 of them, leaving out the pairs the client fills itself. Only
// the owner's lot ("1") keeps its number; others load as a template.
DataPacket dbEditLotOp(Call &c)
{
    // A non-numeric VSIDGOOD parses to 0, which ends in the not-found answer.
    const qint64 requested = c.text(QStringLiteral("VSIDGOOD")).trimmed().toLongLong();
    const bool mine = c.text(QStringLiteral("VSISMYLOT")).trimmed() == QLatin1String("1");
    const QString fromOff = c.text(QStringLiteral("VSFROMOFF")).trimmed();
    PacketBuilder b;
    b.field(QStringLiteral("field_number"), F::Integer)
        .field(QStringLiteral("field_data"), F::String, kLongText)
        .field(QStringLiteral("code_nsi"), F::String, kLongText);
    // Cleared first, so a successful load answers with empty text; each failure below overwrites
    // it.
    c.setOut(QStringLiteral("vsRetStr"), QString());

    qint64 lot = requested > 0 ? c.data.lotOf(requested) : 0;
    // With GOODS_ORIGINAL, a non-null analog_of replaces the lot with the one it names.
    if (lot && fromOff.compare(kGoodsOriginal, Qt::CaseInsensitive) == 0) {
        const QVariant original = c.db.scalar(QStringLiteral("SELECT analog_of FROM lot_rows WHERE id_good = ?"), {lot});
        if (!original.isNull())
            lot = original.toLongLong();
    }
    const ResultSet rows = lot ? c.data.lotWithPositions(lot) : ResultSet();
    // The session must be archived exactly when fromOff is an archive marker; a current lot asked
    // for as archived is not found, and the reverse also fails.
    if (rows.isEmpty() || (rows.value(0, u"session_archived").toInt() != 0) != isArchiveMarker(fromOff)) {
        c.setOut(QStringLiteral("vsRetStr"), kLotNotFound);
        return b.packet;
    }
    const QList<TemplateField> fields =
        c.data.bidTemplate(rows.value(0, u"id_stat_group").toInt(), rows.value(0, u"id_type_market").toInt());
    // Six template fields are left out of the pairing: 30 fields give (30 - 6) / 2 = 12 records
    // per position, while 7 fields give 0 and the error below.
    const int perPosition = (int(fields.size()) - 6) / 2;
    if (perPosition <= 0) {
        c.setOut(QStringLiteral("vsRetStr"), QStringLiteral("Шаблон заявки не позволяет загрузить лот"));
        return b.packet;
    }
    QList<int> starts, spare;
    // Pairs start at even indexes. A pair with a client-filled field goes to spare, behind all
    // others, so the cut to perPosition drops those first; sorting restores template order. With
    // 15 pairs, 3 of them client-filled, the 12 kept are the other pairs.
    for (int i = 0; i + 1 < fields.size(); i += 2)
        (clientFilled(fields[i].name) || clientFilled(fields[i + 1].name) ? spare : starts).append(i);
    starts += spare;
    starts = starts.mid(0, perPosition);
    std::sort(starts.begin(), starts.end());
    // Empty text becomes null. The names are compared in lower case, so the template's spelling of
    // num_lot does not matter.
    const auto value = [&](int row, const TemplateField &f) -> QVariant {
        const QString name = f.name.toLower();
        if (!mine && (name == QLatin1String("num_lot") || name == QLatin1String("id_firm_branch")))
            return {};
        const QString text = BidData::fieldText(rows, row, f.name);
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    // One record per position and kept pair: three positions with 12 pairs give 36 records, each
    // under the number of its pair's first field.
    for (int r = 0; r < rows.rows.size(); ++r) {
        for (const int i : starts)
            b.row({fields[i].fieldNumber, value(r, fields[i]), value(r, fields[i + 1])});
    }
    return b.packet;
}

// Prepayment moments (viIdPrep 0) or deferred moments (otherwise) of a share
// category, for a volume ("-1": any) and a bid type; after a prepayment
// moment with links only the linked deferred moments.
DataPacket uslOplMomentOp(Call &c)
{
    const int bidType = c.integer(QStringLiteral("viIdBidType"));
    const QString category = c.text(QStringLiteral("vsPercent")).trimmed();
    bool volumeOk = false;
    const int volume = c.text(QStringLiteral("vsVolume")).trimmed().toInt(&volumeOk);
    const int prep = c.integer(QStringLiteral("viIdPrep"));
    QString sql = QStringLiteral(
        "SELECT id_moment, moment, MIN(sort_order) AS so FROM payment_moments WHERE kind = ? "
        "AND (percent_category IS NULL OR percent_category = ?) AND (id_bid_type IS NULL OR id_bid_type = ?)");
    // viIdPrep 0 asks for kind P; any other value, negatives included, for kind D. A NULL
    // category, bid type or volume in a row matches any request.
    QVariantList binds{prep == 0 ? QStringLiteral("P") : QStringLiteral("D"), category, bidType};
    // A volume of -1, or one that does not parse, adds no volume condition.
    if (volumeOk && volume != -1) {
        sql += QStringLiteral(" AND (id_volume IS NULL OR id_volume = ?)");
        binds.append(volume);
    }
    // The link filter applies only to a positive moment that has at least one link; without links,
    // every moment matching the rest is listed.
    if (prep > 0 && !c.db.scalar(QStringLiteral("SELECT 1 FROM payment_moment_links WHERE id_prep_moment = ?"), {prep}).isNull()) {
        sql += QStringLiteral(" AND id_moment IN (SELECT id_defer_moment FROM payment_moment_links WHERE id_prep_moment = ?)");
        binds.append(prep);
    }
    // Grouping merges rows for one moment, ordered by their smallest sort_order; the so column
    // stays out of the packet.
    sql += QStringLiteral(" GROUP BY id_moment, moment ORDER BY so, id_moment");
    const ResultSet rs = c.db.query(sql, binds);
    PacketBuilder b;
    b.field(QStringLiteral("id_moment"), F::Integer).field(QStringLiteral("moment"), F::String, 200);
    for (const auto &row : rs.rows)
        b.row({row[0], row[1]});
    return b.packet;
}

DataPacket uslOplVolumesOp(Call &c)
{
    const ResultSet rs = c.db.query(QStringLiteral("SELECT id_volume, volume_desc FROM payment_volumes ORDER BY id_volume"));
    PacketBuilder b;
    b.field(QStringLiteral("id_volume"), F::Integer).field(QStringLiteral("volume_desc"), F::String, 200);
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

// The 13 payment-term values of a filed lot; vFromOFF 1 reads the archive.
DataPacket uslOplFromDbOp(Call &c)
{
    // Only vFromOFF 1 reads the archive; the session's archive flag must agree or no row comes
    // back.
    const qint64 lot = c.data.lotOf(c.integer(QStringLiteral("viIdGood")));
    const bool archive = c.integer(QStringLiteral("vFromOFF")) == 1;
    // Eleven integer terms plus two date texts: 13 values after id_good.
    static const char *intFields[] = {"deliveries", "prepayment", "prepayment_term", "prepayment_moment", "prepayment_day",
                                      "deferred_1", "deferred_term_1", "deferred_2", "deferred_term_2", "deferred_moment",
                                      "deferred_day"};
    PacketBuilder b;
    b.field(QStringLiteral("id_good"), F::Integer);
    for (const char *f : intFields)
        b.field(QString::fromLatin1(f), F::Integer);
    b.field(QStringLiteral("prepayment_date"), F::String, 12).field(QStringLiteral("deferred_date"), F::String, 12);
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT t.* FROM lot_payment_terms t JOIN lot_rows l ON l.id_good = t.id_good "
        "JOIN sessions s ON s.id_session = l.id_session WHERE t.id_good = ? AND s.archived = ?"),
        {lot, archive ? 1 : 0});
    for (int r = 0; r < rs.rows.size(); ++r) {
        QVector<QVariant> row{rs.value(r, u"id_good")};
        for (const char *f : intFields)
            row.append(intOrNull(rs.value(r, QString::fromLatin1(f))));
        row.append(textOrNull(rs.value(r, u"prepayment_date")));
        row.append(textOrNull(rs.value(r, u"deferred_date")));
        b.row(row);
    }
    return b.packet;
}

DataPacket delivMethodOp(Call &c)
{
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT id_deliv_method, name_deliv_method FROM delivery_methods ORDER BY id_deliv_method"));
    PacketBuilder b;
    b.field(QStringLiteral("id_deliv_method"), F::Integer).field(QStringLiteral("name_deliv_method"), F::String, 200);
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

DataPacket termOp(Call &c)
{
    // Terms of one delivery method, by sort_order and then id.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT id_term, term FROM delivery_terms WHERE id_deliv_method = ? ORDER BY sort_order, id_term"),
        {c.integer(QStringLiteral("viIdDelivMethod"))});
    PacketBuilder b;
    b.field(QStringLiteral("id_term"), F::Integer).field(QStringLiteral("term"), F::String, 200);
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

// The view reads the kind of each column's filter cell from the field
// client_grid_number (1: a text field).
DataPacket uniViewTemplateOp(Call &c)
{
    // The parameter named one is passed on as the view template's number.
    const ResultSet rs = c.data.viewTemplate(c.integer(QStringLiteral("one")));
    PacketBuilder b;
    b.field(QStringLiteral("column_position"), F::Integer)
        .field(QStringLiteral("name"), F::String, 60)
        .field(QStringLiteral("name_header"), F::String, 200)
        .field(QStringLiteral("visibility"), F::Integer)
        .field(QStringLiteral("FIELD_WIDTH"), F::Integer)
        .field(QStringLiteral("NAME_CORRESPOND_FIELD"), F::String, 60)
        .field(QStringLiteral("client_grid_number"), F::Integer);
    for (int r = 0; r < rs.rows.size(); ++r) {
        // field_width and edit_type are renamed on the way out; edit_type fills
        // client_grid_number.
        b.row({rs.value(r, u"column_position"), rs.value(r, u"name"), rs.value(r, u"name_header"),
               rs.value(r, u"visibility"), rs.value(r, u"field_width"), rs.value(r, u"name_correspond_field"),
               rs.value(r, u"edit_type")});
    }
    return b.packet;
}

// The row of a lot or sub-lot for the details panels: it must belong to the
// session and to the archive or not as asked; "GOODS_ORIGINAL" shows the
// purchase lot an analogue was offered against.
ResultSet detailsRow(Call &c)
{
    const int idGood = c.integer(QStringLiteral("VNIDGOOD"));
    const int idSession = c.integer(QStringLiteral("VNIDSESSION"));
    const QString fromOff = c.text(QStringLiteral("vsFromOff")).trimmed();
    // Cleared first, so only a failure below leaves text in it.
    c.setOut(QStringLiteral("VsRetStr"), QString());
    ResultSet rows = c.data.lotRows(QStringLiteral("l.id_good = ?"), {idGood});
    // With GOODS_ORIGINAL, a negative analog is the original lot's id with its sign flipped:
    // analog -5003 reads lot 5003. The checks below then apply to that row.
    if (!rows.isEmpty() && fromOff.compare(kGoodsOriginal, Qt::CaseInsensitive) == 0
        && rows.value(0, u"analog").toLongLong() < 0)
        rows = c.data.lotRows(QStringLiteral("l.id_good = ?"), {-rows.value(0, u"analog").toLongLong()});
    // The row must belong to the session asked for, and its archive flag must agree with fromOff;
    // otherwise the result is empty and carries the not-found text.
    if (rows.isEmpty() || rows.value(0, u"id_session").toInt() != idSession
        || (rows.value(0, u"session_archived").toInt() != 0) != isArchiveMarker(fromOff)) {
        c.setOut(QStringLiteral("VsRetStr"), kLotNotFound);
        return {};
    }
    return rows;
}

DataPacket vgDataTemplateOp(Call &c)
{
    PacketBuilder b;
    b.field(QStringLiteral("field_number"), F::Integer)
        .field(QStringLiteral("name"), F::String, 60)
        .field(QStringLiteral("name_header"), F::String, 200)
        .field(QStringLiteral("field_data"), F::String, kLongText);
    const ResultSet rows = detailsRow(c);
    if (rows.isEmpty())
        return b.packet;
    const QList<TemplateField> fields =
        c.data.bidTemplate(rows.value(0, u"id_stat_group").toInt(), rows.value(0, u"id_type_market").toInt());
    for (const TemplateField &f : fields) {
        // Hidden fields are skipped, except IS_TRADE_ANALOGUES in any letter case.
        if (f.visibility == 0 && f.name.compare(QLatin1String("IS_TRADE_ANALOGUES"), Qt::CaseInsensitive) != 0)
            continue;
        const QString text = BidData::fieldText(rows, 0, f.name);
        // Names go out in upper case, the header falls back to the name, and an empty value
        // becomes null.
        b.row({f.fieldNumber, f.name.toUpper(), f.nameHeader.isEmpty() ? f.name : f.nameHeader,
               text.isEmpty() ? QVariant() : QVariant(text)});
    }
    return b.packet;
}

DataPacket vgFirmDataOp(Call &c)
{
    PacketBuilder b;
    b.field(QStringLiteral("NAME_FIRM"), F::String, 200)
        .field(QStringLiteral("REG_NUMBER"), F::String, 20)
        .field(QStringLiteral("NAME_CLIENT"), F::String, 200)
        .field(QStringLiteral("CLIENT_REGNUM"), F::String, 20)
        .field(QStringLiteral("NAME_BRANCH"), F::String, 200)
        .field(QStringLiteral("BRANCH_REGNUM"), F::String, 20);
    const ResultSet rows = detailsRow(c);
    if (rows.isEmpty())
        return b.packet;
    // Left joins keep the row when the lot has no client or branch, whose columns come back null;
    // the lot's firm must exist for a row at all.
    const ResultSet rs = c.db.query(QStringLiteral(
        "SELECT f.name_sh, f.reg_number, cf.name_sh, cf.reg_number, br.name_short, br.reg_number FROM firms f "
        "LEFT JOIN firms cf ON cf.id_firm = ? LEFT JOIN firm_branches br ON br.id_firm_branch = ? WHERE f.id_firm = ?"),
        {rows.value(0, u"id_firm_client"), rows.value(0, u"id_firm_branch"), rows.value(0, u"id_firm")});
    for (const auto &row : rs.rows)
        b.row(row);
    return b.packet;
}

DataPacket nameOkrbOp(Call &c)
{
    const int idGood = c.integer(QStringLiteral("viIdGood"));
    const QString fromOff = c.text(QStringLiteral("vsFromOff"));
    PacketBuilder b;
    b.field(QStringLiteral("id_okrb"), F::String, 30).field(QStringLiteral("name_okrb"), F::String, 300);
    // Only the archive flag is checked here, not the session.
    const ResultSet rows = c.data.lotRows(QStringLiteral("l.id_good = ?"), {idGood});
    if (rows.isEmpty() || (rows.value(0, u"session_archived").toInt() != 0) != isArchiveMarker(fromOff))
        return b.packet;
    const QString okrb = rows.value(0, u"id_okrb").toString().trimmed();
    // Items of dictionary 72 are found by the lot's stat_code_1 read as an integer; text that does
    // not parse gives 0.
    const ResultSet items = c.db.query(QStringLiteral(
        "SELECT name FROM nsi_items WHERE id_dict_number = 72 AND id_good = ?"),
        {rows.value(0, u"stat_code_1").toString().toLongLong()});
    for (const auto &item : items.rows) {
        // "19.20.21.100 - Бензин автомобильный": code, then the name.
        const QString text = item[0].toString();
        const qsizetype dash = text.indexOf(QLatin1Char('-'));
        // The text before the first dash, trimmed, must equal the lot's id_okrb; the first match
        // gives the single row and ends the search.
        if (dash < 0 || text.left(dash).trimmed() != okrb)
            continue;
        b.row({okrb, text.mid(dash + 1).trimmed()});
        break;
    }
    return b.packet;
}

// Deleting a lot: VNRET 0 when deleted, negative when refused.
DataPacket delLotOp(Call &c)
{
    const qint64 idGood = c.integer(QStringLiteral("VNIDGOOD"));
    const int group = c.integer(QStringLiteral("VNIDGROUP"));
    const QString check = c.text(QStringLiteral("VSIDU"));
    const QString key = c.text(QStringLiteral("VSSESSIONKEY"));
    const auto refuse = [&c](int code, const QString &text) {
        c.setOut(QStringLiteral("VNRET"), code);
        c.setOut(QStringLiteral("VsRetStr"), text);
        return DataPacket();
    };
    // The checks run in this order, so a request failing several gets the first code: -1 key, -2
    // lot, -5 check code, -3 owner, -4 session stage. Each refusal sets VNRET and the text, then
    // returns an empty packet.
    const auto owner = c.data.keyOwner(key);
    if (!owner)
        return refuse(-1, QStringLiteral("Сеанс работы с торговой системой недействителен."));
    const ResultSet rows = c.data.lotRows(QStringLiteral("l.id_good = ?"), {idGood});
    if (rows.isEmpty())
        return refuse(-2, QStringLiteral("Лот не найден."));
    // The check code is tested against the key owner's trader and the lot id.
    if (!DelLotCheckMatches(check, owner->idTrader, int(idGood)))
        return refuse(-5, QStringLiteral("Неверный контрольный код удаления лота."));
    if (rows.value(0, u"id_trader").toInt() != owner->idTrader)
        return refuse(-3, QStringLiteral("Лот подан другим трейдером."));
    const auto session = c.data.session(rows.value(0, u"id_session").toInt());
    if (!session || !session->acceptsBids())
        return refuse(-4, QStringLiteral("На сессию завершена процедура приема заявок, лот не может быть удален."));
    // A lot goes with its sub-lots whatever the group flag says; with flag 0
    // a sub-lot goes alone.
    const qint64 lot = c.data.lotOf(idGood);
    // One transaction. With group 1, or when the id is the lot itself, the lot's payment terms go
    // along with every row under that lot id; otherwise only the one sub-lot row goes, and the
    // terms kept under the lot's id stay.
    c.db.transaction([&] {
        if (group == 1 || lot == idGood) {
            c.db.exec(QStringLiteral("DELETE FROM lot_payment_terms WHERE id_good = ?"), {lot});
            c.db.exec(QStringLiteral("DELETE FROM lot_rows WHERE add_good = ? OR id_good = ?"), {lot, lot});
        } else {
            c.db.exec(QStringLiteral("DELETE FROM lot_rows WHERE id_good = ?"), {idGood});
        }
    });
    c.setOut(QStringLiteral("VNRET"), 0);
    // num_lot comes from the rows read before deletion.
    c.setOut(QStringLiteral("VsRetStr"), QStringLiteral("Лот №%1 удален.").arg(rows.value(0, u"num_lot").toString()));
    return DataPacket();
}

FieldType viewFieldType(const QString &name)
{
    static const QStringList numbers = {QStringLiteral("LOT_VALUE"), QStringLiteral("START_PRICE"), QStringLiteral("SUM_NDS"),
                                        QStringLiteral("PRICE_WITH_NDS"), QStringLiteral("PRICE_WITHOUT_NDS"),
                                        QStringLiteral("PRICE_STEP")};
    static const QStringList integers = {QStringLiteral("ID_GOOD"), QStringLiteral("ADD_GOOD"), QStringLiteral("ID_TRADER"),
                                         QStringLiteral("ID_STAT_GROUP"), QStringLiteral("PRECISION"), QStringLiteral("ANALOG"),
                                         QStringLiteral("ID_SESSION")};
    if (numbers.contains(name, Qt::CaseInsensitive))
        return F::Float;
    if (integers.contains(name, Qt::CaseInsensitive))
        return F::Integer;
    return F::String;
}

// Fields of every row of a view page, whatever the template lists: the
// identifiers first, as a provider's query selects them, then the values.
const QStringList &viewPageFields()
{
    // Twenty-two fixed names, with the six identifier fields first.
    static const QStringList fields = {
        QStringLiteral("ID_GOOD"),        QStringLiteral("ADD_GOOD"),          QStringLiteral("ID_TRADER"),
        QStringLiteral("ID_STAT_GROUP"),  QStringLiteral("PRECISION"),         QStringLiteral("ANALOG"),
        QStringLiteral("NUM_LOT"),        QStringLiteral("NAME_GOOD"),         QStringLiteral("NAME_GROUP"),
        QStringLiteral("GRADE"),          QStringLiteral("SIZE_GOOD"),         QStringLiteral("LOT_VALUE"),
        QStringLiteral("ED_IZM"),         QStringLiteral("START_PRICE"),       QStringLiteral("VAL_NAME_ENG"),
        QStringLiteral("SUM_NDS"),        QStringLiteral("PRICE_WITH_NDS"),    QStringLiteral("USL_OPL"),
        QStringLiteral("DELIVERY_PERIOD"), QStringLiteral("DELIVERY_BASIS"),   QStringLiteral("IS_TRADE_ANALOGUES"),
        QStringLiteral("REASON_REJECTION"),
    };
    return fields;
}

// A page of a view: lots VNFIRST to VNLAST (counting from 1; the first page
// asks from 0) in filing order, each followed by its sub-lots. The fields
// are those of every page, then any other column the template names.
DataPacket viewNOp(Call &c)
{
    const QString params = c.text(QStringLiteral("VSPARAMS"));
    const bool archive = isArchiveMarker(c.text(QStringLiteral("vsFromOff")));
    // A VNFIRST below 1, such as the first page's 0, is raised to 1.
    const int first = std::max(1, c.integer(QStringLiteral("VNFIRST")));
    const int last = c.integer(QStringLiteral("VNLAST"));
    QStringList names = viewPageFields();
    const ResultSet columns = c.data.viewTemplate(0);
    // Columns of view template 0 that are not yet listed (compared case-insensitively) are added
    // in template order.
    for (int r = 0; r < columns.rows.size(); ++r) {
        const QString name = columns.value(r, u"name").toString();
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    PacketBuilder b;
    QList<std::pair<QString, FieldType>> fields;
    for (const QString &name : names) {
        fields.append({name, viewFieldType(name)});
        // Every field is declared with the long width, which only String fields use.
        b.field(name, fields.last().second, kLongText);
    }
    const ViewQuery q = ViewQuery::parse(params, archive);
    const QList<qint64> lots = c.data.viewLots(q);
    // The no-bids text goes out only when nothing matches at all; a page past the end has no rows
    // and empty text.
    c.setOut(QStringLiteral("VsRetStr"), lots.isEmpty() ? LoaderService::kNoBidsFound : QString());
    // i counts lots from 1, hence lots[i - 1]: with 60 lots, VNFIRST 51 and VNLAST 100 give lots
    // 51 to 60.
    for (int i = first; i <= last && i <= lots.size(); ++i) {
        const ResultSet rows = c.data.lotWithPositions(lots[i - 1]);
        for (int r = 0; r < rows.rows.size(); ++r) {
            QVector<QVariant> row;
            for (const auto &[name, type] : fields) {
                // Empty text becomes null; Float and Integer fields are parsed from the text, and
                // a failed parse also gives null.
                const QString text = BidData::fieldText(rows, r, name);
                if (text.isEmpty())
                    row.append(QVariant());
                else if (type == F::Float)
                    row.append(numberOrNull(text));
                else if (type == F::Integer)
                    row.append(intOrNull(text));
                else
                    row.append(text);
            }
            b.row(row);
        }
    }
    return b.packet;
}

// Deposits of a participant (a broker: also of its clients) for a session
// and direction. The required deposit covers the session's share of the
// amounts with VAT of the filed bids in the deposit's currency; the free
// deposit is what remains of the paid one.
DataPacket depositInfoOp(Call &c)
{
    const int idSession = c.integer(QStringLiteral("viIdSession"));
    const int trader = c.integer(QStringLiteral("viIdTrader"));
    const int firm = c.integer(QStringLiteral("viIdFirm"));
    const QString naprav = c.text(QStringLiteral("vsIdNaprav")).trimmed();
    PacketBuilder b;
    b.field(QStringLiteral("num"), F::Integer)
        .field(QStringLiteral("name_sh"), F::String, 200)
        .field(QStringLiteral("name_client"), F::String, 20)
        .field(QStringLiteral("min_deposit"), F::Float)
        .field(QStringLiteral("requiredDeposit"), F::Float)
        .field(QStringLiteral("free_deposit"), F::Float)
        .field(QStringLiteral("lock_deposit"), F::Float)
        .field(QStringLiteral("name_eng"), F::String, 10)
        .field(QStringLiteral("precision"), F::Integer)
        .field(QStringLiteral("deposit_type"), F::Integer);
    const auto session = c.data.session(idSession);
    // Set before the checks, so the minimum goes out even when the trader check fails; no session
    // or no minimum gives empty text.
    c.setOut(QStringLiteral("vsDepositSumMin"),
             session && !session->minDepositSum.isNull() ? BidData::numberText(session->minDepositSum.toDouble()) : QString());
    if (!session || !c.data.traderOfFirm(trader, firm))
        return b.packet;
    // The firm's own deposits (null client, sorting first) come before each client's, and each is
    // then ordered by deposit type.
    const ResultSet deposits = c.db.query(QStringLiteral(
        "SELECT d.*, f.name_sh, f.reg_number FROM deposits d "
        "JOIN firms f ON f.id_firm = COALESCE(d.id_firm_client, d.id_firm) "
        "WHERE d.id_session = ? AND d.id_firm = ? AND d.id_naprav = ? "
        "ORDER BY d.id_firm_client IS NOT NULL, d.id_firm_client, d.deposit_type"), {idSession, firm, naprav});
    // Only lots with state 0 whose stat_code_2 holds the direction count toward the requirement.
    const ResultSet lots = c.db.query(QStringLiteral(
        "SELECT id_firm_client, val_name_eng, price_with_nds FROM lot_rows "
        "WHERE id_session = ? AND id_firm = ? AND state = 0 AND stat_code_2 = ?"), {idSession, firm, naprav});
    for (int r = 0; r < deposits.rows.size(); ++r) {
        const QVariant client = deposits.value(r, u"id_firm_client");
        const QString currency = deposits.value(r, u"currency").toString();
        const int precision = deposits.value(r, u"precision").toInt();
        const QVariant paid = deposits.value(r, u"paid_deposit");
        const double locked = deposits.value(r, u"lock_deposit").toDouble();
        QVariant required;
        // Nothing paid in yet: no free sum either.
        QVariant free = paid.isNull() ? QVariant() : QVariant(paid.toDouble() - locked);
        // Only type 1 has a requirement: the VAT amounts of lots with the same client and
        // currency, an unparsable amount counting 0. For 1,200,000 at 5 percent, need is 60000 and
        // free drops by that. Other types leave required null and free at paid minus locked.
        if (deposits.value(r, u"deposit_type").toInt() == 1) {
            double amount = 0;
            for (int l = 0; l < lots.rows.size(); ++l) {
                if (lots.value(l, u"id_firm_client") != client || lots.value(l, u"val_name_eng").toString() != currency)
                    continue;
                amount += BidData::parseNumber(lots.value(l, u"price_with_nds").toString()).value_or(0);
            }
            const double need = roundTo(amount * session->depositPercent / 100, precision);
            required = need;
            if (!free.isNull())
                free = roundTo(free.toDouble() - need, precision);
        }
        // num counts rows from 1 in the order of the deposits query.
        b.row({r + 1, deposits.value(r, u"name_sh"), deposits.value(r, u"reg_number"),
               numberOrNull(deposits.value(r, u"min_deposit")), required, free, locked, currency, precision,
               deposits.value(r, u"deposit_type")});
    }
    return b.packet;
}

} // namespace

void AppServerService::addProviders()
{
    // Shared by most providers: vpCursor, an output of cursor type.
    const ParamDecl cursor{QStringLiteral("vpCursor"), F::Cursor, Out};
    const auto in = [](const char *name, FieldType type) { return ParamDecl{QString::fromLatin1(name), type, In}; };
    const auto out = [](const char *name, FieldType type) { return ParamDecl{QString::fromLatin1(name), type, Out}; };
    // The same five declarations serve both details providers, which read their row through
    // detailsRow.
    const QList<ParamDecl> details = {in("VNIDGOOD", F::Integer), in("VNIDSESSION", F::Integer), in("vsFromOff", F::String),
                                      out("VpCursor", F::Cursor), out("VsRetStr", F::String)};
    // Each entry pairs a name, the parameters getParams reports and the function run executes. The
    // declarations do not limit what a function reads, because Call searches the Params the client
    // actually sent.
    m_providers = {
        {QStringLiteral("sessions_OP"), {in("vFromOff", F::String), cursor}, sessionsOp},
        {QStringLiteral("firm_name_OP"), {in("id_firm", F::Integer), in("id_trader", F::Integer)}, firmNameOp},
        {QStringLiteral("client_power_OP"), {in("id_trader", F::Integer), in("id_session", F::Integer), cursor}, clientPowerOp},
        {QStringLiteral("opGetClientToBrokerAgreements"), {in("reg_number", F::String), in("id_firm", F::Integer)}, agreementsOp},
        {QStringLiteral("firm_branch_OP"),
         {in("id_trader", F::Integer), in("id_firm", F::Integer), in("id_firm_client", F::Integer), cursor}, firmBranchOp},
        {QStringLiteral("confirm_sess_stage_OP"), {in("id_session", F::Integer)}, confirmStageOp},
        {QStringLiteral("odpUniTemplate"), {in("id_bid_type", F::Integer), in("id_type_market", F::Integer), cursor}, uniTemplateOp},
        {QStringLiteral("opGetNsiSimple"),
         {in("vsIdNsiDict", F::String), in("vsMainParam", F::String), in("vsAddParam", F::String),
          in("vsIdTypeMarket", F::String), cursor},
         nsiSimpleOp},
        {QStringLiteral("odpGetDBEditLot"),
         {in("VSIDGOOD", F::String), in("VSADDGOOD", F::String), in("VSISMYLOT", F::String), in("VSFROMOFF", F::String),
          cursor, out("vsRetStr", F::String)},
         dbEditLotOp},
        {QStringLiteral("usl_opl_moment_OP"),
         {in("viIdBidType", F::Integer), in("vsPercent", F::String), in("vsVolume", F::String), in("viIdPrep", F::Integer), cursor},
         uslOplMomentOp},
        {QStringLiteral("usl_opl_volms_OP"), {}, uslOplVolumesOp},
        {QStringLiteral("get_usl_opl_db_OP"), {in("viIdGood", F::Integer), in("vFromOFF", F::Integer), cursor}, uslOplFromDbOp},
        {QStringLiteral("opGetDelivMethod"), {cursor}, delivMethodOp},
        {QStringLiteral("term_OP"), {in("viIdDelivMethod", F::Integer), cursor}, termOp},
        {QStringLiteral("odpUniViewTemplate"), {in("one", F::Integer)}, uniViewTemplateOp},
        {QStringLiteral("opGetVgDataTemplate"), details, vgDataTemplateOp},
        {QStringLiteral("odpGetVgFirmData"), details, vgFirmDataOp},
        {QStringLiteral("opGetNameOkrb"), {in("viIdGood", F::Integer), in("vsFromOff", F::String), cursor}, nameOkrbOp},
        {QStringLiteral("odpDelLot"),
         {in("VNIDGOOD", F::Integer), in("VNIDGROUP", F::Integer), in("VNIDSEL", F::Integer), in("VSIDU", F::String),
          in("VSSESSIONKEY", F::String), out("VsRetStr", F::String), out("VNRET", F::Integer)},
         delLotOp},
        {QStringLiteral("odpViewN"),
         {in("VSPARAMS", F::String), in("vsFromOff", F::String), in("VNFIRST", F::Integer), in("VNLAST", F::Integer),
          out("VpCursor", F::Cursor), out("VsRetStr", F::String)},
         viewNOp},
        {QStringLiteral("opGetDepositInfo"),
         {in("viIdSession", F::Integer), in("viIdTrader", F::Integer), in("viIdFirm", F::Integer), in("vsIdNaprav", F::String),
          out("vsDepositSumMin", F::String), cursor},
         depositInfoOp},
    };
}

} // namespace tramelo::exchange
