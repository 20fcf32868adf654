#include "core/logbanner.h"

#include <QLocale>
#include <QSysInfo>

namespace {

const QString g_Prefix = QStringLiteral("Start  | ");

QString LocaleDisplayName(const QLocale& _locale)
{
    return QStringLiteral("%1 (%2)").arg(
        QLocale::languageToString(_locale.language()), QLocale::territoryToString(_locale.territory()));
}

} // namespace

QStringList LogStartBanner(const TLogStartFacts& _facts)
{
    const QString rule = g_Prefix + QString(45, QChar(0x2500)) + QLatin1Char(' ');
    QStringList lines;
    lines << g_Prefix << rule;
    lines << g_Prefix + QStringLiteral("░█░░░█░█▀▀▀░█▀▀▄░█░█▀▀▄░░▄▀▄░░█▄░░█░░┬░░┬░░┬░░")
          << g_Prefix + QStringLiteral("░█░░░█░█▄▄░░█▄▄▀░█░█░░█░█▄▄▄█░█░█░█░░█░░█░░█░░")
          << g_Prefix + QStringLiteral("░░█░█░░█░░░░█░▀▄░█░█░░█░█░░░█░█░░▀█░░█░░█░░█░░")
          << g_Prefix + QStringLiteral("░░░▀░░░▀▀▀▀░▀░░▀░▀░▀▀▀░░▀░░░▀░▀░░░▀░▀▀▀▀▀▀▀▀▀░");
    lines << rule << g_Prefix;
    lines << g_Prefix + QStringLiteral("OS version: ") + QSysInfo::prettyProductName();

    const QLocale system = QLocale::system();
    lines << g_Prefix + QStringLiteral("OS region: ") + LocaleDisplayName(system);
    const QStringList uiLanguages = system.uiLanguages();
    if (uiLanguages.isEmpty()) {
        lines << g_Prefix + QStringLiteral("UI language definition failed: no user interface language set");
    } else {
        lines << g_Prefix + QStringLiteral("UI language: ") + LocaleDisplayName(QLocale(uiLanguages.first()));
    }

    lines << g_Prefix + QStringLiteral("Application path: ") + _facts.m_ApplicationPath;
    lines << g_Prefix + QStringLiteral("Application version: ") + _facts.m_ApplicationVersion;
    lines << g_Prefix + QStringLiteral("Application common: ") + _facts.m_CommonFolder;
    lines << g_Prefix + QStringLiteral("Application local: ") + _facts.m_LocalFolder;
    lines << g_Prefix + QStringLiteral("System MAC address: ") + _facts.m_MacAddress;
    lines << g_Prefix;
    return lines;
}
