/*
 * Builds the lines a log starts a run with, each one led by the same "Start  | " prefix: a rule
 * line, the picture lines, the rule again, then the operating system name, the region and first UI
 * language of the system locale, and the five facts the caller passes in. LogStartBanner only
 * reads Qt's system queries and the given facts; it writes nothing itself.
 */
#include "core/logbanner.h"

#include <QLocale>
#include <QSysInfo>

namespace {

const QString c_Prefix = QStringLiteral("Start  | ");

// Builds "Language (Territory)" from Qt's own enum names, so the text is the same whatever the
// display language.
QString LocaleDisplayName(const QLocale& _locale)
{
    return QStringLiteral("%1 (%2)").arg(
        QLocale::languageToString(_locale.language()), QLocale::territoryToString(_locale.territory()));
}

} // namespace

QStringList LogStartBanner(const TLogStartFacts& _facts)
{
    // Prefix, 45 copies of one character and a space, used above and below the picture.
    const QString rule = c_Prefix + QString(45, QChar(0x2500)) + QLatin1Char(' ');
    QStringList lines;
    lines << c_Prefix << rule;
    lines << c_Prefix + QStringLiteral("░█░░░█░█▀▀▀░█▀▀▄░█░█▀▀▄░░▄▀▄░░█▄░░█░░┬░░┬░░┬░░")
          << c_Prefix + QStringLiteral("░█░░░█░█▄▄░░█▄▄▀░█░█░░█░█▄▄▄█░█░█░█░░█░░█░░█░░")
          << c_Prefix + QStringLiteral("░░█░█░░█░░░░█░▀▄░█░█░░█░█░░░█░█░░▀█░░█░░█░░█░░")
          << c_Prefix + QStringLiteral("░░░▀░░░▀▀▀▀░▀░░▀░▀░▀▀▀░░▀░░░▀░▀░░░▀░▀▀▀▀▀▀▀▀▀░");
    lines << rule << c_Prefix;
    lines << c_Prefix + QStringLiteral("OS version: ") + QSysInfo::prettyProductName();

    const QLocale system = QLocale::system();
    lines << c_Prefix + QStringLiteral("OS region: ") + LocaleDisplayName(system);
    const QStringList uiLanguages = system.uiLanguages();
    // A system that reports no UI language gets a failure line instead of reading first() of an
    // empty list.
    if (uiLanguages.isEmpty()) {
        lines << c_Prefix + QStringLiteral("UI language definition failed: no user interface language set");
    } else {
        lines << c_Prefix + QStringLiteral("UI language: ") + LocaleDisplayName(QLocale(uiLanguages.first()));
    }

    lines << c_Prefix + QStringLiteral("Application path: ") + _facts.m_ApplicationPath;
    lines << c_Prefix + QStringLiteral("Application version: ") + _facts.m_ApplicationVersion;
    lines << c_Prefix + QStringLiteral("Application common: ") + _facts.m_CommonFolder;
    lines << c_Prefix + QStringLiteral("Application local: ") + _facts.m_LocalFolder;
    lines << c_Prefix + QStringLiteral("System MAC address: ") + _facts.m_MacAddress;
    // A bare prefix line closes the banner, as one opened it.
    lines << c_Prefix;
    return lines;
}
