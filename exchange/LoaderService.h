#pragma once

#include "exchange/BidData.h"
#include "exchange/ExchangeServer.h"

#include <memory>

namespace tramelo::exchange {

// The bid-loading interface Ivosk_Loader: reference lists, bid writing and
// bid counting, at "/soap/Ivosk_Loader" and the design-time alias. Replies
// above the server's threshold are compressed.
class LoaderService : public RpcService {
public:
    explicit LoaderService(std::shared_ptr<BidData> data);
    bool compressesReplies() const override { return true; }

    static const QStringList &servicePaths();

    // Texts the service answers with.
    static const QString kNoBidsFound;

private:
    std::vector<SoapParam> getNsiData(const SoapMessage &m);
    std::vector<SoapParam> getNsiData1(const SoapMessage &m);
    std::vector<SoapParam> getNsiData2(const SoapMessage &m);
    std::vector<SoapParam> writeLot(const SoapMessage &m, const ServiceRequest &raw);
    std::vector<SoapParam> viewBidCount(const SoapMessage &m, bool withArchive);

    std::shared_ptr<BidData> m_data;
};

// Adds both channels of the bid-loading service (the remote-dataset channel
// first: it claims its requests by SOAPAction) sharing one BidData, which
// serves the given set of view templates.
void registerBidLoadingServices(ExchangeServer &server, Database &db,
                                const QString &viewTemplateSet = QStringLiteral("full"));

} // namespace tramelo::exchange
