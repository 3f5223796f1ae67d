// Inputs the fuzz targets found faults with, kept in their seed folders and
// replayed here the way the target runs them; the sanitized suite
// (make test-asan) reports any undefined behaviour they still cause.
#include "platform/Errors.h"
#include "platform/SoapCodec.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

QByteArray seed(const QString &target, const QString &name)
{
    QFile f(QStringLiteral(TRAMELO_TEST_DATA "/../fuzz/seeds/%1/%2").arg(target, name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
    return f.readAll();
}

} // namespace

// A request whose structure lost its type (the xsi namespace is misspelt) is
// written back with an empty element name: appending the empty name once
// passed a null pointer to memcpy.
TEST(FuzzFindings, SoapRequestsWrittenBackAsTheExchangeWouldRead)
{
    for (const QString &name : {QStringLiteral("struct-without-type.xml"), QStringLiteral("login.xml")}) {
        const SoapMessage message = SoapCodec::read(seed(QStringLiteral("soap_request"), name));
        const QByteArray reply = SoapCodec::writeResponse(message.methodNamespace, message.methodName, message.parts);
        EXPECT_TRUE(reply.startsWith("<?xml")) << qPrintable(name);
        const QByteArray request = SoapCodec::writeRequest(message.methodNamespace, message.methodName, message.parts);
        EXPECT_TRUE(request.contains(message.methodName.toUtf8())) << qPrintable(name);
    }
}
