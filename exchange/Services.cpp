#include "exchange/Services.h"
#include "exchange/RovianService.h"

namespace tramelo::exchange {

void registerServices(ExchangeServer &server, Database &db)
{
    Q_UNUSED(server);
    Q_UNUSED(db);
    server.addService(std::make_unique<RovianService>(server, db));
}

} // namespace tramelo::exchange
