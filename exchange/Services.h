#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// Adds every service of the local exchange to the server.
void registerServices(ExchangeServer &server, Database &db);

} // namespace tramelo::exchange
