#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The update service IUpdateSrv: judges a program's version by the rules of
// the update_rules table and hands out its download address (seed
// 0070_update_service.sql). Unknown programs get code 1 with a reason. Every
// operation answers the test control's refuse mode with code 1 and the reason.
class UpdateService : public RpcService {
public:
    static const QString kPath; // /soap/IUpdateSrv

    UpdateService(ExchangeServer &server, Database &db);

    struct Verdict {
        int code = 0;
        QString message;
    };
    // The answer for a version of the program registered under softwareId.
    Verdict judge(const QString &softwareId, const QString &version);

private:
    Verdict judgeByModule(const QString &moduleName, const QString &version);
    // Download address of a program, or a refusal (code 1) in verdict.
    QString downloadUrl(const QString &softwareId, Verdict &verdict);
    QString softwareIdOfModule(const QString &moduleName);

    ExchangeServer &m_server;
    Database &m_db;
};

// -1, 0 or 1 as version a is below, equal to or above b, comparing dotted
// numbers part by part (missing parts count as 0); ok is false when either is
// not a dotted number.
int compareVersions(const QString &a, const QString &b, bool *ok);

} // namespace tramelo::exchange
