/*
 * Builds and runs the remote queries of the data module: SOAP transports and client datasets, each
 * bound to a named server operation, plus the settings they share. Each response passes through
 * InflateResponse, which unpacks zlib bodies and lets plain XML through. Each Get method closes
 * its dataset, rebuilds its parameter list with an output cursor, sets the values by name and
 * opens it. For datasets behind a data source, a RefreshOnExit guard refreshes the source when the
 * method ends. BuildViewParamString packs a view's selection into one semicolon-separated string.
 */
#include "remote/data_Unit.h"

#include "platform/Errors.h"
#include "platform/ZlibInflate.h"

namespace tramelo {

const QString Tdata_Mod::kDesignTimeUrl =
    QStringLiteral("http://127.0.0.1:8080/vosk_LO/vosk_loader_serv.dll/soap/Ivosk_Loader");

namespace {

// An optional byte-order mark and blanks, then "<".
bool plainlyXml(const QByteArray &bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    // Empty or all-blank input is not taken for XML.
    return i < bytes.size() && bytes[i] == '<';
}

} // namespace

// Works in place: the response is replaced by its inflated bytes unless it already reads as XML.
void InflateResponse(QByteArray &response)
{
    // Only bytes 1 to 4 decide: the first byte may be anything.
    if (response.size() >= 5 && response.mid(1, 4) == "?xml")
        return;
    try {
        response = inflateZlib(response);
    } catch (const Error &) {
        // Servers that skip compression and the declaration, and error pages,
        // still arrive as XML; the parser has the last word on them.
        if (plainlyXml(response))
            return;
        // Neither inflatable nor XML: the inflate error goes on to the caller.
        throw;
    }
}

// Example: session 7, direction B, trader 3, a trader view V and one filter "a;b" give "7;B;3;V;a
// b;". Every field, the last one included, ends with a semicolon.
QString BuildViewParamString(const ViewParamInput &in)
{
    static const QStringList traderViews = {
        QStringLiteral("Мои заявки"),
        QStringLiteral("Мои заявки, отклоненные отделом"),
    };
    static const QString firmView = QStringLiteral("Заявки моей фирмы");

    const QString view = in.viewName.trimmed();
    // Names are compared after trimming; the firm view counts as a trader view only outside the
    // archive.
    const bool byTrader = traderViews.contains(view) || (!in.archive && view == firmView);

    QString s;
    const auto add = [&s](const QString &field) {
        s += field;
        s += QLatin1Char(';');
    };
    add(QString::number(in.idSession));
    add(in.direction);
    if (byTrader) {
        add(QString::number(in.idTrader));
        add(view);
    } else {
        // Other views send the untrimmed name and an empty trader field, so the field count stays
        // the same either way.
        add(in.viewName);
        add(QString());
    }
    // f is a copy, so in.filters is left unchanged; a semicolon inside a filter becomes a blank so
    // it cannot split the field.
    for (QString f : in.filters)
        add(f.replace(QLatin1Char(';'), QLatin1Char(' ')));
    if (in.analogFilter) {
        QString f = *in.analogFilter;
        // The analog filter comes last, after the ordinary filters, with its prefix to tell it
        // apart.
        add(QStringLiteral("_analog: ") + f.replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return s;
}

// Every field is an integer except the two dates, strings of size 12.
QList<DataField> Tdata_Mod::uslOplDbFields()
{
    const auto i = [](const char *name) { return DataField{QString::fromLatin1(name), FieldType::Integer, 0}; };
    return {
        i("id_good"),
        i("deliveries"),
        i("prepayment"),
        i("prepayment_term"),
        i("prepayment_moment"),
        i("prepayment_day"),
        i("deferred_1"),
        i("deferred_term_1"),
        i("deferred_2"),
        i("deferred_term_2"),
        i("deferred_moment"),
        i("deferred_day"),
        DataField{QStringLiteral("prepayment_date"), FieldType::String, 12},
        DataField{QStringLiteral("deferred_date"), FieldType::String, 12},
        i("prepayment_term_type"),
        i("deferred_term_type"),
    };
}

namespace {

void inParam(ClientDataSet &ds, FieldType type, const char *name)
{
    ds.params().createParam(type, QString::fromLatin1(name), ParamType::Input);
}

// The output cursor parameter, named vpCursor unless another name is given.
void outCursor(ClientDataSet &ds, const char *name = "vpCursor")
{
    ds.params().createParam(FieldType::Cursor, QString::fromLatin1(name), ParamType::Output);
}

// Refreshes a data source when the query that reloads its dataset ends,
// whether the dataset opened or stayed closed.
class RefreshOnExit {
public:
    explicit RefreshOnExit(TDataSource &source) : m_source(source) {}
    // Runs during unwinding too, so a query that throws still resets the source's models.
    ~RefreshOnExit() { m_source.refresh(); }
    RefreshOnExit(const RefreshOnExit &) = delete;
    RefreshOnExit &operator=(const RefreshOnExit &) = delete;

private:
    TDataSource &m_source;
};

// Closes the dataset and starts a fresh parameter list: the design-time list
// has no effect once a query has run.
Params &rebuild(ClientDataSet &ds)
{
    ds.close();
    // Clearing drops the design-time list, so every caller creates all its parameters, the cursor
    // included.
    ds.params().clear();
    return ds.params();
}

} // namespace

// Each dataset takes its name, the server operation it runs and SoapConnection1; sessions_CDS and
// arch_sess_CDS share one operation, as do the two moment datasets. usl_opl_db_CDS has no
// operation.
Tdata_Mod::Tdata_Mod()
    : HTTPRIO1(Ivosk_Loader::kNamespace, kDesignTimeUrl)
    , sessions_CDS(QStringLiteral("sessions_CDS"), QStringLiteral("sessions_OP"), &SoapConnection1)
    , arch_sess_CDS(QStringLiteral("arch_sess_CDS"), QStringLiteral("sessions_OP"), &SoapConnection1)
    , firm_name_CDS(QStringLiteral("firm_name_CDS"), QStringLiteral("firm_name_OP"), &SoapConnection1)
    , client_power_CDS(QStringLiteral("client_power_CDS"), QStringLiteral("client_power_OP"), &SoapConnection1)
    , cdsGetClientToBrokerAgreements(QStringLiteral("cdsGetClientToBrokerAgreements"),
                                     QStringLiteral("opGetClientToBrokerAgreements"), &SoapConnection1)
    , firm_branch_CDS(QStringLiteral("firm_branch_CDS"), QStringLiteral("firm_branch_OP"), &SoapConnection1)
    , confirm_sess_stage_CDS(QStringLiteral("confirm_sess_stage_CDS"), QStringLiteral("confirm_sess_stage_OP"), &SoapConnection1)
    , cdsUniTemplate(QStringLiteral("cdsUniTemplate"), QStringLiteral("odpUniTemplate"), &SoapConnection1)
    , cdsGetNsiSimple(QStringLiteral("cdsGetNsiSimple"), QStringLiteral("opGetNsiSimple"), &SoapConnection1)
    , cdsGetDBEditLot(QStringLiteral("cdsGetDBEditLot"), QStringLiteral("odpGetDBEditLot"), &SoapConnection1)
    , usl_opl_moment_CDS(QStringLiteral("usl_opl_moment_CDS"), QStringLiteral("usl_opl_moment_OP"), &SoapConnection1)
    , usl_opl_delay_moment_CDS(QStringLiteral("usl_opl_delay_moment_CDS"), QStringLiteral("usl_opl_moment_OP"), &SoapConnection1)
    , usl_opl_volms_CDS(QStringLiteral("usl_opl_volms_CDS"), QStringLiteral("usl_opl_volms_OP"), &SoapConnection1)
    , get_usl_opl_db_CDS(QStringLiteral("get_usl_opl_db_CDS"), QStringLiteral("get_usl_opl_db_OP"), &SoapConnection1)
    , GetDelivMethod_CDS(QStringLiteral("GetDelivMethod_CDS"), QStringLiteral("opGetDelivMethod"), &SoapConnection1)
    , term_CDS(QStringLiteral("term_CDS"), QStringLiteral("term_OP"), &SoapConnection1)
    , cdsUniViewTemplate(QStringLiteral("cdsUniViewTemplate"), QStringLiteral("odpUniViewTemplate"), &SoapConnection1)
    , cdsGetVgDataTemplate(QStringLiteral("cdsGetVgDataTemplate"), QStringLiteral("opGetVgDataTemplate"), &SoapConnection1)
    , cdsGetVgFirmData(QStringLiteral("cdsGetVgFirmData"), QStringLiteral("odpGetVgFirmData"), &SoapConnection1)
    , cdsGetNameOkrb(QStringLiteral("cdsGetNameOkrb"), QStringLiteral("opGetNameOkrb"), &SoapConnection1)
    , cdsDelLot(QStringLiteral("cdsDelLot"), QStringLiteral("odpDelLot"), &SoapConnection1)
    , type_zajav_CDS(QStringLiteral("type_zajav_CDS"), QStringLiteral("type_zajav_OP"), &SoapConnection1)
    , name_good_CDS(QStringLiteral("name_good_CDS"), QStringLiteral("name_good_OP"), &SoapConnection1)
    , oqSubGoods_CDS(QStringLiteral("oqSubGoods_CDS"), QStringLiteral("oqSubGoods_OP"), &SoapConnection1)
    , TempleteDataCDs(QStringLiteral("TempleteDataCDs"), QStringLiteral("TempleteDataOP"), &SoapConnection1)
    , cdsView(QStringLiteral("cdsView"), QStringLiteral("odpView"), &SoapConnection1)
    , cdsGetVgData(QStringLiteral("cdsGetVgData"), QStringLiteral("odpGetVgData"), &SoapConnection1)
    , frm_goods_CDS(QStringLiteral("frm_goods_CDS"), QStringLiteral("frm_goods_OP"), &SoapConnection1)
    , usl_opl_db_CDS(QStringLiteral("usl_opl_db_CDS"))
    , m_loader(HTTPRIO1)
{
    // Both transports start at the design-time address until SetServiceBase replaces it.
    SoapConnection1.setUrl(kDesignTimeUrl);
    // Both hooks pass the raw response to InflateResponse, which may replace it in place before
    // the caller reads it.
    HTTPRIO1.setAfterExecute([this](const QString &m, QByteArray &r) { HTTPRIO1AfterExecute(m, r); });
    SoapConnection1.client().setAfterExecute([this](const QString &m, QByteArray &r) { SoapConnection1AfterExecute(m, r); });

    // Design-time parameter lists. Datasets whose lists the queries build at
    // run time keep the lists they were designed with until the first query.
    using F = FieldType;
    inParam(sessions_CDS, F::String, "vFromOff");
    outCursor(sessions_CDS);
    inParam(arch_sess_CDS, F::String, "vFromOff");
    outCursor(arch_sess_CDS);
    inParam(firm_name_CDS, F::Integer, "id_firm");
    inParam(firm_name_CDS, F::Integer, "id_trader");
    inParam(client_power_CDS, F::Integer, "id_trader");
    inParam(client_power_CDS, F::Integer, "id_session");
    inParam(cdsGetClientToBrokerAgreements, F::String, "reg_number");
    inParam(cdsGetClientToBrokerAgreements, F::Integer, "id_firm");
    inParam(firm_branch_CDS, F::Integer, "id_trader");
    inParam(firm_branch_CDS, F::Integer, "id_firm");
    inParam(confirm_sess_stage_CDS, F::Integer, "id_session");
    inParam(cdsUniTemplate, F::Integer, "id_zajav");
    inParam(cdsUniTemplate, F::Integer, "id_type_market");
    inParam(cdsGetNsiSimple, F::String, "vsIdNsiDict");
    inParam(cdsGetDBEditLot, F::String, "VSIDGOOD");
    inParam(usl_opl_moment_CDS, F::Integer, "viIdBidType");
    inParam(usl_opl_delay_moment_CDS, F::Integer, "viIdBidType");
    inParam(get_usl_opl_db_CDS, F::Integer, "viIdGood");
    inParam(term_CDS, F::Integer, "viIdDelivMethod");
    inParam(cdsUniViewTemplate, F::Integer, "one");
    inParam(cdsGetVgDataTemplate, F::Integer, "VNIDGOOD");
    inParam(cdsGetVgFirmData, F::Integer, "VNIDGOOD");
    inParam(cdsGetNameOkrb, F::Integer, "viIdGood");
    inParam(cdsDelLot, F::Integer, "VNIDGOOD");
    inParam(type_zajav_CDS, F::Integer, "id_session");
    inParam(name_good_CDS, F::Integer, "id_zajav");
    inParam(oqSubGoods_CDS, F::Integer, "id_good");
    inParam(oqSubGoods_CDS, F::Float, "lot_value");
    inParam(oqSubGoods_CDS, F::Float, "price");
    inParam(TempleteDataCDs, F::Integer, "stat_good");
    inParam(TempleteDataCDs, F::Integer, "id_type_market");
    inParam(TempleteDataCDs, F::Integer, "id_zajav");
    inParam(cdsGetVgData, F::Integer, "vnIdGood");
    // frm_goods_CDS takes four string inputs, then three integers, then the column flags as
    // strings, in this order.
    for (const char *name : {"id_trader", "id_naprav", "full_naprav", "full_trader"})
        inParam(frm_goods_CDS, F::String, name);
    for (const char *name : {"gofirst", "golast", "ses"})
        inParam(frm_goods_CDS, F::Integer, name);
    for (const char *name : {"nLot", "allLot", "namgood", "allgood", "sumlot", "allsumlot", "edizm", "alledizm", "val",
                             "allval", "uslopl", "alluslopl", "delper", "alldelper", "loc", "allloc", "sumprice",
                             "allsumprice", "d_off", "isnull", "delcond", "alldelcond"})
        inParam(frm_goods_CDS, F::String, name);

    // Active from creation, empty, never fetched from a server.
    usl_opl_db_CDS.createDataSet(uslOplDbFields());

    // One software ID is fetched once and shared by the login, update, message-board and
    // connection components below.
    const QString softwareID = trameloSoftwareID();
    Rovian1.setCaption(QStringLiteral("Удаленный загрузчик заявок "));
    Rovian1.setConnectionDelay(3);
    Rovian1.setAllowSetProxy(true);
    Rovian1.setSoftwareID(softwareID);
    Rovian1.setRovianURLType(TRovianURLType::plCustom);
    Rovian1.setLanguage(TRovianLanguage::plRussian);
    Rovian1.setRovianURL(TRovian::dataModuleRovianURL());
    UpdateComp1.setSoftwareID(softwareID);
    UpdateComp1.setLanguage(TLanguage::ru);
    ClientLogin1.Caption = QStringLiteral("Удаленный загрузчик заявок");
    ClientLogin1.SoftwareID = softwareID;
    MessageBoard1.setCaption(QStringLiteral("Доска объявлений биржи"));
    MessageBoard1.setSoftwareID(softwareID);
}

void Tdata_Mod::SetServiceBase(const QString &basePath)
{
    // The endpoint path is appended as is, with no separator added.
    const QString url = basePath + Ivosk_Loader::kEndpointPath;
    HTTPRIO1.setUrl(url);
    SoapConnection1.setUrl(url);
}

void Tdata_Mod::SetProxy(const QString &proxy, const QString &user, const QString &password)
{
    // Both transports get the same proxy, so every query goes the same way.
    HTTPRIO1.setProxy(proxy, user, password);
    SoapConnection1.client().setProxy(proxy, user, password);
}

void Tdata_Mod::SetAllowInvalidCertificates(bool allow)
{
    // Set on both transports alike.
    HTTPRIO1.http().allowInvalidCertificates = allow;
    SoapConnection1.client().http().allowInvalidCertificates = allow;
}

void Tdata_Mod::HTTPRIO1AfterExecute(const QString &, QByteArray &soapResponse)
{
    // Both hooks share InflateResponse, so either transport accepts compressed and plain replies.
    InflateResponse(soapResponse);
}

void Tdata_Mod::SoapConnection1AfterExecute(const QString &, QByteArray &soapResponse)
{
    InflateResponse(soapResponse);
}

void Tdata_Mod::GetSessionsData(const QString &sFromOff)
{
    // Declared before the query, so it is destroyed last and refreshes sessions_DSr once open has
    // returned or thrown.
    const RefreshOnExit refresh(sessions_DSr);
    Params &p = rebuild(sessions_CDS);
    p.createParam(FieldType::String, QStringLiteral("vFromOff"), ParamType::Input);
    outCursor(sessions_CDS);
    // Set after the cursor is created; paramByName finds the input whatever its position.
    p.paramByName(u"vFromOff").setValue(sFromOff);
    sessions_CDS.open();
}

void Tdata_Mod::GetArchSessionsData(const QString &sFromOff)
{
    // Same order as the session query: the guard outlives open and refreshes arch_sess_DSr
    // afterwards.
    const RefreshOnExit refresh(arch_sess_DSr);
    Params &p = rebuild(arch_sess_CDS);
    p.createParam(FieldType::String, QStringLiteral("vFromOff"), ParamType::Input);
    outCursor(arch_sess_CDS);
    p.paramByName(u"vFromOff").setValue(sFromOff);
    arch_sess_CDS.open();
}

void Tdata_Mod::GetGetClientPowerData(int iIdTrader, int iSession)
{
    // No RefreshOnExit here, unlike the session queries.
    Params &p = rebuild(client_power_CDS);
    p.createParam(FieldType::Integer, QStringLiteral("id_trader"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("id_session"), ParamType::Input);
    outCursor(client_power_CDS);
    p.paramByName(u"id_trader").setValue(iIdTrader);
    p.paramByName(u"id_session").setValue(iSession);
    client_power_CDS.open();
}

void Tdata_Mod::GetBidTemplateParams(int iIdBidType, int iIdTypeMarket)
{
    Params &p = rebuild(cdsUniTemplate);
    // The rebuilt list replaces the design-time id_zajav input with id_bid_type.
    p.createParam(FieldType::Integer, QStringLiteral("id_bid_type"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("id_type_market"), ParamType::Input);
    outCursor(cdsUniTemplate);
    p.paramByName(u"id_bid_type").setValue(iIdBidType);
    p.paramByName(u"id_type_market").setValue(iIdTypeMarket);
    cdsUniTemplate.open();
}

void Tdata_Mod::GetFirmBranchData(int id_trader, int id_firm, int id_firm_client)
{
    Params &p = rebuild(firm_branch_CDS);
    p.createParam(FieldType::Integer, QStringLiteral("id_trader"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("id_firm"), ParamType::Input);
    // A third input, id_firm_client, joins the two the design-time list held.
    p.createParam(FieldType::Integer, QStringLiteral("id_firm_client"), ParamType::Input);
    outCursor(firm_branch_CDS);
    p.paramByName(u"id_trader").setValue(id_trader);
    p.paramByName(u"id_firm").setValue(id_firm);
    p.paramByName(u"id_firm_client").setValue(id_firm_client);
    firm_branch_CDS.open();
}

// Shared by both moment queries: the same four inputs, with viIdZajav sent as viIdBidType. The
// values are set in another order than they are created, which paramByName allows.
void Tdata_Mod::reloadMoments(ClientDataSet &ds, int viIdZajav, const QString &vsPercent, const QString &vsVolume,
                              int viIdPrep)
{
    Params &p = rebuild(ds);
    p.createParam(FieldType::Integer, QStringLiteral("viIdBidType"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsPercent"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsVolume"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("viIdPrep"), ParamType::Input);
    outCursor(ds);
    p.paramByName(u"viIdBidType").setValue(viIdZajav);
    p.paramByName(u"viIdPrep").setValue(viIdPrep);
    p.paramByName(u"vsVolume").setValue(vsVolume);
    p.paramByName(u"vsPercent").setValue(vsPercent);
    ds.open();
}

void Tdata_Mod::GetUslOplMoment(int viIdZajav, const QString &vsPercent, const QString &vsVolume, int viIdPrep)
{
    const RefreshOnExit refresh(usl_opl_moment_DSR);
    // The guard wraps reloadMoments, so the source is refreshed even when the query throws.
    reloadMoments(usl_opl_moment_CDS, viIdZajav, vsPercent, vsVolume, viIdPrep);
}

void Tdata_Mod::GetUslOplDelayMoment(int viIdZajav, const QString &vsPercent, const QString &vsVolume, int viIdPrep)
{
    const RefreshOnExit refresh(usl_opl_delay_moment_DSR);
    reloadMoments(usl_opl_delay_moment_CDS, viIdZajav, vsPercent, vsVolume, viIdPrep);
}

void Tdata_Mod::GetUslOplFromDB(int viIdGood, int vFromOFF)
{
    Params &p = rebuild(get_usl_opl_db_CDS);
    p.createParam(FieldType::Integer, QStringLiteral("viIdGood"), ParamType::Input);
    // vFromOFF goes as an integer here, while the session and name queries send a from-off string.
    p.createParam(FieldType::Integer, QStringLiteral("vFromOFF"), ParamType::Input);
    outCursor(get_usl_opl_db_CDS);
    p.paramByName(u"viIdGood").setValue(viIdGood);
    p.paramByName(u"vFromOFF").setValue(vFromOFF);
    get_usl_opl_db_CDS.open();
}

void Tdata_Mod::GetTermData(int viIdDelivMethod)
{
    const RefreshOnExit refresh(term_DSr);
    Params &p = rebuild(term_CDS);
    p.createParam(FieldType::Integer, QStringLiteral("viIdDelivMethod"), ParamType::Input);
    outCursor(term_CDS);
    p.paramByName(u"viIdDelivMethod").setValue(viIdDelivMethod);
    term_CDS.open();
}

void Tdata_Mod::GetDelivMethodData()
{
    const RefreshOnExit refresh(GetDelivMethod_DSr);
    // No inputs: the rebuilt list holds only the output cursor.
    rebuild(GetDelivMethod_CDS);
    outCursor(GetDelivMethod_CDS);
    GetDelivMethod_CDS.open();
}

void Tdata_Mod::GetNameOkrb(int iIdGood, const QString &sFromOff)
{
    Params &p = rebuild(cdsGetNameOkrb);
    p.createParam(FieldType::Integer, QStringLiteral("viIdGood"), ParamType::Input);
    // The from-off value goes as the string vsFromOff, beside the integer good.
    p.createParam(FieldType::String, QStringLiteral("vsFromOff"), ParamType::Input);
    outCursor(cdsGetNameOkrb);
    p.paramByName(u"viIdGood").setValue(iIdGood);
    p.paramByName(u"vsFromOff").setValue(sFromOff);
    cdsGetNameOkrb.open();
}

void Tdata_Mod::GetNsiSimple(const QString &vsIdNsiDict, const QString &vsMainParam, const QString &vsAddParam,
                             const QString &vsIdTypeMarket)
{
    Params &p = rebuild(cdsGetNsiSimple);
    // All four inputs are strings, the market type included.
    p.createParam(FieldType::String, QStringLiteral("vsIdNsiDict"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsMainParam"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsAddParam"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsIdTypeMarket"), ParamType::Input);
    outCursor(cdsGetNsiSimple);
    p.paramByName(u"vsIdNsiDict").setValue(vsIdNsiDict);
    p.paramByName(u"vsMainParam").setValue(vsMainParam);
    p.paramByName(u"vsAddParam").setValue(vsAddParam);
    p.paramByName(u"vsIdTypeMarket").setValue(vsIdTypeMarket);
    cdsGetNsiSimple.open();
}

} // namespace tramelo
