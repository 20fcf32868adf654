#pragma once

#include "core/connectionmode.h"
#include "core/connectorconfig.h"

#include <QString>

#include <cstdint>
#include <functional>

class TLocalizedText;

// The connection page's parameters of every mode, as the settings record holds them.
struct TConnectionParameters
{
    QString QorAddress;
    uint32_t QorPort = 0;
    QString QorGroup; // the central server's password
    QString QorIdentifier;
    bool QorMultiRemoter = false;
    QString OrbitonAddress;
    uint32_t OrbitonPort = 0;
    QString OrbitonIdentifier;
    QString MarvikApiAddress;
    uint32_t MarvikApiPort = 0;
    QString MarvikApiIdentifier;
    QString UdpAddress;
    uint16_t UdpPort = 6789;
};

// The group code a central-server password stands for: "256" for a 21-character code beginning
// with "100", otherwise three hexadecimal digits made of the first two characters, or "000" when
// either of them is not a hexadecimal digit.
QString ServerPasswordGroupCode(const QString& _serverPassword);

// What the module receives in place of the password: its upper-case MD5 digest; empty stays empty.
QString PasswordDigest(const QString& _password);

// Entry rules of the connection page.
bool IsValidQorIdentifier(const QString& _text); // three hexadecimal digits
bool IsValidMacIdentifier(const QString& _text); // six two-digit hexadecimal groups, ":" between
bool IsValidServerPassword(const QString& _text); // XXXX-XXXX-XXXX-XXXX-XXXX, digits and capitals
bool IsValidModuleIpAddress(const QString& _text); // dotted IPv4, each part 0..255
// The characters a password may not contain.
bool IsPasswordCharacterAllowed(QChar _ch);
// 4 to 8 characters of the allowed ones.
bool IsValidPassword(const QString& _password);

// The warning of the first required parameter the mode lacks, or nullptr.
const TLocalizedText* MissingConnectionParameter(
    TConnectionMode _mode, const TConnectionParameters& _parameters);

// The transport's parameters for the mode. _random gives a value from 1 to 4095 for the own
// identifier of a tool that shares the central server with others.
TConnectorConfig BuildConnectorConfig(
    TConnectionMode _mode, const TConnectionParameters& _parameters, const std::function<int()>& _random);
