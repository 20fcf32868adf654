/*
 * Maps each connection mode to its transport, its log name and its localized display name.
 * CreateConnectorOfMode builds a new connector on each call through TConnector::Make and returns
 * null for cmNone or any unlisted value; ConnectionModeAvailable lists the same five modes by
 * hand, so a mode added to one must be added to the other.
 */
#include "engine/connectorfactory.h"

#include "common/localizedtexts.h"
#include "core/connector.h"

#include "files/applicationmanager.h"
#include "transports/central/qorconnector.h"
#include "transports/cloud/tcpconnector.h"
#include "transports/monitoring/orbitonconnector.h"
#include "transports/udp/udpconnector.h"
#include "transports/usb/hidconnector.h"

std::shared_ptr<TConnector> CreateConnectorOfMode(TConnectionMode _mode)
{
    switch (_mode) {
    case cmUDP:
        return TConnector::Make<TUDPConnector>();
    case cmUSB:
        return TConnector::Make<THIDConnector>();
    // The Orbiton client gets the host MAC address only when the application manager exists,
    // otherwise that option keeps its default; the version it sends is the major number alone.
    case cmOrbiton: {
        TOrbitonClientOptions options;
        if (g_ApplicationManager)
            options.HostMacAddress = g_ApplicationManager->MacAddress();
        options.RemoterVersion = QString::number(VERIDAN_VERSION_MAJOR);
        return TConnector::Make<TOrbitonConnector>(options);
    }
    case cmMarvikApi:
        return TConnector::Make<TTCPConnector>();
    case cmQOR:
        return TConnector::Make<TQorConnector>();
    case cmNone:
        break;
    }
    return nullptr;
}

bool ConnectionModeAvailable(TConnectionMode _mode)
{
    // As CreateConnectorOfMode makes them.
    return _mode == cmUDP || _mode == cmUSB || _mode == cmQOR || _mode == cmMarvikApi || _mode == cmOrbiton;
}

QString ConnectionModeName(TConnectionMode _mode)
{
    switch (_mode) {
    case cmNone:
        return QStringLiteral("cmNone");
    case cmUSB:
        return QStringLiteral("cmUSB");
    case cmQOR:
        return QStringLiteral("cmQOR");
    case cmOrbiton:
        return QStringLiteral("cmOrbiton");
    case cmMarvikApi:
        return QStringLiteral("cmMarvikApi");
    case cmUDP:
        return QStringLiteral("cmUDP");
    }
    // A value outside the enum is logged as cmNone, while its display name falls back to None.
    return QStringLiteral("cmNone");
}

QString ConnectionModeDisplayName(TConnectionMode _mode)
{
    switch (_mode) {
    case cmUSB:
        return Tr(Texts::cmUSB);
    case cmQOR:
        return Tr(Texts::cmQOR);
    case cmOrbiton:
        return Tr(Texts::cmOrbiton);
    case cmMarvikApi:
        return Tr(Texts::cmMarvikApi);
    case cmUDP:
        return Tr(Texts::cmUDP);
    case cmNone:
        break;
    }
    return QStringLiteral("None");
}
