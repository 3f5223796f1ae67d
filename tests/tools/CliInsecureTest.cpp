// --insecure against a loopback TLS server with a self-signed certificate:
// without it every command refuses the certificate, with it every command
// gets its request through to the server (which answers 503).
#include "support/Loopback.h"
#include "support/ProgramRun.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace tramelo::test;
using tramelo::TcpSocket;

namespace {

// Loopback TLS server whose certificate is made fresh in the constructor and signed by its own
// key, so no client can verify it. The constructor prepares the context and the listening socket
// before it starts the serving thread, because serve() uses both at once.
class SelfSignedServer {
public:
    SelfSignedServer()
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // The certificate is valid from an hour before now to an hour after, so the client's clock
        // is not what refuses it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        // Issuer set to the subject and signed with its own key below: the certificate is
        // self-signed.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX_use_certificate(m_ctx, cert);
        SSL_CTX_use_PrivateKey(m_ctx, key);
        // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the
        // local ones are freed here.
        X509_free(cert);
        EVP_PKEY_free(key);

        m_listen = listenLoopback(8, m_port);
        // Started last: the thread reads m_ctx and m_listen, which must already be set up.
        m_thread = std::thread([this] { serve(); });
    }
    ~SelfSignedServer()
    {
        // serve() leaves its loop once accept returns a socket that is not open. The join waits
        // for that, and m_ctx is freed only afterwards because serve() creates SSL objects from
        // it.
        m_listen.abort();
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    int port() const { return m_port; }
    // Requests read after a completed handshake.
    int served() const { return m_served; }

private:
    // Handles one connection at a time. When the handshake fails, as when the client refuses the
    // certificate, nothing is read and nothing is counted, so m_served counts only clients that
    // got past the certificate.
    void serve()
    {
        for (;;) {
            TcpSocket connection = m_listen.accept();
            if (!connection.isOpen())
                return;
            SSL *ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, int(connection.handle()));
            if (SSL_accept(ssl) == 1) {
                std::string head;
                char buf[4096];
                int n = 0;
                // Reads only until the blank line that ends the headers, or until SSL_read fails
                // or returns zero. Any body is ignored.
                while (head.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
                    head.append(buf, size_t(n));
                // Counted before the answer is written, so the count has already risen by the time
                // the client has its answer and exits.
                ++m_served;
                // An empty 503 that closes the connection. The command fails in both modes, and
                // only whether the request arrived tells the two modes apart.
                const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\n"
                                           "Content-Length: 0\r\nConnection: close\r\n\r\n";
                SSL_write(ssl, answer.data(), int(answer.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
        }
    }

    SSL_CTX *m_ctx = nullptr;
    TcpSocket m_listen;
    int m_port = 0;
    // Atomic because the serving thread writes it and the test thread reads it.
    std::atomic_int m_served{0};
    std::thread m_thread;
};

} // namespace

TEST(CliInsecure, EveryCommandHonoursTheOptIn)
{
    SelfSignedServer server;
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    const QList<QStringList> commands = {
        {"login", "--user", "demo", "--password", "demo"},
        {"check-version"},
        {"discover"},
        {"notices"},
    };
    for (const QStringList &command : commands) {
        for (const bool insecure : {false, true}) {
            QStringList args = command;
            args << QStringLiteral("--url") << url;
            if (insecure)
                args << QStringLiteral("--insecure");
            // One server serves all eight runs, so only the change from this snapshot belongs to
            // this run.
            const int servedBefore = server.served();
            const ProgramRun r = runCli(args);
            const QString what = command.first() + (insecure ? " --insecure" : "");
            const QString said = r.out + r.err;
            // The program must end with an exit code of its own, and it must be a failure, since
            // the server only answers 503.
            EXPECT_NE(r.exitCode, -1) << qPrintable(what);
            EXPECT_NE(r.exitCode, 0) << qPrintable(what) << ": " << qPrintable(said); // the server only answers 503
            // The request reaches the server exactly when the opt-in is given.
            EXPECT_EQ(server.served() > servedBefore, insecure) << qPrintable(what) << ": " << qPrintable(said);
        }
    }
}
