#pragma once

#include "platform/SoapClient.h"

#include <QString>
#include <QStringList>

namespace tramelo {

// Remotable type declared by the path-discovery interface: a dynamic array of
// wide strings. No operation uses it; it is registered so that a reply naming
// it can be read.
using TArrayOfPath = QStringList;

// The path-discovery service: for a software identifier (and an optional menu
// identifier) it answers with a menu of connections and, per entry, a line of
// TAB-separated service base addresses.
class IRovianSrv {
public:
    static const QString kNamespace;          // urn:uRovianIntf-IRovianSrv
    static const QString kSoapActionTemplate; // urn:uRovianIntf-IRovianSrv#%operationName%
    static const QString kTypesNamespace;     // urn:uRovianIntf
    static const QString kResultName;         // return
    static const QString kEndpointPath;       // /soap/IRovianSrv
    static const QString kOperation;          // GetDllPathAndMenu

    struct RegisteredType {
        QString name;
        QString typeNamespace;
    };
    static const QList<RegisteredType> &registeredTypes();

    // Gives the client the interface's namespace and action template.
    static void configure(SoapClient &client);

    explicit IRovianSrv(SoapClient &client) : m_client(client) {}

    // Blocks until the reply is parsed; transport failures and faults raise.
    // True: Menu and Paths carry the answer. False: refused, Msg says why.
    bool GetDllPathAndMenu(const QString &SoftwareID, const QString &MenuID, QString &Menu, QString &Paths,
                           QString &Msg);

private:
    SoapClient &m_client;
};

} // namespace tramelo
