#pragma once

#include "exchange/BidData.h"
#include "exchange/ExchangeServer.h"
#include "platform/ClientDataSet.h"

#include <functional>
#include <memory>

namespace tramelo::exchange {

// The remote-dataset channel of the bid-loading service: the operations of
// the application-server interface (SAS_GetRecords, SAS_Execute,
// SAS_GetParams, SAS_GetProviderNames) over the named providers, on the same
// paths as Ivosk_Loader. It claims the requests whose SOAPAction is the
// interface's (or, without SOAPAction, whose operation is a SAS_ one).
// SAS_ApplyUpdates, SAS_DataRequest and SAS_RowRequest answer a fault: no
// client of this exchange sends them.
class AppServerService : public RpcService {
public:
    explicit AppServerService(std::shared_ptr<BidData> data);
    bool compressesReplies() const override { return true; }
    bool accepts(const ServiceRequest &request) const override;

    static const QString kSoapAction;

    struct ParamDecl {
        QString name;
        FieldType type;
        ParamType direction;
    };
    class Call;
    struct Provider {
        QString name;
        QList<ParamDecl> params;
        std::function<DataPacket(Call &)> run;
    };

    // Providers this channel serves, in the order SAS_GetProviderNames lists them.
    QStringList providerNames() const;

private:
    std::vector<SoapParam> getRecords(const SoapMessage &m);
    std::vector<SoapParam> execute(const SoapMessage &m);
    std::vector<SoapParam> getParams(const SoapMessage &m);
    const Provider &provider(const QString &name) const;
    DataPacket run(const Provider &p, Params &params);
    void addProviders();

    std::shared_ptr<BidData> m_data;
    QList<Provider> m_providers;
};

} // namespace tramelo::exchange
