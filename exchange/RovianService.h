#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The path-discovery service IRovianSrv: answers GetDllPathAndMenu from the
// discovery_answers table, with the exchange's own address put into the
// address lines. Unknown software or menu identifiers are refused (false and
// a reason), as is any request while the test control's refuse mode is on.
class RovianService : public RpcService {
public:
    static const QString kPath; // /scripts/RovianSrv.dll/soap/IRovianSrv

    RovianService(ExchangeServer &server, Database &db);


private:
    std::vector<SoapParam> getDllPathAndMenu(const SoapMessage &request, const ServiceRequest &raw);

    ExchangeServer &m_server;
    Database &m_db;
};

} // namespace tramelo::exchange
