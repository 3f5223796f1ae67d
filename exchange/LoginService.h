#pragma once

#include "exchange/Database.h"
#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The login service (ILogin at /soap/ILoginSRV): server time, one-time keys,
// the password login and the signature login (detached CMS over the one-time
// key, from the test keyring's CA) that issue session keys into session_keys.
// The SMS login answers that it is not supported.
class LoginService : public RpcService {
public:
    static const QString kName; // "ILogin", for the test control

    explicit LoginService(Database &db);

    // Day count from 30 December 1899 with the time of day as the fraction.
    static double oleDate(const QDateTime &t);

private:
    std::vector<SoapParam> loginByPassword(const SoapMessage &request);
    std::vector<SoapParam> loginBySignature(const SoapMessage &request);
    std::vector<SoapParam> getTempKey();
    QString issueSessionKey(qint64 trader, qint64 firm);
    std::vector<SoapParam> authorizedUser(const ResultSet &rs);

    Database &m_db;
};

} // namespace tramelo::exchange
