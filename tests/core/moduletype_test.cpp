/*
 * Tests ReadModuleTypeAnswer. It takes the text after '=' in a module's reply as the module type
 * and reads a "*#n" suffix as the module's major version, 2 when there is none. It accepts the
 * module only when that version equals the application's major version. In these cases the Pro and
 * Wifi flags follow the type name. A refusal carries a localized event text and a log text, and a
 * type that is not a module is named through the device-name lookup when that lookup knows it.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "core/moduletype.h"

#include <gtest/gtest.h>

namespace {

// A device-name lookup that knows no type.
std::optional<QString> NoDevices(const QString&)
{
    return std::nullopt;
}

QString WithVersion(const TLocalizedText& _text, const QString& _version)
{
    // Localized texts hold a %s placeholder that the code under test fills with a version such as
    // "3.x".
    return Tr(_text).replace(QStringLiteral("%s"), _version);
}

struct TTypeCase
{
    const char* Reply;
    int ApplicationMajor;
    TModuleIdentification Identification;
    const char* ModuleType;
    int ModuleVersion;
    bool Pro;
    bool Wifi;
};

} // namespace

TEST(ModuleTypeAnswer, VersionSuffixEditionsAndMajorVersion)
{
    // Resets the localizer so that the expected texts from Tr and the answers are made in the same
    // language state.
    TLocalizer::Instance().Reset();
    const TTypeCase cases[] = {
        { "Version:HW_Description=Veridan_PRO_WiFi*#3", 3, miYes, "Veridan_PRO_WiFi", 3, true, true },
        { "Version:HW_Description=Veridan_PRO_WiFi*#3", 2, miNo, "Veridan_PRO_WiFi", 3, true, true },
        { "Version:HW_Description=Veridan SIA IP", 2, miYes, "Veridan SIA IP", 2, false, false },
        { "Version:HW_Description=Veridan SIA IP", 3, miNo, "Veridan SIA IP", 2, false, false },
        { "Version:HW_Description=Veridan_WiFi*#3", 3, miYes, "Veridan_WiFi", 3, false, true },
    };
    for (const TTypeCase& c : cases) {
        SCOPED_TRACE(std::string(c.Reply) + " / " + std::to_string(c.ApplicationMajor));
        const TModuleTypeAnswer answer
            = ReadModuleTypeAnswer(QString::fromUtf8(c.Reply), c.ApplicationMajor, NoDevices);
        EXPECT_EQ(answer.Identification, c.Identification);
        EXPECT_EQ(answer.ModuleType, QString::fromUtf8(c.ModuleType));
        EXPECT_EQ(answer.ModuleVersion, c.ModuleVersion);
        EXPECT_EQ(answer.Pro, c.Pro);
        EXPECT_EQ(answer.Wifi, c.Wifi);
        // An event text is produced exactly when the module is refused.
        EXPECT_EQ(answer.RemoterEvent.isEmpty(), c.Identification == miYes);
    }
}

TEST(ModuleTypeAnswer, RefusalNamesTheVersionThatCanProgramTheModule)
{
    TLocalizer::Instance().Reset();
    // The reply needs no long prefix. The module is version 3 and the application 2, so the event
    // names 3.x as the version that can program it, and the log text gives both numbers.
    const auto newer = ReadModuleTypeAnswer(QStringLiteral("V=Veridan_PRO_WiFi*#3"), 2, NoDevices);
    EXPECT_EQ(newer.RemoterEvent, WithVersion(Texts::OldRemoter, QStringLiteral("3.x")));
    EXPECT_TRUE(newer.LogText.startsWith(QStringLiteral("Different module version. (rem: 2, module: 3")));

    const auto older = ReadModuleTypeAnswer(QStringLiteral("V=Veridan SIA IP"), 3, NoDevices);
    // No suffix means version 2, and a version-3 application answers with the OldFirmware text
    // naming 2.x.
    EXPECT_EQ(older.RemoterEvent, WithVersion(Texts::OldFirmware, QStringLiteral("2.x")));
}

TEST(ModuleTypeAnswer, OtherDevicesAreNamedOnlyWhenKnown)
{
    TLocalizer::Instance().Reset();
    const TDeviceDisplayName devices = [](const QString& _type) -> std::optional<QString> {
        if (_type == QStringLiteral("PANEL9"))
            return QStringLiteral("Panel Nine");
        return std::nullopt;
    };
    // PANEL9 is not an accepted module, so it is refused, but the name the lookup gives appears in
    // parentheses.
    const auto known = ReadModuleTypeAnswer(QStringLiteral("Version:HW_Description=PANEL9*#4"), 3, devices);
    EXPECT_EQ(known.Identification, miNo);
    EXPECT_EQ(known.RemoterEvent, WithVersion(Texts::KnownModuleType, QStringLiteral("(Panel Nine)")));

    // Neither an unknown type nor the name of an unrelated text constant
    // passes for a device.
    for (const char* reply : { "Version:HW_Description=GATE*#1", "Version:HW_Description=ReadFailure",
             "Version:HW_Description=", "no value at all" }) {
        SCOPED_TRACE(reply);
        // KnownDeviceDisplayName must find none of these, so each falls back to the unknown-type
        // text.
        const auto answer = ReadModuleTypeAnswer(QString::fromUtf8(reply), 3, KnownDeviceDisplayName);
        EXPECT_EQ(answer.Identification, miNo);
        EXPECT_EQ(answer.RemoterEvent, Tr(Texts::UnknownModuleType));
    }
    EXPECT_EQ(KnownDeviceDisplayName(QStringLiteral("ReadFailure")), std::nullopt);
}

TEST(ModuleTypeAnswer, VersionSuffixThatIsNoNumberRefusesTheModule)
{
    // "x3" after "*#" is not a number, so the module is refused with the unknown-type event and
    // the log says why.
    const auto answer = ReadModuleTypeAnswer(QStringLiteral("V=Veridan_PRO*#x3"), 3, NoDevices);
    EXPECT_EQ(answer.Identification, miNo);
    EXPECT_EQ(answer.RemoterEvent, Tr(Texts::UnknownModuleType));
    EXPECT_TRUE(answer.LogText.contains(QStringLiteral("Unreadable module version")));
}
