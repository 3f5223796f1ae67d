/*
 * Holds the bid-loading interface's operation table and the generic and typed calls built on it. A
 * call by name looks up its row in the static table in operations(), rejects argument names that
 * are not in that row, and builds the parameter list in the table's order, coercing each value
 * with rpcArgument before handing it to the SOAP client. The typed wrappers send every parameter,
 * var ones with the caller's current value. They then copy any var part found in the reply back
 * into the caller's reference and take the function result from the part the message reports as
 * its result.
 */
#include "remote/vosk_LoaderIntf.h"

#include "platform/Errors.h"

namespace tramelo {

const QString Ivosk_Loader::kInterfaceId = QStringLiteral("{5ABB7C97-5158-49F9-8B0E-617CE85A7935}");
const QString Ivosk_Loader::kNamespace = QStringLiteral("urn:vosk_LoaderIntf-Ivosk_Loader");
const QString Ivosk_Loader::kEndpointPath = QStringLiteral("/soap/Ivosk_Loader");

// Linear scan that returns the first parameter whose name matches regardless of letter case, or
// nullptr when none does; the pointer aims into this operation's params vector.
const RpcParam *RpcOperation::param(QStringView n) const
{
    for (const RpcParam &p : params) {
        if (QStringView(p.name).compare(n, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// Built once, on the first call, as a function-local static, so pointers into it stay valid for
// the rest of the program. Within each row the parameters are sent in the order listed here. None
// of the six rows has an Out parameter, so invoke sends every listed parameter.
const std::vector<RpcOperation> &Ivosk_Loader::operations()
{
    using T = RpcParam::Type;
    using D = RpcParam::Dir;
    using R = RpcOperation::Result;
    static const std::vector<RpcOperation> ops = {
        {QStringLiteral("GetNsiData"),
         {{QStringLiteral("iFuncType"), T::Integer, D::In},
          {QStringLiteral("iStartId"), T::Integer, D::In},
          {QStringLiteral("sParam"), T::String, D::In},
          {QStringLiteral("iRezult"), T::Integer, D::Var}},
         R::StringArray},
        {QStringLiteral("GetNsiData1"),
         {{QStringLiteral("iFuncType"), T::Integer, D::In},
          {QStringLiteral("iIdTypeMarket"), T::Integer, D::In},
          {QStringLiteral("iStartId"), T::Integer, D::In},
          {QStringLiteral("sParam"), T::String, D::In},
          {QStringLiteral("iRezult"), T::Integer, D::Var}},
         R::StringArray},
        {QStringLiteral("GetNsiData2"),
         {{QStringLiteral("iBidType"), T::Integer, D::In},
          {QStringLiteral("iFuncType"), T::Integer, D::In},
          {QStringLiteral("iIdTypeMarket"), T::Integer, D::In},
          {QStringLiteral("iStartId"), T::Integer, D::In},
          {QStringLiteral("sParam"), T::String, D::In},
          {QStringLiteral("iGoodSize"), T::Integer, D::In},
          {QStringLiteral("DataArr"), T::StringArray, D::Const},
          {QStringLiteral("sRezult"), T::String, D::Var}},
         R::StringArray},
        {QStringLiteral("WriteLot"),
         {{QStringLiteral("iBidType"), T::Integer, D::In},
          {QStringLiteral("iIdTypeMarket"), T::Integer, D::In},
          {QStringLiteral("iGoodSize"), T::Integer, D::In},
          {QStringLiteral("iGoodsNumber"), T::Integer, D::In},
          {QStringLiteral("DataArr"), T::StringArray, D::Const},
          {QStringLiteral("usl_post_arr"), T::StringArray, D::Const},
          {QStringLiteral("sSessionKey"), T::String, D::Const},
          {QStringLiteral("ErrorMes"), T::String, D::Var}},
         R::Boolean},
        {QStringLiteral("GetViewBidCount"),
         {{QStringLiteral("sParams"), T::String, D::In},
          {QStringLiteral("iCount"), T::Integer, D::Var},
          {QStringLiteral("vsRetStr"), T::String, D::Var}},
         R::None},
        {QStringLiteral("GetViewBidCountN"),
         {{QStringLiteral("sParams"), T::String, D::In},
          {QStringLiteral("sFromOff"), T::String, D::In},
          {QStringLiteral("iCount"), T::Integer, D::Var},
          {QStringLiteral("vsRetStr"), T::String, D::Var}},
         R::None},
    };
    return ops;
}

// Matching ignores case, so "getnsidata" finds GetNsiData; nullptr when no row matches, which
// invoke turns into an exception.
const RpcOperation *Ivosk_Loader::operation(QStringView name)
{
    for (const RpcOperation &op : operations()) {
        if (QStringView(op.name).compare(name, Qt::CaseInsensitive) == 0)
            return &op;
    }
    return nullptr;
}

// Re-encodes the given value through the converter of the declared type, so the type on the wire
// follows the table, not the caller's value; an integer parameter given as a string is sent as an
// integer.
SoapValue rpcArgument(const RpcParam &p, const SoapValue &given)
{
    using T = RpcParam::Type;
    switch (p.type) {
    case T::Integer:
        return SoapValue::fromInt(given.toInt());
    case T::Double:
        return SoapValue::fromDouble(given.toDouble());
    case T::Boolean:
        return SoapValue::fromBool(given.toBool());
    case T::String:
        return SoapValue::fromString(given.toString());
    case T::StringArray:
        // A lot's DataArr runs to thousands of items: an array of strings
        // already built is taken as it is, not rebuilt item by item.
        if (given.isArray() && given.typeName() == QLatin1String("xsd:string") && given.typeNamespace().isEmpty())
            return given;
        // A null value becomes an empty array rather than being converted.
        return SoapValue::fromStringList(given.isNull() ? QStringList() : given.toStringList());
    }
    // Reached only when the type holds none of the five enumerators.
    return given;
}

// Both checks run before anything is sent, so an unknown operation or a misspelt argument name
// throws instead of the call going out with that argument dropped.
SoapMessage Ivosk_Loader::invoke(const QString &operationName, const QMap<QString, SoapValue> &args)
{
    const RpcOperation *op = operation(operationName);
    if (!op)
        throw Error(QStringLiteral("Ivosk_Loader has no operation %1").arg(operationName));
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        if (!op->param(it.key()))
            throw Error(QStringLiteral("%1 has no parameter %2").arg(op->name, it.key()));
    }
    // Parameters follow the table's order, not the key order of the args map.
    std::vector<SoapParam> params;
    for (const RpcParam &p : op->params) {
        if (p.dir == RpcParam::Dir::Out)
            continue; // out parameters are not sent
        SoapValue given;
        // Each key is compared against the parameter; if two keys differ only in case, the one
        // later in the map's key order wins.
        for (auto it = args.cbegin(); it != args.cend(); ++it) {
            if (it.key().compare(p.name, Qt::CaseInsensitive) == 0)
                given = it.value();
        }
        params.push_back({p.name, rpcArgument(p, given)});
    }
    // The table's spelling of the name is sent, whatever case the caller used.
    return m_client.call(op->name, params);
}

namespace {

// Empty list when the reply has no result part.
QStringList resultArray(const SoapMessage &m)
{
    // The reply of a function with var parameters has several parts; the
    // result is the one named return.
    const SoapValue *r = m.result();
    return r ? r->toStringList() : QStringList();
}

} // namespace

// iRezult goes out with its current value and is overwritten only when the reply carries a part of
// that name; otherwise the caller's value is kept.
QStringList Ivosk_Loader::GetNsiData(int iFuncType, int iStartId, const QString &sParam, int &iRezult)
{
    const SoapMessage m = invoke(QStringLiteral("GetNsiData"), {
        {QStringLiteral("iFuncType"), SoapValue::fromInt(iFuncType)},
        {QStringLiteral("iStartId"), SoapValue::fromInt(iStartId)},
        {QStringLiteral("sParam"), SoapValue::fromString(sParam)},
        {QStringLiteral("iRezult"), SoapValue::fromInt(iRezult)},
    });
    if (const SoapValue *v = m.part(u"iRezult"))
        iRezult = v->toInt();
    return resultArray(m);
}

// Same pattern as GetNsiData with the extra iIdTypeMarket argument.
QStringList Ivosk_Loader::GetNsiData1(int iFuncType, int iIdTypeMarket, int iStartId, const QString &sParam, int &iRezult)
{
    const SoapMessage m = invoke(QStringLiteral("GetNsiData1"), {
        {QStringLiteral("iFuncType"), SoapValue::fromInt(iFuncType)},
        {QStringLiteral("iIdTypeMarket"), SoapValue::fromInt(iIdTypeMarket)},
        {QStringLiteral("iStartId"), SoapValue::fromInt(iStartId)},
        {QStringLiteral("sParam"), SoapValue::fromString(sParam)},
        {QStringLiteral("iRezult"), SoapValue::fromInt(iRezult)},
    });
    if (const SoapValue *v = m.part(u"iRezult"))
        iRezult = v->toInt();
    return resultArray(m);
}

// sRezult follows the var pattern: sent as given, replaced only if the reply returns it.
QStringList Ivosk_Loader::GetNsiData2(int iBidType, int iFuncType, int iIdTypeMarket, int iStartId, const QString &sParam,
                                      int iGoodSize, const QStringList &DataArr, QString &sRezult)
{
    const SoapMessage m = invoke(QStringLiteral("GetNsiData2"), {
        {QStringLiteral("iBidType"), SoapValue::fromInt(iBidType)},
        {QStringLiteral("iFuncType"), SoapValue::fromInt(iFuncType)},
        {QStringLiteral("iIdTypeMarket"), SoapValue::fromInt(iIdTypeMarket)},
        {QStringLiteral("iStartId"), SoapValue::fromInt(iStartId)},
        {QStringLiteral("sParam"), SoapValue::fromString(sParam)},
        {QStringLiteral("iGoodSize"), SoapValue::fromInt(iGoodSize)},
        {QStringLiteral("DataArr"), SoapValue::fromStringList(DataArr)},
        {QStringLiteral("sRezult"), SoapValue::fromString(sRezult)},
    });
    if (const SoapValue *v = m.part(u"sRezult"))
        sRezult = v->toString();
    return resultArray(m);
}

// ErrorMes is copied back before the result is read, so it can hold server text even when the call
// returns false. The result is false both when the server returns false and when the reply has no
// result part.
bool Ivosk_Loader::WriteLot(int iBidType, int iIdTypeMarket, int iGoodSize, int iGoodsNumber, const QStringList &DataArr,
                            const QStringList &usl_post_arr, const QString &sSessionKey, QString &ErrorMes)
{
    const SoapMessage m = invoke(QStringLiteral("WriteLot"), {
        {QStringLiteral("iBidType"), SoapValue::fromInt(iBidType)},
        {QStringLiteral("iIdTypeMarket"), SoapValue::fromInt(iIdTypeMarket)},
        {QStringLiteral("iGoodSize"), SoapValue::fromInt(iGoodSize)},
        {QStringLiteral("iGoodsNumber"), SoapValue::fromInt(iGoodsNumber)},
        {QStringLiteral("DataArr"), SoapValue::fromStringList(DataArr)},
        {QStringLiteral("usl_post_arr"), SoapValue::fromStringList(usl_post_arr)},
        {QStringLiteral("sSessionKey"), SoapValue::fromString(sSessionKey)},
        {QStringLiteral("ErrorMes"), SoapValue::fromString(ErrorMes)},
    });
    if (const SoapValue *v = m.part(u"ErrorMes"))
        ErrorMes = v->toString();
    const SoapValue *r = m.result();
    return r && r->toBool();
}

// The operation has no result, so only the two var parts are read back; an absent part leaves that
// argument unchanged.
void Ivosk_Loader::GetViewBidCount(const QString &sParams, int &iCount, QString &vsRetStr)
{
    const SoapMessage m = invoke(QStringLiteral("GetViewBidCount"), {
        {QStringLiteral("sParams"), SoapValue::fromString(sParams)},
        {QStringLiteral("iCount"), SoapValue::fromInt(iCount)},
        {QStringLiteral("vsRetStr"), SoapValue::fromString(vsRetStr)},
    });
    if (const SoapValue *v = m.part(u"iCount"))
        iCount = v->toInt();
    if (const SoapValue *v = m.part(u"vsRetStr"))
        vsRetStr = v->toString();
}

// Like GetViewBidCount, with sFromOff sent as an extra in argument.
void Ivosk_Loader::GetViewBidCountN(const QString &sParams, const QString &sFromOff, int &iCount, QString &vsRetStr)
{
    const SoapMessage m = invoke(QStringLiteral("GetViewBidCountN"), {
        {QStringLiteral("sParams"), SoapValue::fromString(sParams)},
        {QStringLiteral("sFromOff"), SoapValue::fromString(sFromOff)},
        {QStringLiteral("iCount"), SoapValue::fromInt(iCount)},
        {QStringLiteral("vsRetStr"), SoapValue::fromString(vsRetStr)},
    });
    if (const SoapValue *v = m.part(u"iCount"))
        iCount = v->toInt();
    if (const SoapValue *v = m.part(u"vsRetStr"))
        vsRetStr = v->toString();
}

} // namespace tramelo
