/*
 * Turns get and set arguments into checked request bodies, one per key, stopping at the first
 * argument that fails a check. Get bodies are "KEY?" and also require the key to be known, either
 * as a declared property or as one of the listed module keys. Set bodies are "KEY=VALUE" with no
 * known-key check.
 */
#include "cli/clirequests.h"

#include "model/properties/propertydeclaration.h"
#include "model/properties/propertyrules.h"
#include "protocol/requestline.h"

const QStringList& CliModuleKeysOutsideTheRecord()
{
    // What the connection sequences, the status and debug pages ask the
    // module for, and the modem's identity.
    static const QStringList keys = { QStringLiteral("ID:UID"), QStringLiteral("Version:HW_Description"),
        QStringLiteral("REM:STATE"), QStringLiteral("REM:STS1"), QStringLiteral("REM:STS2"),
        QStringLiteral("GSMState:IMEI"), QStringLiteral("GSMState:ATLOG"), QStringLiteral("GSMState:ATLOG1"),
        QStringLiteral("SLOG:ENABLED"), QStringLiteral("MARVIK:FCFF"), QStringLiteral("MARVIK:FCFG") };
    // Built once on the first call; the same list is returned every time.
    return keys;
}

TCliRequests BuildReadRequests(const QStringList& _keys)
{
    TCliRequests requests;
    for (const QString& key : _keys) {
        if (const auto fault = CheckPropertyKey(key)) {
            // The checks run in this order, and the first faulty key ends the build: form
            // (ecUsage), then known key (ecFailure), then the whole body (ecUsage). Items and Keys
            // keep what came before it, so callers must go by Code.
            requests.Code = ecUsage;
            requests.Error = *fault;
            return requests;
        }
        if (!FindPropertyDeclaration(key) && !CliModuleKeysOutsideTheRecord().contains(key)) {
            requests.Code = ecFailure;
            requests.Error = QStringLiteral("%1: unknown key").arg(key);
            return requests;
        }
        const QString body = key + u'?';
        if (const auto fault = CheckPropertyRequest(body, false)) {
            requests.Code = ecUsage;
            requests.Error = *fault;
            return requests;
        }
        requests.Items.append(body);
        requests.Keys.append(key);
    }
    return requests;
}

TCliRequests BuildWriteRequests(const QList<QPair<QString, QString>>& _assignments)
{
    TCliRequests requests;
    for (const auto& [key, value] : _assignments) {
        if (const auto fault = CheckPropertyKey(key)) {
            requests.Code = ecUsage;
            requests.Error = *fault;
            return requests;
        }
        // A value containing command-syntax characters is a refusal (ecFailure), not a usage
        // fault.
        if (const auto refusal = CheckCommandCharacters(key, value)) {
            requests.Code = ecFailure;
            requests.Error = *refusal;
            return requests;
        }
        const QString body = key + u'=' + value;
        if (const auto fault = CheckPropertyRequest(body, true)) {
            requests.Code = ecUsage;
            requests.Error = *fault;
            return requests;
        }
        requests.Items.append(body);
        requests.Keys.append(key);
    }
    return requests;
}
