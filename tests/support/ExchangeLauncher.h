#pragma once

#include <QString>
#include <QStringList>

namespace tramelo::test {

// The exchange launcher (tests/wine/ExchangeLauncher.cpp) that
// scripts/test-windows.sh runs beside the Windows build's tests, named by
// TRAMELO_EXCHANGE_LAUNCHER ("http://127.0.0.1:PORT"). When it is there,
// every ExchangeProcess is the Linux build's exchange it starts.
bool exchangeLauncherInUse();

// Starts an exchange with these arguments; its id (the port goes to `port`),
// or -1 with the reason in `error`.
int launchExchange(const QStringList &args, int *port, QString *error);
void stopLaunchedExchange(int id);
QString launchedExchangeErrors(int id);

} // namespace tramelo::test
