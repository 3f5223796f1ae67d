#include "exchange/Services.h"
#include "exchange/RovianService.h"
#include "exchange/LoginService.h"

namespace tramelo::exchange {

void registerServices(ExchangeServer &server, Database &db)
{
    Q_UNUSED(server);
    Q_UNUSED(db);
    server.addService(std::make_unique<RovianService>(server, db));
    server.addService(std::make_unique<LoginService>(db));
}

} // namespace tramelo::exchange
