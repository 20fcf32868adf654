/*
 * Maps connection modes to transports and to names. Only cmUDP yields a connector, and only when
 * the UDP transport header is available at build time; every other mode gives null. The name
 * functions give the enum identifier for logs and a localized text for display, each with a
 * fallback for values outside the enum.
 */
#include "core/connectorfactory.h"

#include "common/localizedtexts.h"
#include "core/connector.h"

#if __has_include("transports/udp/udpconnector.h")
#include "transports/udp/udpconnector.h"
#define VERIDAN_HAVE_UDP 1
#endif

std::shared_ptr<TConnector> CreateConnectorOfMode(TConnectionMode _mode)
{
    switch (_mode) {
    case cmUDP:
#ifdef VERIDAN_HAVE_UDP
        // Created through Make, so its thread starts only once the object is complete.
        return TConnector::Make<TUDPConnector>();
#else
        return nullptr;
#endif
    case cmUSB:
    case cmQOR:
    case cmOrbiton:
    case cmMarvikApi:
    case cmNone:
        break;
    }
    return nullptr;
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
    // A value outside the enumeration is named like cmNone.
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
    // cmNone and unknown values get the untranslated text "None".
    return QStringLiteral("None");
}
