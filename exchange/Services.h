#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// What the services start with besides the server's own options.
struct ServiceOptions {
    // The set of view templates the bid views are served (see BidData).
    QString viewTemplateSet = QStringLiteral("full");
};

// Adds every service of the local exchange to the server.
void registerServices(ExchangeServer &server, Database &db, const ServiceOptions &options = {});

} // namespace tramelo::exchange
