/*
 * Turns the module's identification reply into a TModuleTypeAnswer. The type text after "=" is
 * split from an optional "*#" major-version suffix and judged against the program's major version,
 * giving an identification, the Pro and WiFi flags, an explanation for the user and a log line. A
 * reply without the expected maker text goes through a display-name callback instead.
 * KnownDeviceDisplayName can serve as that callback: it checks the list built from devices.def and
 * gets the text from the TLocalizer singleton.
 */
#include "core/moduletype.h"

#include "common/localizedtexts.h"
#include "common/localizer.h"

#include <QStringList>

namespace {
const QString c_VersionMark = QStringLiteral("*#");
// A module that names no version is of the second generation.
constexpr int c_UnmarkedVersion = 2;
} // namespace

std::optional<QString> KnownDeviceDisplayName(const QString& _moduleType)
{
    // Built once by expanding each VERIDAN_TEXT entry to its name as a string literal; the
    // localizer is asked only for names found in this list.
    static const QStringList names = {
#define VERIDAN_TEXT(name, ...) QStringLiteral(#name),
#include "common/texts/devices.def"
#undef VERIDAN_TEXT
    };
    if (_moduleType.isEmpty() || !names.contains(_moduleType))
        return std::nullopt;
    return TLocalizer::Instance().Text(_moduleType);
}

TModuleTypeAnswer ReadModuleTypeAnswer(
    const QString& _resultText, int _applicationMajor, const TDeviceDisplayName& _displayName)
{
    TModuleTypeAnswer answer;
    // value(1) is empty when the reply has no "=", which then takes the unknown-type path.
    // Example: a reply ending "=X*#3" gives value "X*#3", mark 1 and ModuleType "X".
    const QString value = _resultText.split(u'=').value(1);
    const qsizetype mark = value.indexOf(c_VersionMark);
    answer.ModuleType = mark < 0 ? value : value.left(mark);

    if (value.isEmpty() || !value.contains(QStringLiteral("Veridan"))) {
        // Without a callback, every reply that lacks the maker text is reported as unknown.
        const std::optional<QString> name = _displayName ? _displayName(answer.ModuleType) : std::nullopt;
        if (name) {
            answer.RemoterEvent
                = Tr(Texts::KnownModuleType).replace(QStringLiteral("%s"), QStringLiteral("(%1)").arg(*name));
        } else {
            answer.LogText = QStringLiteral("Unknown MARVIK module type: ") + value;
            answer.RemoterEvent = Tr(Texts::UnknownModuleType);
        }
        return answer;
    }

    answer.ModuleVersion = c_UnmarkedVersion;
    if (mark >= 0) {
        bool isNumber = false;
        answer.ModuleVersion = value.mid(mark + c_VersionMark.size()).toInt(&isNumber);
        if (!isNumber) {
            // A suffix that is no number tells nothing about compatibility.
            answer.ModuleVersion = 0;
            answer.LogText = QStringLiteral("Unreadable module version: ") + value;
            answer.RemoterEvent = Tr(Texts::UnknownModuleType);
            return answer;
        }
    }
    // Identification stays miNo on every return except the version match just below.
    answer.Pro = value.contains(QStringLiteral("_PRO"));
    answer.Wifi = value.contains(QStringLiteral("WiFi"));
    if (answer.ModuleVersion == _applicationMajor) {
        answer.Identification = miYes;
        return answer;
    }
    answer.LogText = QStringLiteral("Different module version. (rem: %1, module: %2")
                         .arg(_applicationMajor)
                         .arg(answer.ModuleVersion);
    const QString version = QStringLiteral("%1.x").arg(answer.ModuleVersion);
    // Example with application major 3: suffix "2" gives the old-firmware text with "2.x", and
    // suffix "4" gives the old-remoter text with "4.x".
    answer.RemoterEvent
        = (answer.ModuleVersion < _applicationMajor ? Tr(Texts::OldFirmware) : Tr(Texts::OldRemoter))
              .replace(QStringLiteral("%s"), version);
    return answer;
}
