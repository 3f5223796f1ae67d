#pragma once

#include "platform/SoapClient.h"

#include <QMap>
#include <QStringList>

namespace tramelo {

// Description of one operation of an RPC interface: parameter names, types and
// directions in declaration order, and the result type. Shared by the client
// proxy, the diagnostics tool and the local exchange.
struct RpcParam {
    enum class Type { Integer, Double, Boolean, String, StringArray };
    enum class Dir { In, Const, Var, Out };
    QString name;
    Type type;
    Dir dir;
};

struct RpcOperation {
    QString name;
    std::vector<RpcParam> params;
    enum class Result { None, Boolean, StringArray } result = Result::None;

    const RpcParam *param(QStringView name) const; // letters' case ignored
};

// The bid-loading interface of the application server, called over the SOAP
// client it is given. Each call blocks until the reply is parsed; transport
// failures and faults are raised as exceptions.
class Ivosk_Loader {
public:
    static const QString kInterfaceId; // {5ABB7C97-5158-49F9-8B0E-617CE85A7935}
    static const QString kNamespace;   // urn:vosk_LoaderIntf-Ivosk_Loader
    static const QString kEndpointPath; // /soap/Ivosk_Loader
    // The six operations in the order of their slots.
    static const std::vector<RpcOperation> &operations();
    static const RpcOperation *operation(QStringView name);

    explicit Ivosk_Loader(SoapClient &client) : m_client(client) {}

    QStringList GetNsiData(int iFuncType, int iStartId, const QString &sParam, int &iRezult);
    QStringList GetNsiData1(int iFuncType, int iIdTypeMarket, int iStartId, const QString &sParam, int &iRezult);
    QStringList GetNsiData2(int iBidType, int iFuncType, int iIdTypeMarket, int iStartId, const QString &sParam,
                            int iGoodSize, const QStringList &DataArr, QString &sRezult);
    bool WriteLot(int iBidType, int iIdTypeMarket, int iGoodSize, int iGoodsNumber, const QStringList &DataArr,
                  const QStringList &usl_post_arr, const QString &sSessionKey, QString &ErrorMes);
    void GetViewBidCount(const QString &sParams, int &iCount, QString &vsRetStr);
    void GetViewBidCountN(const QString &sParams, const QString &sFromOff, int &iCount, QString &vsRetStr);

    // Generic call by operation name: arguments by parameter name (letters'
    // case ignored); out parameters need no argument, a missing in or var
    // argument is sent as its type's empty value. Used by the typed calls
    // above and by the diagnostics tool.
    SoapMessage invoke(const QString &operation, const QMap<QString, SoapValue> &args);

private:
    SoapClient &m_client;
};

// Encodes an argument of the given parameter type.
SoapValue rpcArgument(const RpcParam &p, const SoapValue &given);

} // namespace tramelo
