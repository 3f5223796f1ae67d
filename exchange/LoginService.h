#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The login service (ILogin at /soap/ILoginSRV): server time, one-time keys,
// and the password login that issues session keys into session_keys. The
// signature and SMS logins answer that they are not supported.
class LoginService : public RpcService {
public:
    static const QString kName; // "ILogin", for the test control

    explicit LoginService(Database &db);

    // Day count from 30 December 1899 with the time of day as the fraction.
    static double oleDate(const QDateTime &t);

private:
    std::vector<SoapParam> loginByPassword(const SoapMessage &request);
    std::vector<SoapParam> getTempKey();
    QString issueSessionKey(qint64 trader, qint64 firm);

    Database &m_db;
};

} // namespace tramelo::exchange
