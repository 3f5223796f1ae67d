#pragma once

#include "exchange/Database.h"
#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The login service (ILogin at /soap/ILoginSRV): server time, one-time keys,
// the password login and the signature login (detached CMS over the one-time
// key, from the test keyring's CA, signed at this service's time) that issue
// session keys into session_keys. The SMS login answers that it is not
// supported.
class LoginService : public RpcService {
public:
    static const QString kName; // "ILogin", for the test control

    // signingTimeToleranceSec: how far the signing time of a key-store or
    // crypto-service signature may be from this service's clock (0: any).
    explicit LoginService(Database &db, int signingTimeToleranceSec = 300);

private:
    std::vector<SoapParam> loginByPassword(const SoapMessage &request);
    std::vector<SoapParam> loginBySignature(const SoapMessage &request);
    std::vector<SoapParam> getTempKey();
    QString issueSessionKey(qint64 trader, qint64 firm);
    std::vector<SoapParam> authorizedUser(const ResultSet &rs);

    Database &m_db;
    int m_signingTimeToleranceSec;
};

} // namespace tramelo::exchange
