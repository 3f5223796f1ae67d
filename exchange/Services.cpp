/*
 * Puts the exchange's whole service set on one server and database: the bid-loading channels
 * first, then path discovery, login, update and notices.
 */
#include "exchange/Services.h"
#include "exchange/LoaderService.h"
#include "exchange/RovianService.h"
#include "exchange/LoginService.h"
#include "exchange/NoticeService.h"
#include "exchange/UpdateService.h"

namespace tramelo::exchange {

void registerServices(ExchangeServer &server, Database &db, const ServiceOptions &options)
{
    registerBidLoadingServices(server, db, options.viewTemplateSet);
    server.addService(std::make_unique<RovianService>(server, db));
    // The signing-time tolerance comes from the server's own options, not from ServiceOptions.
    server.addService(std::make_unique<LoginService>(db, server.options().signingTimeToleranceSec));
    server.addService(std::make_unique<UpdateService>(server, db));
    server.addService(std::make_unique<NoticeService>(db));
}

} // namespace tramelo::exchange
