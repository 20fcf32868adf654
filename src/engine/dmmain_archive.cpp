// Export, import and automatic backups of the main data module.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "common/version.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/detachedconfiguration.h"
#include "engine/dmmain.h"
#include "engine/propertiesentry.h"
#include "files/applicationmanager.h"
#include "files/memdatafile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {

// The sender names tag the log records, so export failures and import failures can be told apart
// in the log.
const QString c_SaveSender = QStringLiteral("SaveCfgToFile (dmMain)");
const QString c_LoadSender = QStringLiteral("LoadCfgFromFile (dmMain)");
// The property whose live value and whose value in an archive decide which identifier numbering
// each side uses in LoadCfgFromFile.
const QString c_Vmin31 = QStringLiteral("SVER:INFO.VMIN31");
// The archive entry that holds the module properties; an import always carries it over, even when
// other entries are absent.
const QString c_Properties = QStringLiteral("properties.mds");

// Properties never taken over from an export of the other identifier numbering.
const QString c_IdentityList = QStringLiteral(
    "DEV:UCFG.MAC,SVER:INFO.VMIN31,IPC1:CFG.UC,IPC1:CFG.DID,IPC1:CFG.SID,IPC2:CFG.UC,IPC2:CFG.DID,"
    "IPC2:CFG.SID,IPC3:CFG.UC,IPC3:CFG.DID,IPC3:CFG.SID,IPC4:CFG.UC,IPC4:CFG.DID,IPC4:CFG.SID,"
    "IPC1:CFG.SID.HEX,IPC2:CFG.SID.HEX,IPC3:CFG.SID.HEX,IPC4:CFG.SID.HEX,IPC1:CFG.DID.HEX,"
    "IPC2:CFG.DID.HEX,IPC3:CFG.DID.HEX,IPC4:CFG.DID.HEX,IPC1:CFG.UC.DISPLAY1,IPC1:CFG.UC.DISPLAY2,"
    "IPC2:CFG.UC.DISPLAY1,IPC2:CFG.UC.DISPLAY2,IPC3:CFG.UC.DISPLAY1,IPC3:CFG.UC.DISPLAY2,"
    "IPC4:CFG.UC.DISPLAY1,IPC4:CFG.UC.DISPLAY2");
// The properties that belong to the module itself, never to a configuration.
const QString c_ShortList = QStringLiteral("DEV:UCFG.MAC,SVER:INFO.VMIN31");

// Whether a properties file holds "1" in its SVER:INFO.VMIN31 column.
bool IsVmin31Entry(const QByteArray& _bytes)
{
    // A three-byte prefix is dropped when present, so the first header name compares exactly after
    // decoding as UTF-8.
    const QString text = QString::fromUtf8(_bytes.startsWith("\xEF\xBB\xBF") ? _bytes.mid(3) : _bytes);
    // The first line is the tab-separated header and the second is the first record; with fewer
    // than two lines there is no record, so the result is false.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() < 2)
        return false;
    // The column is found by header name, so its position does not matter. value() yields an empty
    // string when the record is shorter than the header. Example: header "A\tSVER:INFO.VMIN31" and
    // record "x\t1" give column 1, value "1", result true.
    const qsizetype column = lines[0].split(u'\t').indexOf(c_Vmin31);
    return column >= 0 && lines[1].split(u'\t').value(column) == u"1";
}

} // namespace

TIdentificationFile TdmMain::IdentificationFile() const
{
    TIdentificationFile file;
    // Without an application manager, a fixed product name is written.
    file.Product = g_ApplicationManager ? g_ApplicationManager->Product() : QStringLiteral("VERIDAN SIA IP");
    file.MajorVersion = TBuildVersion::Major();
    file.IsProVersion = m_Identity.IsProVersion();
    file.IsWifiVersion = m_Identity.IsWifiVersion();
    file.ExeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    file.ExeVersion = TBuildVersion::Text();
    // Connected is false when no connection manager exists.
    file.Connected = g_ConnectionManager && g_ConnectionManager->Connected();
    // The device identifier and firmware version are whatever the status list holds under TID and
    // FWV at export time.
    file.DeviceId = m_ModuleStatus.Value(QStringLiteral("TID"));
    file.FirmwareVersion = m_ModuleStatus.Value(QStringLiteral("FWV"));
    return file;
}

bool TdmMain::SaveCfgToFile(const QString& _fileName, QString* _error)
{
    QString error;
    if (SaveConfigurationArchive(
            _fileName, m_Properties.Properties(), m_ConfigurationTables, IdentificationFile(), &error))
        return true;
    // Only failures are logged, with the file name; success returns without a record.
    Log(ltError, c_SaveSender, QStringLiteral("File name = ") + _fileName + QStringLiteral("\r\n") + error);
    if (_error)
        *_error = error;
    return false;
}

// Serializes each archive entry's live table in ConfigurationArchiveEntries order. The first
// failure returns an empty hash, which the callers treat as failure.
QHash<QString, QByteArray> TdmMain::LiveEntries(QString* _error)
{
    QHash<QString, QByteArray> entries;
    for (const QString& name : ConfigurationArchiveEntries()) {
        TMemTable* table = ConfigurationArchiveTable(name, m_Properties.Properties(), m_ConfigurationTables);
        const std::optional<QByteArray> bytes = SaveMemdataToBytes(*table, _error);
        if (!bytes)
            return {};
        entries.insert(name, *bytes);
    }
    return entries;
}

std::optional<QString> TdmMain::RestoreLiveEntries(const QHash<QString, QByteArray>& _entries)
{
    // The init phase is forced on while loading and then set back to its previous value, not
    // simply cleared.
    const bool initPhase = m_Properties.InitPhase();
    m_Properties.SetInitPhase(true);
    std::optional<QString> failure;
    for (const QString& name : ConfigurationArchiveEntries()) {
        const auto entry = _entries.constFind(name);
        // An entry missing from _entries leaves its live table as it is.
        if (entry == _entries.constEnd())
            continue;
        TMemTable* table = ConfigurationArchiveTable(name, m_Properties.Properties(), m_ConfigurationTables);
        QString error;
        const QByteArray bytes = name == c_Properties ? PropertiesEntryForLoading(*entry) : *entry;
        // Loading goes on after a failure so the other tables still load; only the first error is
        // returned.
        if (!LoadMemdataFromBytes(*table, bytes, name, QString(), QString(), &error) && !failure)
            failure = Tr(Texts::ArchiveTableError).arg(name, error);
    }
    m_Properties.SetInitPhase(initPhase);
    return failure;
}

TImportCode TdmMain::LoadCfgFromFile(const QString& _fileName, QString* _error)
{
    // Every failure after the archive is read ends here: it logs, shows LoadCfgFileError, fills
    // _error and returns icNotLoaded.
    const auto fail = [&](const QString& _why) {
        Log(ltError, c_LoadSender,
            QStringLiteral("File name = ") + _fileName + QStringLiteral("\r\n") + _why);
        ShowMessage(mtWarning, Tr(Texts::LoadCfgFileError) + u'\n' + _why);
        if (_error)
            *_error = _why;
        return icNotLoaded;
    };
    const TConfigurationArchiveContent content = ReadConfigurationArchive(_fileName, TBuildVersion::Major());
    if (content.Code == icNotLoaded)
        return fail(content.Error);
    // A wrong version is neither logged nor shown; only _error is set, and the caller decides what
    // to say.
    if (content.Code == icIncorrectVersion) {
        if (_error)
            *_error = Tr(Texts::LoadCfgFromFileIncorrectVersion);
        return icIncorrectVersion;
    }

    // The values that stay the module's: the skipped and kept properties keep the live record's.
    TDetachedConfiguration detached;
    QString error;
    // The detached properties start as a copy of the live record through a save/load round trip.
    // Skipped and kept fields therefore hold the module's values, not defaults.
    const std::optional<QByteArray> liveProperties = SaveMemdataToBytes(m_Properties.Properties(), &error);
    if (!liveProperties)
        return fail(error);
    detached.Properties().SetInitPhase(true);
    if (!LoadMemdataFromBytes(detached.PropertiesTable(), PropertiesEntryForLoading(*liveProperties),
            c_Properties, QString(), QString(), &error))
        return fail(error);
    detached.Properties().SetInitPhase(false);
    const QString current = Property(c_Vmin31);
    // An empty value or "0" counts as the older numbering on the live side.
    const bool newerNumbering = !current.isEmpty() && current != u"0";
    const auto properties = content.Entries.constFind(c_Properties);
    const bool fileNewer = properties != content.Entries.constEnd() && IsVmin31Entry(*properties);
    // When both sides use the same numbering, only the two module-own properties are skipped; when
    // they differ, the whole identity list is. Example: live "1" and a file without "1" in that
    // column differ, so c_IdentityList is used.
    const QString skip = newerNumbering == fileNewer ? c_ShortList : c_IdentityList;
    // The properties not taken over keep the module's values rather than falling back to their
    // defaults: a write after the import would otherwise blank them in the module.
    QStringList keep;
    // Only skipped fields that exist in the live properties table are passed on as kept.
    for (const QString& field : skip.split(u','))
        if (m_Properties.Properties().FieldIndex(field) >= 0)
            keep.append(field);
    if (const std::optional<QString> failure
        = LoadConfigurationEntries(content, detached, skip, keep.join(u',')))
        return fail(*failure);
    // This runs only when the live value is exactly "1", the file uses the older numbering and the
    // file has a properties entry. For channels 1 to 4 whose PROTO is not "QOR", DID and SID are
    // copied from IPC:CFG.DID and IPC:CFG.SID when both fields exist.
    if (newerNumbering && !fileNewer && properties != content.Entries.constEnd() && current == u"1") {
        // The central identifiers of the older numbering become every non-QOR receiver's own.
        TMemTable& table = detached.PropertiesTable();
        // If Edit fails, the copy is skipped without a message.
        if (table.Edit()) {
            for (int n = 1; n <= 4; ++n) {
                const QString channel = QStringLiteral("IPC%1:CFG.").arg(n);
                if (table.FieldValue(channel + QStringLiteral("PROTO")).toString() == u"QOR")
                    continue;
                for (const char* key : { "DID", "SID" }) {
                    const QString central = QStringLiteral("IPC:CFG.") + QLatin1String(key);
                    if (table.FieldIndex(central) >= 0 && table.FieldIndex(channel + QLatin1String(key)) >= 0)
                        table.SetFieldValue(channel + QLatin1String(key), table.FieldValue(central));
                }
            }
            table.Post();
        }
    }
    // Validation runs on the detached copy, so a refused value aborts before any live table is
    // touched.
    if (const std::optional<QString> refusal = CheckConfigurationValues(detached))
        return fail(*refusal);

    // Everything loaded and passed: the live tables take the entries the archive had.
    QHash<QString, QByteArray> loaded;
    for (const QString& name : ConfigurationArchiveEntries()) {
        // The properties plus only the entries the archive had are taken over; tables the archive
        // lacked keep their live content.
        if (name != c_Properties && !content.Entries.contains(name))
            continue;
        TMemTable* table = ConfigurationArchiveTable(name, detached.PropertiesTable(), detached.Tables());
        const std::optional<QByteArray> bytes = SaveMemdataToBytes(*table, &error);
        if (!bytes)
            return fail(error);
        loaded.insert(name, *bytes);
    }
    // The live content is kept for rollback; an empty hash means serialization failed and nothing
    // has changed yet.
    const QHash<QString, QByteArray> before = LiveEntries(&error);
    if (before.isEmpty())
        return fail(error);
    // IMPORT is set before loading and, on failure, restored to its earlier value together with
    // the live tables; the rollback's own result is not checked.
    const bool importBefore = SettingBool(QStringLiteral("IMPORT"));
    SetSetting(QStringLiteral("IMPORT"), true);
    if (const std::optional<QString> failure = RestoreLiveEntries(loaded)) {
        RestoreLiveEntries(before);
        SetSetting(QStringLiteral("IMPORT"), importBefore);
        return fail(*failure);
    }
    // After success, any import set aside by an earlier identification is dropped, since the file
    // replaces it.
    m_Properties.SetHoldsConfiguration(true);
    m_PendingImport.clear();
    SetSetting(QStringLiteral("ENABLE_WRITE"), true);
    m_ConfigurationTables.Shemas().Localize();
    if (m_Hooks.PropertiesChanged)
        m_Hooks.PropertiesChanged();
    // The warning appears only when the module uses the older numbering and the file the newer
    // one.
    if (!newerNumbering && fileNewer)
        ShowMessage(mtWarning, Tr(Texts::LoadCfgVMIN31Warning));
    Log(ltInfo, c_LoadSender, QStringLiteral("Loaded ") + _fileName);
    // The reading code is returned, so a non-failure code other than success reaches the caller
    // too.
    return content.Code;
}

void TdmMain::ModuleIdentified()
{
    // An import waits to be written to a module; the new module's identification would wipe it.
    if (SettingBool(QStringLiteral("IMPORT")) && m_Properties.HoldsConfiguration()) {
        QString error;
        m_PendingImport = LiveEntries(&error);
        if (m_PendingImport.isEmpty())
            Log(ltError, QStringLiteral("InitUID (dmMain)"),
                QStringLiteral("Import not set aside: ") + error);
    }
    ResetModuleData(true);
    SetSetting(QStringLiteral("IMPORT"), false);
    if (m_PendingImport.isEmpty())
        return;
    // The hook runs only after the reset and with IMPORT cleared; without a hook the set-aside
    // import is dropped.
    if (m_Hooks.PendingImportQuestion)
        m_Hooks.PendingImportQuestion();
    else
        m_PendingImport.clear();
}

void TdmMain::KeepPendingImport()
{
    if (m_PendingImport.isEmpty())
        return;
    // std::exchange empties the pending import first, so a second call does nothing and a failed
    // restore does not leave it behind.
    const QHash<QString, QByteArray> entries = std::exchange(m_PendingImport, {});
    SetSetting(QStringLiteral("IMPORT"), true);
    if (const std::optional<QString> failure = RestoreLiveEntries(entries)) {
        // On failure, the partly restored tables go back to a new module's defaults and IMPORT is
        // cleared.
        ResetModuleData(true);
        SetSetting(QStringLiteral("IMPORT"), false);
        ShowMessage(mtWarning, Tr(Texts::LoadCfgFileError) + u'\n' + *failure);
        return;
    }
    m_Properties.SetHoldsConfiguration(true);
    SetSetting(QStringLiteral("ENABLE_WRITE"), true);
    m_ConfigurationTables.Shemas().Localize();
    if (m_Hooks.PropertiesChanged)
        m_Hooks.PropertiesChanged();
}

void TdmMain::RememberModuleConfiguration()
{
    const QString uid = m_Identity.UidNew();
    // Without a module UID nothing is remembered, since backups are kept per UID.
    if (uid.isEmpty())
        return;
    QString error;
    // The archive is built in memory and handed to the backups under the UID; a failure is only
    // logged.
    const std::optional<QByteArray> archive = BuildConfigurationArchive(
        m_Properties.Properties(), m_ConfigurationTables, IdentificationFile(), &error);
    if (!archive) {
        Log(ltError, QStringLiteral("RememberModuleConfiguration (dmMain)"), error);
        return;
    }
    m_Backups.Remember(uid, *archive);
}

TAutomaticBackups::TSaveResult TdmMain::SaveAutomaticBackup(const QString& _reason)
{
    TAutomaticBackups::TSaveResult result = m_Backups.Save(m_Identity.UidNew(), _reason);
    // The warning appears only when nothing was saved and an error text exists; an unsaved result
    // with an empty error shows nothing.
    if (!result.Saved && !result.Error.isEmpty())
        ShowMessage(mtWarning, Tr(Texts::BackupFailed).arg(result.Error));
    return result;
}
