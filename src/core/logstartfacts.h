#pragma once

#include <QString>

// What the start banner of a log file tells about the installation. The
// application manager finds these at start-up and hands them to the logger.
struct TLogStartFacts
{
    QString m_ApplicationPath; // full path of the executable
    QString m_ApplicationVersion; // full version text
    QString m_CommonFolder; // all-users data folder
    QString m_LocalFolder; // per-user data folder
    QString m_MacAddress; // the MAC address the application manager chose
};
