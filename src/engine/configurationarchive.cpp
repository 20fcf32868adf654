/*
 * Writes and reads the ".vdcfg" export. Building saves each table named by
 * ConfigurationArchiveEntries as memdata bytes, puts the identification file before them, and
 * encrypts the lot with the archive password. Reading decrypts in memory, keeps only the table
 * entries and the first ".info" entry, and judges the identification into a TImportCode.
 * LoadConfigurationEntries then fills a TDetachedConfiguration in LoadOrder with the properties in
 * init phase, and CheckConfigurationValues runs the write checks over the result.
 * ConfigurationArchiveTable is the one map from entry name to table that both directions use.
 */
#include "engine/configurationarchive.h"

#include "common/archivepassword.h"
#include "common/atomicfile.h"
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "engine/configurationtables.h"
#include "engine/detachedconfiguration.h"
#include "engine/propertiesentry.h"
#include "files/encryptedzip.h"
#include "files/memdatafile.h"
#include "model/properties/propertywritetodo.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString c_Properties = QStringLiteral("properties.mds");
const QString c_Inputs = QStringLiteral("inputs.mds");

bool IsIdentificationName(const QString& _name)
{
    return _name.endsWith(QStringLiteral(".info"), Qt::CaseInsensitive);
}

QString ZipErrorText(const TZipReadResult& _result)
{
    // Damage and a missing error share the damaged text with the reader's detail; the too-many
    // case names the limit instead of a detail.
    switch (_result.Error) {
    case zeWrongPassword:
        return Tr(Texts::ArchiveWrongPassword);
    case zeUnsafeName:
        return Tr(Texts::ArchiveUnsafeName).arg(_result.Detail);
    case zeEntryTooLarge:
        return Tr(Texts::ArchiveEntryTooLarge).arg(_result.Detail);
    case zeTooManyEntries:
        return Tr(Texts::ArchiveTooManyEntries).arg(c_ZipMaxEntries);
    case zeDamaged:
    case zeNone:
        break;
    }
    return Tr(Texts::ArchiveDamaged).arg(_result.Detail);
}

// The import's order: the properties, then the tables an event table's lookups and the
// operation tables' owners need first.
QStringList LoadOrder(bool _inputsFirst)
{
    // This differs from the archive order: inputs.mds comes right after tamevents.mds, ahead of
    // serviceevents.mds.
    QStringList order = { c_Properties, QStringLiteral("shemas.mds"), QStringLiteral("inevents.mds"),
        QStringLiteral("tamevents.mds"), c_Inputs, QStringLiteral("serviceevents.mds"),
        QStringLiteral("inevex.mds"), QStringLiteral("tamevex.mds"), QStringLiteral("srvevex.mds") };
    // For an export without an identification file, the inputs move to the very front, ahead of
    // even the properties.
    if (_inputsFirst) {
        order.removeAll(c_Inputs);
        order.prepend(c_Inputs);
    }
    return order;
}

} // namespace

QStringList ConfigurationArchiveEntries()
{
    // This order sets the layout of every new archive. Loading does not depend on it, since
    // entries are read by name.
    return { c_Properties, QStringLiteral("shemas.mds"), QStringLiteral("inevents.mds"),
        QStringLiteral("tamevents.mds"), QStringLiteral("serviceevents.mds"), c_Inputs,
        QStringLiteral("inevex.mds"), QStringLiteral("tamevex.mds"), QStringLiteral("srvevex.mds") };
}

// The names here must stay in step with ConfigurationArchiveEntries, because
// BuildConfigurationArchive dereferences the result without a null check.
TMemTable* ConfigurationArchiveTable(
    const QString& _entry, TMemTable& _properties, TConfigurationTables& _tables)
{
    if (_entry == c_Properties)
        return &_properties;
    if (_entry == u"shemas.mds")
        return &_tables.Shemas().Table();
    if (_entry == u"inevents.mds")
        return &_tables.InEvents().EventTable().Table();
    if (_entry == u"tamevents.mds")
        return &_tables.TamEvents().EventTable().Table();
    if (_entry == u"serviceevents.mds")
        return &_tables.ServiceEvents().EventTable().Table();
    if (_entry == c_Inputs)
        return &_tables.Inputs().Table();
    if (_entry == u"inevex.mds")
        return &_tables.InEvents().OperationTable().Table();
    if (_entry == u"tamevex.mds")
        return &_tables.TamEvents().OperationTable().Table();
    if (_entry == u"srvevex.mds")
        return &_tables.ServiceEvents().OperationTable().Table();
    return nullptr;
}

std::optional<QByteArray> BuildConfigurationArchive(TMemTable& _properties, TConfigurationTables& _tables,
    const TIdentificationFile& _identification, QString* _error)
{
    QList<TZipEntry> entries;
    // The identification entry is placed first in the archive, ahead of all tables.
    entries.append({ _identification.FileName(), _identification.Content() });
    for (const QString& name : ConfigurationArchiveEntries()) {
        TMemTable* table = ConfigurationArchiveTable(name, _properties, _tables);
        // Every record is saved, also those a page's filter hides.
        const std::optional<QByteArray> bytes = SaveMemdataToBytes(*table, _error);
        // The first table that cannot be saved ends the build, with _error as SaveMemdataToBytes
        // left it.
        if (!bytes)
            return std::nullopt;
        entries.append({ name, *bytes });
    }
    return BuildEncryptedZip(entries, TArchivePassword::Value(), _error);
}

bool SaveConfigurationArchive(const QString& _fileName, TMemTable& _properties, TConfigurationTables& _tables,
    const TIdentificationFile& _identification, QString* _error)
{
    const std::optional<QByteArray> archive
        = BuildConfigurationArchive(_properties, _tables, _identification, _error);
    // Nothing is written when the build fails.
    return archive && SaveFileAtomically(_fileName, *archive, _error);
}

TConfigurationArchiveContent ReadConfigurationArchive(const QString& _fileName, int _majorVersion)
{
    TConfigurationArchiveContent content;
    const QFileInfo info(_fileName);
    if (!info.isFile()) {
        content.Error = Tr(Texts::ArchiveFileMissing).arg(_fileName);
        return content;
    }
    // The archive is read whole: entries are never extracted, and one file four times the
    // largest entry allowed is no archive of this tool's.
    if (info.size() > 4 * c_ZipMaxEntrySize) {
        content.Error = Tr(Texts::ArchiveEntryTooLarge).arg(info.fileName());
        return content;
    }
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        content.Error = Tr(Texts::ArchiveDamaged).arg(file.errorString());
        return content;
    }
    return ReadConfigurationArchiveBytes(file.readAll(), _majorVersion);
}

TConfigurationArchiveContent ReadConfigurationArchiveBytes(const QByteArray& _archive, int _majorVersion)
{
    TConfigurationArchiveContent content;
    const QStringList tables = ConfigurationArchiveEntries();
    bool identificationSeen = false;
    const TZipReadResult zip
        = ReadEncryptedZip(_archive, TArchivePassword::Value(), [&](const QString& _name) {
              if (tables.contains(_name))
                  return true;
              // The first identification file counts, as a folder search would find it.
              if (IsIdentificationName(_name) && !identificationSeen) {
                  identificationSeen = true;
                  return true;
              }
              return false;
          });
    if (zip.Error != zeNone) {
        content.Error = ZipErrorText(zip);
        return content;
    }
    for (const TZipEntry& entry : zip.Entries) {
        if (IsIdentificationName(entry.Name)) {
            content.IdentificationName = entry.Name;
            content.Identification = entry.Data;
        } else if (!content.Entries.contains(entry.Name)) {
            content.Entries.insert(entry.Name, entry.Data);
        }
    }

    if (content.IdentificationName.isEmpty()) {
        content.Code = icUnknownVersion;
        return content;
    }
    content.Code = icLoaded;
    // Drops the five characters of ".info". Example: "ABC_3.info" gives the pieces "ABC" and "3";
    // the second piece is compared with the major version.
    const QString baseName = content.IdentificationName.left(content.IdentificationName.size() - 5);
    const QStringList pieces = baseName.split(u'_');
    // The first name piece, compared in upper case, or the file's creator must contain the maker
    // text. Otherwise the archive is of another device type, and its table entries are dropped so
    // nothing can be loaded.
    if (!pieces.value(0).toUpper().contains(QStringLiteral("VERIDAN"))
        && !GetIdentificationFileCreator(content.Identification).contains(QStringLiteral("VERIDAN"))) {
        content.Code = icIncorrectVersion;
        content.Entries.clear();
        return content;
    }
    // A missing second piece gives an empty string, which counts as a different version; the
    // tables still load.
    if (pieces.value(1) != QString::number(_majorVersion))
        content.Code = icDifferentVersion;
    return content;
}

std::optional<QString> LoadConfigurationEntries(const TConfigurationArchiveContent& _content,
    TDetachedConfiguration& _target, const QString& _propertySkip, const QString& _propertyKeep)
{
    TModuleProperties& properties = _target.Properties();
    // Init phase is switched on for the load and afterwards restored to what it was, also when an
    // entry fails.
    const bool initPhase = properties.InitPhase();
    properties.SetInitPhase(true);
    std::optional<QString> failure;
    // Example: an archive without an identification file (icUnknownVersion) loads inputs.mds
    // first.
    for (const QString& name : LoadOrder(_content.Code == icUnknownVersion)) {
        const auto entry = _content.Entries.constFind(name);
        if (entry == _content.Entries.constEnd())
            continue; // a missing entry leaves its table as it is
        TMemTable* table = ConfigurationArchiveTable(name, _target.PropertiesTable(), _target.Tables());
        const bool isProperties = name == c_Properties;
        QString error;
        // Only the properties entry goes through PropertiesEntryForLoading and gets the skip and
        // keep field lists; the other tables load whole.
        if (!LoadMemdataFromBytes(*table, isProperties ? PropertiesEntryForLoading(*entry) : *entry, name,
                isProperties ? _propertySkip : QString(), isProperties ? _propertyKeep : QString(), &error)) {
            failure = Tr(Texts::ArchiveTableError).arg(name, error);
            // Tables loaded before the failure keep what they received.
            break;
        }
    }
    properties.SetInitPhase(initPhase);
    // After a failed load, the holds-configuration flag is left as it was.
    if (!failure)
        properties.SetHoldsConfiguration(true);
    return failure;
}

std::optional<QString> LoadConfigurationArchiveDetached(const QString& _fileName, int _majorVersion,
    TDetachedConfiguration& _target, TConfigurationArchiveContent* _content)
{
    TConfigurationArchiveContent content = ReadConfigurationArchive(_fileName, _majorVersion);
    std::optional<QString> failure;
    // icNotLoaded and icIncorrectVersion load nothing. icLoaded, icUnknownVersion and
    // icDifferentVersion all go on to load, and the caller learns of the version difference
    // through _content.
    if (content.Code == icNotLoaded)
        failure = content.Error;
    else if (content.Code == icIncorrectVersion)
        failure = Tr(Texts::LoadCfgFromFileIncorrectVersion);
    else
        failure = LoadConfigurationEntries(content, _target);
    // _content receives what was read even when loading failed.
    if (_content)
        *_content = std::move(content);
    return failure;
}

std::optional<QString> CheckConfigurationValues(TDetachedConfiguration& _configuration)
{
    TModuleProperties& properties = _configuration.Properties();
    // The properties are checked first, then each table in WriteOrder. The first refusal found
    // ends the check.
    const TWriteTodo todo = BuildWriteTodo(properties.Properties(), properties.Mirror(), true);
    if (todo.Refusal)
        return Tr(Texts::ArchiveValueRefused).arg(*todo.Refusal);
    for (const TMirroredTable* table : _configuration.Tables().WriteOrder()) {
        const TTableTodo tableTodo = table->BuildTodo(wmAll, true);
        if (tableTodo.Refusal)
            return Tr(Texts::ArchiveValueRefused).arg(*tableTodo.Refusal);
    }
    return std::nullopt;
}
