// tramelo-exchange: the local exchange. Serves every remote service the client
// uses on one HTTP port, with its state in SQLite.
#include "exchange/BidData.h"
#include "exchange/CryptoService.h"
#include "exchange/IdCardReaderService.h"
#include "exchange/Services.h"
#include "exchange/TestKeyring.h"
#include "platform/AnsiCodePage.h"
#include "platform/ConsoleOutput.h"
#include "platform/KeyStore.h"
#include "platform/ProcessSetup.h"
#include "platform/StopRequest.h"
#include "remote/DelLotCheck.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace tramelo;
using namespace tramelo::exchange;

namespace {

// Points at the running server only between a successful bind and the return of run(), so a stop
// request outside that window does nothing.
ExchangeServer *g_server = nullptr;

// Handed to onStopRequest. It asks the running server to stop, which ends server.run() in main.
void onStopRequested()
{
    if (g_server)
        g_server->stop();
}

const char *kUsage =
    "Usage: tramelo-exchange [options]\n"
    "\n"
    "Serves the exchange's services for the Tramelo client on one HTTP port.\n"
    "\n"
    "Options:\n"
    "  --listen HOST:PORT         address to listen on (default 127.0.0.1:8080;\n"
    "                             port 0 picks a free port)\n"
    "  --db PATH                  SQLite database; created from the seed data when\n"
    "                             new (default tramelo-exchange.db; :memory: allowed)\n"
    "  --compress-threshold BYTES replies of the bid-loading service longer than this\n"
    "                             are zlib-compressed (default 4096; 0 compresses\n"
    "                             every reply, -1 none)\n"
    "  --del-lot-factor NUMBER    factor of the check value a lot deletion carries;\n"
    "                             must match the clients' [Connection]\n"
    "                             DelLotCheckFactor (default 0.7315)\n"
    "  --view-template SET        column templates of the bid views: full (default;\n"
    "                             identifiers, precision and analogue marker listed\n"
    "                             as hidden columns) or shown (only the columns a\n"
    "                             view shows); the pages carry every field either way\n"
    "  --crypto-listen HOST:PORT  also serve the local crypto service (TCP) there,\n"
    "                             with test keys generated at start for the traders\n"
    "                             demo and broker\n"
    "  --crypto-password P        password of those test keys (default 1234)\n"
    "  --idcard-listen HOST:PORT  also serve the ID-card reader service (HTTP,\n"
    "                             POST /sign_kta_cms) there, with a card of the\n"
    "                             trader demo; POST /__status scripts its next answer\n"
    "  --signing-time-tolerance SECONDS\n"
    "                             a signature login (key store, crypto service) is\n"
    "                             refused when its signing time is further than\n"
    "                             this from the login service's clock (default\n"
    "                             300; 0 does not check)\n"
    "  --trust-ca FILE            signatures of certificates issued by the CA(s) in\n"
    "                             FILE (PEM or DER) also log in (repeatable)\n"
    "  --keystore-out DIR         writes a key-store container \"demo\" (password as\n"
    "                             --crypto-password) for the trader demo, issued by\n"
    "                             this run's test CA, into the client key store DIR\n"
    "  --test-control             enables POST /__test/fault and /__test/reset for\n"
    "                             loopback peers (tests only)\n"
    "  --help                     this text\n";

// A container of the trader demo in a client key store, issued by this run's
// CA. The folder should be fresh: a container of that name already there is
// an error, nothing is overwritten.
void writeDemoKeyStore(TestKeyring &keyring, const QString &folder, const QString &password)
{
    // The provider name and the number 75 given to AddProvider are repeated in the certificate
    // link below, so the two must change together.
    const QString provider = QStringLiteral("Tramelo Key Store Provider");
    const QString name = QStringLiteral("demo");
    // The key and certificate come from the keyring, and the container is protected by the given
    // password.
    const TestKey key = keyring.makeKey(QStringLiteral("demo"), password, QStringLiteral("Демо Трейдер"),
                                        QStringLiteral("ООО Демо"));
    KeyStore store(folder);
    store.AddProvider(provider, 75);
    const QByteArray der = TestKeyring::certDer(key.cert.get());
    // The container takes the password converted by toAnsi, while makeKey above took it as it is.
    store.CreateContainer(provider, name, key.key.get(), toAnsi(password), der);
    // The certificate goes into the "MY" store with a link back to the container and provider just
    // created, so that a client can find its key from the certificate.
    store.AddCertificate(QStringLiteral("MY"), der, KeyStoreLink{name, provider, 75, 2});
    std::printf("key store container %s in %s\n", qUtf8Printable(name), qUtf8Printable(folder));
}

int usageError(const QString &text)
{
    // Prints the message and then the full usage text. It returns 2 so that a usage error is told
    // apart from a runtime failure, which returns 1.
    std::fprintf(stderr, "tramelo-exchange: %s\n%s", qUtf8Printable(text), kUsage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    prepareProcess();
    useUtf8ConsoleOutput();
    QCoreApplication app(argc, argv);
    ServerOptions options;
    ServiceOptions serviceOptions;
    QString dbPath = QStringLiteral("tramelo-exchange.db");
    QString cryptoHost;
    // A port of -1 means the service was not requested, while 0 is a valid choice meaning any free
    // port. The same holds for cardPort.
    int cryptoPort = -1;
    QString cryptoPassword = QStringLiteral("1234");
    QString cardHost;
    int cardPort = -1;
    QStringList trustedRoots;
    QString keyStoreOut;

    const QStringList args = app.arguments();
    // Options are read in order and a repeated option overwrites the earlier value, except
    // --trust-ca, whose files accumulate.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the argument after the option and moves i past it. It returns false when the
        // option is the last argument.
        const auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--listen")) {
            if (!value(&v))
                return usageError(QStringLiteral("--listen needs HOST:PORT"));
            const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int port = colon > 0 ? v.mid(colon + 1).toInt(&ok) : -1;
            if (!ok || port < 0 || port > 65535)
                return usageError(QStringLiteral("--listen needs HOST:PORT, got '%1'").arg(v));
            options.host = v.left(colon);
            options.port = port;
        } else if (a == QLatin1String("--db")) {
            if (!value(&dbPath))
                return usageError(QStringLiteral("--db needs a path"));
        } else if (a == QLatin1String("--compress-threshold")) {
            bool ok = false;
            // The comma expression stores the parsed number and then tests ok. Negative values
            // pass, which is how -1 disables compression.
            if (!value(&v) || (options.compressThreshold = v.toLongLong(&ok), !ok))
                return usageError(QStringLiteral("--compress-threshold needs a number of bytes"));
        } else if (a == QLatin1String("--del-lot-factor")) {
            // The factor is checked by ParseDelLotCheckFactor and takes effect for the whole
            // process at once, before the services are registered.
            const auto factor = value(&v) ? ParseDelLotCheckFactor(v) : std::nullopt;
            if (!factor)
                return usageError(QStringLiteral("--del-lot-factor needs a positive number"));
            SetDelLotCheckFactor(*factor);
        } else if (a == QLatin1String("--view-template")) {
            // Only the names BidData lists are accepted, and that same list appears in the error
            // text.
            if (!value(&v) || !BidData::viewTemplateSets().contains(v))
                return usageError(QStringLiteral("--view-template is one of: %1")
                                      .arg(BidData::viewTemplateSets().join(QStringLiteral(", "))));
            serviceOptions.viewTemplateSet = v;
        } else if (a == QLatin1String("--crypto-listen")) {
            // A missing value leaves colon at -1, so cryptoPort becomes -1, ok stays false and the
            // option is reported.
            const qsizetype colon = value(&v) ? v.lastIndexOf(QLatin1Char(':')) : -1;
            bool ok = false;
            cryptoPort = colon > 0 ? v.mid(colon + 1).toInt(&ok) : -1;
            if (!ok || cryptoPort < 0 || cryptoPort > 65535)
                return usageError(QStringLiteral("--crypto-listen needs HOST:PORT"));
            cryptoHost = v.left(colon);
        } else if (a == QLatin1String("--idcard-listen")) {
            const qsizetype colon = value(&v) ? v.lastIndexOf(QLatin1Char(':')) : -1;
            bool ok = false;
            cardPort = colon > 0 ? v.mid(colon + 1).toInt(&ok) : -1;
            if (!ok || cardPort < 0 || cardPort > 65535)
                return usageError(QStringLiteral("--idcard-listen needs HOST:PORT"));
            cardHost = v.left(colon);
        } else if (a == QLatin1String("--crypto-password")) {
            if (!value(&cryptoPassword))
                return usageError(QStringLiteral("--crypto-password needs a text"));
        } else if (a == QLatin1String("--signing-time-tolerance")) {
            bool ok = false;
            // A negative tolerance is rejected, and 0 is kept, since the usage text gives 0 the
            // meaning of no check.
            if (!value(&v) || (options.signingTimeToleranceSec = v.toInt(&ok), !ok) || options.signingTimeToleranceSec < 0)
                return usageError(QStringLiteral("--signing-time-tolerance needs a number of seconds"));
        } else if (a == QLatin1String("--trust-ca")) {
            if (!value(&v))
                return usageError(QStringLiteral("--trust-ca needs a file"));
            trustedRoots << v;
        } else if (a == QLatin1String("--keystore-out")) {
            if (!value(&keyStoreOut))
                return usageError(QStringLiteral("--keystore-out needs a folder"));
        } else if (a == QLatin1String("--test-control")) {
            options.testControl = true;
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(a));
        }
    }

    // Any Error thrown while opening the database, registering services or starting the side
    // services ends the program with code 1.
    try {
        Database db(dbPath);
        // The schema must be migrated before the server or any service touches the database.
        db.migrate();
        ExchangeServer server(db, options);
        registerServices(server, db, serviceOptions);
        QString error;
        // Binding happens before the stop hook is installed, so a failed bind exits without
        // g_server ever being set.
        if (!server.bind(&error)) {
            std::fprintf(stderr, "tramelo-exchange: %s\n", qUtf8Printable(error));
            return 1;
        }
        g_server = &server;
        onStopRequest(onStopRequested);
        // Keys exist before any service thread may read them.
        TestKeyring &keyring = TestKeyring::instance();
        keyring.addKey(QStringLiteral("demo"), cryptoPassword, QStringLiteral("Демо Трейдер"), QStringLiteral("ООО Демо"));
        keyring.addKey(QStringLiteral("broker"), cryptoPassword, QStringLiteral("Брокер Тестовый"),
                       QStringLiteral("ЗАО Брокер"));
        // The first file that cannot be read as trusted roots stops the program with its error,
        // and no service has started by then.
        for (const QString &file : trustedRoots) {
            if (!keyring.addTrustedRoots(file, &error)) {
                std::fprintf(stderr, "tramelo-exchange: %s\n", qUtf8Printable(error));
                return 1;
            }
        }
        // This runs after the demo key is added to the keyring and uses the same password.
        if (!keyStoreOut.isEmpty())
            writeDemoKeyStore(keyring, keyStoreOut, cryptoPassword);
        std::unique_ptr<CryptoService> crypto;
        // Printing crypto->port() rather than cryptoPort shows the port actually bound when 0 was
        // asked for.
        if (cryptoPort >= 0) {
            crypto = std::make_unique<CryptoService>(keyring);
            if (!crypto->listen(cryptoHost, cryptoPort, &error)) {
                std::fprintf(stderr, "tramelo-exchange: %s\n", qUtf8Printable(error));
                return 1;
            }
            std::printf("crypto service on %s:%d\n", qUtf8Printable(cryptoHost), crypto->port());
        }
        std::unique_ptr<IdCardReaderService> card;
        if (cardPort >= 0) {
            // The card reader gets its own demo key, made with an empty password, together with
            // the keyring.
            card = std::make_unique<IdCardReaderService>(
                keyring.makeKey(QStringLiteral("demo"), QString(), QStringLiteral("Демо Трейдер"), QStringLiteral("ООО Демо")),
                keyring);
            if (!card->listen(cardHost, cardPort, &error)) {
                std::fprintf(stderr, "tramelo-exchange: %s\n", qUtf8Printable(error));
                return 1;
            }
            std::printf("ID-card reader on http://%s:%d/sign_kta_cms\n", qUtf8Printable(cardHost), card->port());
        }
        std::printf("listening on http://%s:%d\n", qUtf8Printable(server.host()), server.port());
        // The flush makes the listening line visible to a process reading a piped stdout before
        // run() blocks.
        std::fflush(stdout);
        server.run();
        // Cleared before the server goes out of scope, so a late stop request cannot reach a
        // destroyed object. card and crypto are destroyed before server, in reverse order of
        // declaration.
        g_server = nullptr;
    } catch (const Error &e) {
        std::fprintf(stderr, "tramelo-exchange: %s\n", qUtf8Printable(e.message()));
        return 1;
    }
    return 0;
}
