#include "exchange/Services.h"

namespace tramelo::exchange {

void registerServices(ExchangeServer &server, Database &db)
{
    Q_UNUSED(server);
    Q_UNUSED(db);
}

} // namespace tramelo::exchange
