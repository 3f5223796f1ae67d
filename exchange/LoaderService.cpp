/*
 * Serves the Ivosk_Loader SOAP operations over a shared BidData: dictionary lookups used while
 * filling in a bid, counts of lots matching a view query, and WriteLot, which checks a lot against
 * its bid template and stores it. Each handler reads its arguments by name from the SoapMessage,
 * holds the database mutex for the whole lookup or write, and answers with named SoapParams. A
 * malformed call becomes a client fault or a false result. Business refusals are thrown as Refusal
 * inside writeLot, caught at its end, and answered true with their text.
 * registerBidLoadingServices builds one BidData and shares it with AppServerService.
 */
#include "exchange/LoaderService.h"

#include "exchange/AppServerService.h"
#include "remote/vosk_LoaderIntf.h"

#include <QHash>

namespace tramelo::exchange {

// Text viewBidCount puts in vsRetStr when a valid query matches no lots.
const QString LoaderService::kNoBidsFound = QStringLiteral("По заданным условиям заявки не найдены");

namespace {

const QString kGoodsGroupsParam = QStringLiteral("70");
// The sParam value that getNsiData2 answers with the goods of group iStartId, compared as trimmed
// text.
const QString kGoodsParam = QStringLiteral("71");

// A missing part reads as 0, so an absent iStartId or market behaves as if 0 had been sent.
int intArg(const SoapMessage &m, QStringView name)
{
    const SoapValue *v = m.part(name);
    return v ? v->toInt() : 0;
}

// A missing part reads as an empty string.
QString stringArg(const SoapMessage &m, QStringView name)
{
    const SoapValue *v = m.part(name);
    return v ? v->toString() : QString();
}

// An absent or null array reads as empty, but a present value that is not an array is a client
// fault rather than an empty list.
QStringList arrayArg(const SoapMessage &m, QStringView name)
{
    const SoapValue *v = m.part(name);
    if (!v || v->isNull())
        return {};
    if (!v->isArray())
        throw ServiceFault(QStringLiteral("Параметр %1 должен быть массивом строк").arg(name),
                           {}, QStringLiteral("SOAP-ENV:Client"));
    return v->toStringList();
}

// Surrounding spaces are ignored, so " 71 " gives 71; ok is false for non-numeric text.
int dictionaryNumber(const QString &sParam, bool *ok)
{
    return sParam.trimmed().toInt(ok);
}

// A refusal the client shows as it is (the call itself went through).
struct Refusal {
    // Message answered to the client in ErrorMes.
    QString text;
};

} // namespace

// The same service answers under both paths; the static list is built once.
const QStringList &LoaderService::servicePaths()
{
    static const QStringList paths = {Ivosk_Loader::kEndpointPath,
                                      QStringLiteral("/vosk_LO/vosk_loader_serv.dll/soap/Ivosk_Loader")};
    return paths;
}

// WriteLot is registered through onRefusable and is the only handler that reads the raw
// ServiceRequest, checking it for a refusal; the other handlers ignore it.
LoaderService::LoaderService(std::shared_ptr<BidData> data)
    : RpcService(QStringLiteral("Ivosk_Loader"), Ivosk_Loader::kNamespace, servicePaths()), m_data(std::move(data))
{
    on(QStringLiteral("GetNsiData"), [this](const SoapMessage &m, const ServiceRequest &) { return getNsiData(m); });
    on(QStringLiteral("GetNsiData1"), [this](const SoapMessage &m, const ServiceRequest &) { return getNsiData1(m); });
    on(QStringLiteral("GetNsiData2"), [this](const SoapMessage &m, const ServiceRequest &) { return getNsiData2(m); });
    onRefusable(QStringLiteral("WriteLot"),
                [this](const SoapMessage &m, const ServiceRequest &raw) { return writeLot(m, raw); });
    on(QStringLiteral("GetViewBidCount"),
       [this](const SoapMessage &m, const ServiceRequest &) { return viewBidCount(m, false); });
    on(QStringLiteral("GetViewBidCountN"),
       [this](const SoapMessage &m, const ServiceRequest &) { return viewBidCount(m, true); });
}

// GetNsiData: sParam names the dictionary, iStartId the session (70), the
// goods group (71) or the good whose items are wanted; every market.
// iRezult is the number of pairs, -1 for an unknown dictionary.
std::vector<SoapParam> LoaderService::getNsiData(const SoapMessage &m)
{
    std::lock_guard lock(m_data->db().mutex());
    bool ok = false;
    const int dict = dictionaryNumber(stringArg(m, u"sParam"), &ok);
    // known starts as the parse result, so an unparsable sParam skips the lookup and reports -1;
    // otherwise dictionaryPairs reports through known.
    bool known = ok;
    const QStringList pairs = ok ? m_data->dictionaryPairs(dict, intArg(m, u"iStartId"), 0, {}, &known) : QStringList();
    // pairs is a flat list of two strings per entry, so 6 strings give iRezult 3.
    return {{QStringLiteral("return"), SoapValue::fromStringList(pairs)},
            {QStringLiteral("iRezult"), SoapValue::fromInt(known ? int(pairs.size() / 2) : -1)}};
}

// GetNsiData1: function 0 with "70" lists the goods groups of session
// iStartId; other dictionaries as in GetNsiData, for the given market.
std::vector<SoapParam> LoaderService::getNsiData1(const SoapMessage &m)
{
    std::lock_guard lock(m_data->db().mutex());
    bool ok = false;
    const int dict = dictionaryNumber(stringArg(m, u"sParam"), &ok);
    bool known = ok;
    const QStringList pairs =
        ok ? m_data->dictionaryPairs(dict, intArg(m, u"iStartId"), intArg(m, u"iIdTypeMarket"), {}, &known) : QStringList();
    return {{QStringLiteral("return"), SoapValue::fromStringList(pairs)},
            {QStringLiteral("iRezult"), SoapValue::fromInt(known ? int(pairs.size() / 2) : -1)}};
}

// GetNsiData2: "71" lists the goods of group iStartId; any other sParam is
// the dictionary of the template column iFuncType, answered for the good
// iStartId and the row in DataArr (a dependent dictionary takes its parent
// value from the code column of the row's field of the parent dictionary).
std::vector<SoapParam> LoaderService::getNsiData2(const SoapMessage &m)
{
    // Arguments are read and checked before the lock is taken, so a fault from arrayArg or the
    // size check is thrown without holding it.
    const int bidType = intArg(m, u"iBidType");
    const int market = intArg(m, u"iIdTypeMarket");
    const int startId = intArg(m, u"iStartId");
    const QString sParam = stringArg(m, u"sParam");
    const int goodSize = intArg(m, u"iGoodSize");
    const QStringList row = arrayArg(m, u"DataArr");
    // DataArr holds identifier/value pairs, so its length must equal iGoodSize and be even: 6
    // elements with iGoodSize 6 pass, 5 with 5 fail.
    if (goodSize != row.size() || row.size() % 2 != 0)
        throw ServiceFault(QStringLiteral("Размер строки заявки (%1) не совпадает с iGoodSize (%2)")
                               .arg(row.size()).arg(goodSize),
                           {}, QStringLiteral("SOAP-ENV:Client"));

    std::lock_guard lock(m_data->db().mutex());
    QString message;
    QStringList pairs;
    bool ok = false;
    const int dict = dictionaryNumber(sParam, &ok);
    // A non-numeric sParam gets an empty list with the not-found text in sRezult instead of a
    // fault.
    if (!ok) {
        message = QStringLiteral("Справочник \"%1\" не найден").arg(sParam);
    } else if (sParam.trimmed() == kGoodsParam) {
        // The goods list ignores DataArr and any parent dictionary.
        pairs = m_data->dictionaryPairs(71, startId, market, {});
    } else {
        QString parentCode;
        // parentDictionary gives 0 for an independent dictionary, which skips the row scan and
        // leaves parentCode empty.
        if (const int parent = m_data->parentDictionary(dict)) {
            // Values of the row by field identifier.
            QHash<QString, QString> values;
            // When an identifier repeats, the later value overwrites the earlier one.
            for (qsizetype i = 0; i + 1 < row.size(); i += 2)
                values.insert(row[i], row[i + 1]);
            const QList<TemplateField> fields = m_data->bidTemplate(bidType, market);
            // The parent's code sits in the column right after the one that uses the parent
            // dictionary, so the loop stops one short of the end and the first match wins; if
            // field 3 uses the parent, the value sent under field 4's id is taken.
            for (int c = 0; c + 1 < fields.size(); ++c) {
                if (fields[c].dictNumber == parent) {
                    parentCode = values.value(QString::number(fields[c + 1].id)).trimmed();
                    break;
                }
            }
        }
        // dictionaryPairs clears known for a dictionary it does not have, which sets the not-found
        // message.
        bool known = true;
        pairs = m_data->dictionaryPairs(dict, startId, market, parentCode, &known);
        if (!known)
            message = QStringLiteral("Справочник \"%1\" не найден").arg(sParam);
    }
    return {{QStringLiteral("return"), SoapValue::fromStringList(pairs)},
            {QStringLiteral("sRezult"), SoapValue::fromString(message)}};
}

std::vector<SoapParam> LoaderService::viewBidCount(const SoapMessage &m, bool withArchive)
{
    const QString params = stringArg(m, u"sParams");
    // The archive flag is set only for GetViewBidCountN with sFromOff equal to YES, ignoring case
    // and surrounding spaces; GetViewBidCount never sets it.
    const bool archive = withArchive && stringArg(m, u"sFromOff").trimmed().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    std::lock_guard lock(m_data->db().mutex());
    const ViewQuery q = ViewQuery::parse(params, archive);
    // An invalid query counts 0 and gets its own message instead of kNoBidsFound.
    const int count = q.valid ? int(m_data->viewLots(q).size()) : 0;
    QString text;
    if (!q.valid)
        text = QStringLiteral("Неверные параметры запроса заявок");
    else if (count == 0)
        text = kNoBidsFound;
    return {{QStringLiteral("iCount"), SoapValue::fromInt(count)},
            {QStringLiteral("vsRetStr"), SoapValue::fromString(text)}};
}

namespace {

// One lot position, keyed by lower-cased template field name so lookups in any case match.
struct Position {
    QHash<QString, QString> values; // lower-cased field name -> value as sent

    // An absent field reads as empty, so has() is needed to tell absence from an empty value.
    QString operator[](const QString &name) const { return values.value(name.toLower()); }
    bool has(const QString &name) const { return values.contains(name.toLower()); }
};

QString headerOf(const TemplateField &f)
{
    // Falls back to the field name when no header is set.
    return f.nameHeader.isEmpty() ? f.name : f.nameHeader;
}

// Accepts only the two direction words, ignoring case; callers trim first.
bool isDirection(const QString &v)
{
    return v.compare(QStringLiteral("покупка"), Qt::CaseInsensitive) == 0
        || v.compare(QStringLiteral("продажа"), Qt::CaseInsensitive) == 0;
}

} // namespace

// WriteLot. A malformed call (unknown template, sizes that do not add up,
// identifiers out of template order) is answered false; a bid the exchange
// does not take is answered true with the reason in ErrorMes; an accepted
// bid true with an empty ErrorMes.
std::vector<SoapParam> LoaderService::writeLot(const SoapMessage &m, const ServiceRequest &raw)
{
    const auto reply = [](bool result, const QString &text) {
        return std::vector<SoapParam>{{QStringLiteral("return"), SoapValue::fromBool(result)},
                                      {QStringLiteral("ErrorMes"), SoapValue::fromString(text)}};
    };
    // A refusal already attached to the request is answered false before any argument is read.
    if (raw.refusal)
        return reply(false, *raw.refusal);

    const int bidType = intArg(m, u"iBidType");
    const int market = intArg(m, u"iIdTypeMarket");
    const int goodSize = intArg(m, u"iGoodSize");
    const int goodsNumber = intArg(m, u"iGoodsNumber");
    const QStringList data = arrayArg(m, u"DataArr");
    const QStringList terms = arrayArg(m, u"usl_post_arr");
    const QString key = stringArg(m, u"sSessionKey");

    Database &db = m_data->db();
    // One lock covers both the checks and the write, so the lot number chosen below and the
    // inserts are not interleaved with other writers that take this mutex.
    std::lock_guard lock(db.mutex());

    const QList<TemplateField> fields = m_data->bidTemplate(bidType, market);
    if (fields.isEmpty())
        return reply(false, QStringLiteral("Шаблон заявки для товарной группы %1 не найден.").arg(bidType));
    const int F = int(fields.size());
    // DataArr lists each position's F fields as identifier/value pairs in template order: 2
    // positions of a 5-field template need iGoodSize 20 and 20 elements. qint64 keeps the product
    // from overflowing int.
    if (goodsNumber < 1 || qint64(goodSize) != qint64(goodsNumber) * F * 2 || data.size() != goodSize)
        return reply(false, QStringLiteral("Неверный размер данных заявки: позиций %1, полей %2, элементов %3 (ожидалось %4).")
                                .arg(goodsNumber).arg(F).arg(data.size()).arg(qint64(goodsNumber) * F * 2));
    // The 13 payment-term strings are bound in order to the 13 term columns inserted at the end.
    if (terms.size() != 13)
        return reply(false, QStringLiteral("Неверное число условий оплаты: %1 вместо 13.").arg(terms.size()));

    QList<Position> positions;
    for (int p = 0; p < goodsNumber; ++p) {
        Position pos;
        for (int c = 0; c < F; ++c) {
            // The identifier of field c in position p is at 2*(p*F+c) and its value follows it:
            // with F=5, p=1 and c=2 read elements 14 and 15.
            const qsizetype at = 2 * (qsizetype(p) * F + c);
            if (data[at] != QString::number(fields[c].id))
                return reply(false, QStringLiteral("Поле %1 позиции %2 не соответствует шаблону заявки.")
                                        .arg(c + 1).arg(p + 1));
            // Fields with the same name in any case share one key, and the later value wins.
            pos.values.insert(fields[c].name.toLower(), data[at + 1]);
        }
        positions.append(pos);
    }

    // From here each business check throws Refusal before anything is written, and the catch
    // answers true with its text.
    try {
        const auto owner = m_data->keyOwner(key);
        if (!owner)
            throw Refusal{QStringLiteral("Сеанс работы с торговой системой недействителен. Выполните вход в систему повторно.")};

        const Position &lot = positions.first();
        bool ok = false;
        // The session comes from the first position; other positions may leave it blank but may
        // not name a different one.
        const int idSession = lot[QStringLiteral("id_session")].trimmed().toInt(&ok);
        if (!ok)
            throw Refusal{QStringLiteral("В заявке не указана торговая сессия.")};
        for (const Position &p : positions) {
            const QString s = p[QStringLiteral("id_session")].trimmed();
            if (!s.isEmpty() && s.toInt() != idSession)
                throw Refusal{QStringLiteral("Позиции лота относятся к разным торговым сессиям.")};
        }
        const auto session = m_data->session(idSession);
        if (!session)
            throw Refusal{QStringLiteral("Торговая сессия №%1 не найдена.").arg(idSession)};
        if (!session->acceptsBids())
            throw Refusal{QStringLiteral("На сессию №%1 завершена процедура приема заявок. Заявка не может быть принята.")
                              .arg(idSession)};
        if (session->market != market)
            throw Refusal{QStringLiteral("Тип рынка заявки не соответствует торговой сессии №%1.").arg(idSession)};
        // bidType is used as the goods group, which must be attached to the session; an empty name
        // means it is not.
        const QString groupName = db.scalar(QStringLiteral(
            "SELECT g.name FROM session_goods_groups sg JOIN goods_groups g ON g.id_stat_group = sg.id_stat_group "
            "WHERE sg.id_session = ? AND sg.id_stat_group = ?"), {idSession, bidType}).toString();
        if (groupName.isEmpty())
            throw Refusal{QStringLiteral("Товарная группа %1 не торгуется на сессии №%2.").arg(bidType).arg(idSession)};

        // The bid is filed by the key's trader for the key's firm.
        const QString sentTrader = lot[QStringLiteral("id_trader")].trimmed();
        // A blank trader or firm is accepted; the stored row always takes both from the key's
        // owner.
        if (!sentTrader.isEmpty() && sentTrader != QString::number(owner->idTrader))
            throw Refusal{QStringLiteral("Заявка подана от имени другого трейдера.")};
        const QString sentFirm = lot[QStringLiteral("id_saler")].trimmed();
        if (!sentFirm.isEmpty() && sentFirm != QString::number(owner->idFirm))
            throw Refusal{QStringLiteral("Заявка подана от имени другого участника биржевой торговли.")};

        for (int p = 0; p < positions.size(); ++p) {
            const Position &pos = positions[p];
            for (const TemplateField &f : fields) {
                const QString v = pos[f.name].trimmed();
                if (f.required && v.isEmpty())
                    throw Refusal{QStringLiteral("Не заполнено поле \"%1\" (позиция %2).").arg(headerOf(f)).arg(p + 1)};
                // Editor types 7 and 8 must hold a non-negative number; START_PRICE and LOT_VALUE
                // must be above zero, so 0 is refused there but allowed in other fields.
                if ((f.editorType == 7 || f.editorType == 8) && !v.isEmpty()) {
                    const auto n = BidData::parseNumber(v);
                    const bool positive = f.name.compare(QLatin1String("START_PRICE"), Qt::CaseInsensitive) == 0
                        || f.name.compare(QLatin1String("LOT_VALUE"), Qt::CaseInsensitive) == 0;
                    if (!n || *n < 0 || (positive && *n <= 0))
                        throw Refusal{QStringLiteral("Неверное значение поля \"%1\" (позиция %2): %3.")
                                          .arg(headerOf(f)).arg(p + 1).arg(v)};
                }
            }
            if (pos.has(QStringLiteral("ID_NAPRAV")) && !isDirection(pos[QStringLiteral("ID_NAPRAV")].trimmed()))
                throw Refusal{QStringLiteral("Неверно указано направление сделки (позиция %1).").arg(p + 1)};
            // Each position's direction must equal the first one's, ignoring case; when the field
            // is absent everywhere both sides are empty and match.
            if (pos[QStringLiteral("ID_NAPRAV")].trimmed().compare(lot[QStringLiteral("ID_NAPRAV")].trimmed(),
                                                                   Qt::CaseInsensitive) != 0)
                throw Refusal{QStringLiteral("Позиции лота должны иметь одно направление сделки.")};
            // The good, when the first field lists the goods of the group.
            if (fields.size() > 1 && fields[0].dictNumber == 71) {
                const QString code = pos[fields[1].name].trimmed();
                // An empty code skips the check; the code is compared as an integer, so
                // non-numeric text is looked up as 0.
                if (!code.isEmpty()
                    && db.scalar(QStringLiteral("SELECT 1 FROM goods WHERE code = ? AND id_stat_group = ?"),
                                 {code.toLongLong(), bidType}).isNull())
                    throw Refusal{QStringLiteral("Товар \"%1\" не относится к товарной группе \"%2\".")
                                      .arg(pos[fields[0].name], groupName)};
            }
        }

        // Payment terms: shares in percent that add up to 100.
        const auto share = [&terms](int i, bool *present) -> int {
            const QString t = terms[i].trimmed();
            *present = !t.isEmpty();
            bool okShare = false;
            const int v = t.toInt(&okShare);
            return *present ? (okShare ? v : -1) : 0;
        };
        bool hasPrep = false, hasDeferred = false;
        const int prep = share(1, &hasPrep);
        const int deferred = share(5, &hasDeferred);
        if ((hasPrep && (prep < 0 || prep > 100)) || (hasDeferred && (deferred < 0 || deferred > 100))
            || (hasPrep && hasDeferred && prep + deferred != 100))
            throw Refusal{QStringLiteral("Неверно заданы условия оплаты: предоплата %1%, отсрочка %2%.")
                              .arg(terms[1], terms[5])};

        // Acting for a client of a broker: the client must be the broker's
        // and have an agreement with it.
        QVariant clientFirm;
        const QString clientReg = lot[QStringLiteral("name_client")].trimmed();
        const QString ownReg = db.scalar(QStringLiteral("SELECT reg_number FROM firms WHERE id_firm = ?"), {owner->idFirm}).toString();
        // The broker checks apply only when the owner's firm type is 2 and name_client holds a
        // registration number other than the owner's own.
        if (m_data->firmType(owner->idFirm).toInt() == 2 && !clientReg.isEmpty() && clientReg != ownReg) {
            clientFirm = db.scalar(QStringLiteral(
                "SELECT bc.id_firm_client FROM broker_clients bc JOIN firms f ON f.id_firm = bc.id_firm_client "
                "WHERE bc.id_firm_broker = ? AND f.reg_number = ?"), {owner->idFirm, clientReg});
            if (clientFirm.isNull())
                throw Refusal{QStringLiteral("Клиент с регистрационным номером %1 не обслуживается брокером.").arg(clientReg)};
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM client_agreements WHERE id_firm_broker = ? AND id_firm_client = ?"),
                          {owner->idFirm, clientFirm}).toInt() == 0)
                throw Refusal{QStringLiteral("У клиента с регистрационным номером %1 отсутствует договор комиссии или договор поручения с брокером.")
                                  .arg(clientReg)};
        }
        QVariant branch;
        const QString branchText = lot[QStringLiteral("id_firm_branch")].trimmed();
        if (!branchText.isEmpty()) {
            // The branch must belong to the client firm when acting for one, and to the owner's
            // firm otherwise.
            const QVariant branchFirm = clientFirm.isNull() ? QVariant(owner->idFirm) : clientFirm;
            branch = db.scalar(QStringLiteral("SELECT id_firm_branch FROM firm_branches WHERE id_firm_branch = ? AND id_firm = ?"),
                               {branchText.toLongLong(), branchFirm});
            if (branch.isNull())
                throw Refusal{QStringLiteral("Обособленное структурное подразделение %1 не относится к участнику.").arg(branchText)};
        }

        // A lot number of this session: the owner changes the lot in place.
        const QString numLot = lot[QStringLiteral("num_lot")].trimmed();
        QVariant keepId, analogOf;
        if (!numLot.isEmpty()) {
            // add_good = -1 marks a lot's head row; its id_good is the lot id that the other
            // position rows point to through add_good.
            const ResultSet existing = db.query(QStringLiteral(
                "SELECT id_good, id_trader, analog_of FROM lot_rows WHERE id_session = ? AND num_lot = ? AND add_good = -1"),
                {idSession, numLot});
            if (existing.isEmpty())
                throw Refusal{QStringLiteral("Лот №%1 не найден на сессии №%2.").arg(numLot).arg(idSession)};
            // Only the trader who filed the lot may replace it.
            if (existing.value(0, u"id_trader").toInt() != owner->idTrader)
                throw Refusal{QStringLiteral("Лот №%1 подан другим трейдером и не может быть изменен.").arg(numLot)};
            keepId = existing.value(0, u"id_good");
            analogOf = existing.value(0, u"analog_of");
        }

        // In one transaction, replacing a lot deletes its terms, head row and position rows, then
        // reinserts them under the same id_good and number, keeping analog_of.
        db.transaction([&] {
            QString number = numLot;
            if (keepId.isValid()) {
                db.exec(QStringLiteral("DELETE FROM lot_payment_terms WHERE id_good = ?"), {keepId});
                db.exec(QStringLiteral("DELETE FROM lot_rows WHERE add_good = ? OR id_good = ?"), {keepId, keepId});
            } else {
                // A new lot gets the highest numeric num_lot of the session's head rows plus one:
                // lots 1, 2 and 7 give 8, and a session's first lot gets 1.
                number = db.scalar(QStringLiteral(
                    "SELECT COALESCE(MAX(CAST(num_lot AS INTEGER)), 0) + 1 FROM lot_rows WHERE id_session = ? AND add_good = -1"),
                    {idSession}).toString();
            }
            // Only template fields that are also lot_rows text columns are stored, each once,
            // under a quoted column name.
            QStringList textColumns;
            for (const TemplateField &f : fields) {
                const QString c = f.name.toLower();
                if (m_data->lotTextColumns().contains(c) && !textColumns.contains(c))
                    textColumns.append(c);
            }
            qint64 lotId = 0;
            for (int p = 0; p < positions.size(); ++p) {
                QStringList columns = {QStringLiteral("add_good"), QStringLiteral("position"), QStringLiteral("id_session"),
                                       QStringLiteral("id_stat_group"), QStringLiteral("id_type_market"),
                                       QStringLiteral("id_trader"), QStringLiteral("id_firm"), QStringLiteral("id_firm_client"),
                                       QStringLiteral("id_firm_branch"), QStringLiteral("num_lot"), QStringLiteral("analog_of")};
                // Position 0 is the head row; later positions point add_good at its id and carry
                // no analog_of.
                QVariantList binds = {p == 0 ? QVariant(-1) : QVariant(lotId), p, idSession, bidType, market,
                                      owner->idTrader, owner->idFirm, clientFirm, branch, number,
                                      p == 0 ? analogOf : QVariant()};
                // A replaced lot's head row is reinserted under its old id_good, so the lot id
                // stays the same.
                if (p == 0 && keepId.isValid()) {
                    columns.append(QStringLiteral("id_good"));
                    binds.append(keepId);
                }
                for (const QString &c : textColumns) {
                    const QString v = positions[p].values.value(c);
                    columns.append(QLatin1Char('"') + c + QLatin1Char('"'));
                    // Empty values are stored as NULL.
                    binds.append(v.isEmpty() ? QVariant() : QVariant(v));
                }
                // One placeholder per column, so the fixed columns plus the text columns always
                // match binds.
                QString marks = QStringLiteral("?");
                for (int i = 1; i < columns.size(); ++i)
                    marks += QStringLiteral(", ?");
                db.exec(QStringLiteral("INSERT INTO lot_rows (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks),
                        binds);
                if (p == 0)
                    lotId = keepId.isValid() ? keepId.toLongLong() : db.lastInsertId();
            }
            // The lot id plus the 13 terms fill the 14 placeholders, with blank terms stored as
            // NULL.
            QVariantList termBinds{lotId};
            for (const QString &t : terms)
                termBinds.append(t.isEmpty() ? QVariant() : QVariant(t));
            db.exec(QStringLiteral(
                "INSERT INTO lot_payment_terms (id_good, deliveries, prepayment, prepayment_term, prepayment_moment, "
                "prepayment_day, deferred_1, deferred_term_1, deferred_2, deferred_term_2, deferred_moment, deferred_day, "
                "prepayment_date, deferred_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), termBinds);
        });
    } catch (const Refusal &r) {
        // A refusal is still a successful call: true with the reason, and nothing written.
        return reply(true, r.text);
    }
    return reply(true, QString());
}

void registerBidLoadingServices(ExchangeServer &server, Database &db, const QString &viewTemplateSet)
{
    // One BidData is shared by both services.
    auto data = std::make_shared<BidData>(db, viewTemplateSet);
    server.addService(std::make_unique<AppServerService>(data));
    server.addService(std::make_unique<LoaderService>(data));
}

} // namespace tramelo::exchange
