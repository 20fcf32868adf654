#pragma once

#include <QString>

// Masks with "***" the secrets that modem AT commands carry, before a line
// of the modems' traffic reaches a log file: the SIM PIN and PUK (AT+CPIN,
// AT+CPWD, AT+CLCK) and the user name and password of a data context
// (AT+CGAUTH, AT+QICSGP, AT+CSTT, AT+QIREGAPP, AT+SAPBR ..."USER"/"PWD",
// AT#SGACT). Other text stays as it is.
QString MaskAtCredentials(const QString& _text);
