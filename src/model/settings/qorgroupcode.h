#pragma once

#include <QString>

// The group code a central-server password stands for: "256" for a 21-character code beginning
// with "100", otherwise three hexadecimal digits made of the first two characters, or "000" when
// either of them is not a hexadecimal digit.
QString QorGroupCode(const QString& _serverPassword);
