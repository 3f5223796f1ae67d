#pragma once

// Helpers of the bid-loading tests: the client's own data module pointed at a
// running exchange, provider calls with run-time parameter lists, and lots
// packed the way the editor packs them.

#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"

#include <QMap>
#include <QVariant>

#include <memory>

namespace tramelo::test {

inline std::unique_ptr<Tdata_Mod> dataModuleFor(ExchangeProcess &exchange)
{
    auto dm = std::make_unique<Tdata_Mod>();
    dm->SetServiceBase(exchange.baseUrl());
    return dm;
}

// One parameter of a run-time list: inputs carry a value, outputs none.
struct P {
    QString name;
    FieldType type;
    ParamType dir;
    QVariant value;
};
inline P in(const char *name, const QVariant &value)
{
    const FieldType t = value.typeId() == QMetaType::QString ? FieldType::String : FieldType::Integer;
    return {QString::fromUtf8(name), t, ParamType::Input, value};
}
inline P outParam(const char *name, FieldType type = FieldType::String)
{
    return {QString::fromUtf8(name), type, ParamType::Output, QVariant()};
}
inline P cursor(const char *name = "vpCursor")
{
    return outParam(name, FieldType::Cursor);
}

// A client dataset on the data module's connection, its list built as the
// callers build theirs.
inline std::unique_ptr<ClientDataSet> providerDataSet(Tdata_Mod &dm, const QString &provider, const QList<P> &params)
{
    auto ds = std::make_unique<ClientDataSet>(provider + QStringLiteral("_CDS"), provider, &dm.SoapConnection1);
    for (const P &p : params)
        ds->params().createParam(p.type, p.name, p.dir).setValue(p.value);
    return ds;
}

// Values of one field over all records, as text.
inline QStringList columnTexts(ClientDataSet &ds, const char *field)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out.append(ds.fieldByName(QString::fromUtf8(field)).asString());
    return out;
}

// The template of a bid type as the editor reads it, and rows packed into
// identifier/value pairs in column order.
class LotPacker {
public:
    LotPacker(Tdata_Mod &dm, int bidType, int market)
    {
        dm.GetBidTemplateParams(bidType, market);
        for (dm.cdsUniTemplate.first(); !dm.cdsUniTemplate.eof(); dm.cdsUniTemplate.next()) {
            m_names.append(dm.cdsUniTemplate.fieldByName(u"name").asString());
            m_ids.append(dm.cdsUniTemplate.fieldByName(u"id").asString());
        }
    }
    int fieldCount() const { return int(m_names.size()); }
    int column(const QString &name) const
    {
        for (int i = 0; i < m_names.size(); ++i) {
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    // Fields not named in a row are sent empty.
    QStringList pack(const QList<QMap<QString, QString>> &rows) const
    {
        QStringList out;
        for (const auto &row : rows) {
            for (int c = 0; c < m_names.size(); ++c) {
                out.append(m_ids[c]);
                QString value;
                for (auto it = row.cbegin(); it != row.cend(); ++it) {
                    if (it.key().compare(m_names[c], Qt::CaseInsensitive) == 0)
                        value = it.value();
                }
                out.append(value);
            }
        }
        return out;
    }

private:
    QStringList m_names;
    QStringList m_ids;
};

// A complete position of a petrol lot of session 512 filed by the demo
// trader (firm 12).
inline QMap<QString, QString> petrolPosition()
{
    return {
        {QStringLiteral("NAME_GOOD"), QStringLiteral("Бензин автомобильный")},
        {QStringLiteral("STAT_CODE_1"), QStringLiteral("1101")},
        {QStringLiteral("ID_OKRB"), QStringLiteral("19.20.21.100")},
        {QStringLiteral("STAT_CODE_53"), QStringLiteral("53001")},
        {QStringLiteral("GRADE"), QStringLiteral("АИ-92-К5")},
        {QStringLiteral("STAT_CODE_55"), QStringLiteral("7301")},
        {QStringLiteral("ID_NAPRAV"), QStringLiteral("продажа")},
        {QStringLiteral("STAT_CODE_2"), QStringLiteral("2")},
        {QStringLiteral("ED_IZM"), QStringLiteral("т")},
        {QStringLiteral("STAT_CODE_58"), QStringLiteral("7701")},
        {QStringLiteral("DELIVERY_BASIS"), QStringLiteral("Франко-склад продавца")},
        {QStringLiteral("STAT_CODE_59"), QStringLiteral("8302")},
        {QStringLiteral("VAL_NAME_ENG"), QStringLiteral("BYN")},
        {QStringLiteral("STAT_CODE_15"), QStringLiteral("933")},
        {QStringLiteral("PRECISION"), QStringLiteral("2")},
        {QStringLiteral("STAT_CODE_17"), QStringLiteral("2")},
        {QStringLiteral("START_PRICE"), QStringLiteral("2400,5")},
        {QStringLiteral("LOT_VALUE"), QStringLiteral("120")},
        {QStringLiteral("price_step"), QStringLiteral("12")},
        {QStringLiteral("ACT"), QStringLiteral("20%")},
        {QStringLiteral("STAT_CODE_16"), QStringLiteral("20")},
        {QStringLiteral("SUM_NDS"), QStringLiteral("57612")},
        {QStringLiteral("price_without_nds"), QStringLiteral("288060")},
        {QStringLiteral("price_with_nds"), QStringLiteral("345672")},
        {QStringLiteral("USL_OPL"), QStringLiteral("Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки")},
        {QStringLiteral("delivery_period"), QStringLiteral("в течение 30 календарных дней с даты регистрации биржевой сделки")},
        {QStringLiteral("delivery_method"), QStringLiteral("с даты регистрации биржевой сделки")},
        {QStringLiteral("stat_code_50"), QStringLiteral("1")},
        {QStringLiteral("stat_term"), QStringLiteral("в течение 30 календарных дней")},
        {QStringLiteral("stat_code_49"), QStringLiteral("11")},
        {QStringLiteral("BASE_GOOD"), QStringLiteral("False")},
        {QStringLiteral("id_session"), QStringLiteral("512")},
        {QStringLiteral("id_stat_group"), QStringLiteral("11")},
        {QStringLiteral("id_type_market"), QStringLiteral("1")},
        {QStringLiteral("id_trader"), QStringLiteral("77")},
        {QStringLiteral("name_trader"), QStringLiteral("Ковалев Андрей Николаевич")},
        {QStringLiteral("id_saler"), QStringLiteral("12")},
        {QStringLiteral("name_saler"), QStringLiteral("ОАО \"Полесьенефтепродукт\"")},
        {QStringLiteral("name_client"), QStringLiteral("0000012001")},
        {QStringLiteral("name_fclient"), QStringLiteral("ОАО \"Полесьенефтепродукт\"")},
        {QStringLiteral("id_good"), QStringLiteral("1")},
    };
}

// 100 % prepayment within 5 bank days from the deal.
inline QStringList fullPrepaymentTerms()
{
    return {QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("1"),
            QStringLiteral("0"), {}, {}, {}, {}, {}, {}, {}};
}

// The view parameter string of a view with no filters: 13 visible columns
// besides the analogue column (14 with the reason of rejection).
inline QString viewParams(int session, const char *direction, const char *view, int trader, bool archive = false,
                          QMap<int, QString> filters = {}, std::optional<QString> analog = std::nullopt)
{
    ViewParamInput in;
    in.idSession = session;
    in.direction = QString::fromUtf8(direction);
    in.viewName = QString::fromUtf8(view);
    in.idTrader = trader;
    in.archive = archive;
    const int columns = in.viewName == QStringLiteral("Мои заявки, отклоненные отделом") ? 14 : 13;
    for (int i = 0; i < columns; ++i)
        in.filters.append(filters.value(i));
    in.analogFilter = analog;
    return BuildViewParamString(in);
}

// One page of a view as the views open it.
inline std::unique_ptr<ClientDataSet> viewPage(Tdata_Mod &dm, const QString &params, bool archive, int first, int last)
{
    auto ds = providerDataSet(dm, QStringLiteral("odpViewN"),
                              {in("VSPARAMS", params), in("vsFromOff", archive ? QStringLiteral("YES") : QString()),
                               in("VNFIRST", first), in("VNLAST", last), cursor("VpCursor"), outParam("VsRetStr")});
    ds->open();
    return ds;
}

// Lot numbers of the top-level rows of a page, in order.
inline QStringList lotNumbers(ClientDataSet &ds)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) {
        if (ds.fieldByName(u"ADD_GOOD").asInteger() == -1)
            out.append(ds.fieldByName(u"NUM_LOT").asString());
    }
    return out;
}

} // namespace tramelo::test
