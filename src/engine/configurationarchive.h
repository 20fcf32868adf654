#pragma once

#include "files/identificationfile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class TConfigurationTables;
class TDetachedConfiguration;
class TMemTable;

// The configuration export (".vdcfg"): a password-protected ZIP archive of
// an identification file and one memory-table file per table, in this order:
// properties.mds, shemas.mds, inevents.mds, tamevents.mds, serviceevents.mds,
// inputs.mds, inevex.mds, tamevex.mds, srvevex.mds. The password is the
// setting [Archive] Password.

// What a load made of an archive (the main window's reaction in brackets).
enum TImportCode : int {
    icLoaded = 0, // (LoadCfgFromFileSuccessful)
    icNotLoaded = 1, // the file is missing or unreadable, or loading failed (reported already)
    icIncorrectVersion = 2, // another device type; nothing loaded (LoadCfgFromFileIncorrectVersion)
    icUnknownVersion = 3, // no identification file, an earlier version's export; loaded
    icDifferentVersion = 4, // another major version; loaded (LoadCfgFromFileDifferentVersion)
};

// The entries of an archive read into memory, the identification judged.
struct TConfigurationArchiveContent
{
    TImportCode Code = icNotLoaded;
    // Why nothing can be loaded (localized), with Code icNotLoaded.
    QString Error;
    // Empty names: the archive has no identification file.
    QString IdentificationName;
    QByteArray Identification;
    // By entry name ("properties.mds"); only the nine table entries.
    QHash<QString, QByteArray> Entries;
};

// The table entries in their archive order.
QStringList ConfigurationArchiveEntries();
// The table of a configuration an entry holds; nullptr for another name.
TMemTable* ConfigurationArchiveTable(
    const QString& _entry, TMemTable& _properties, TConfigurationTables& _tables);

// The archive of the configuration; nullopt with the reason on failure.
std::optional<QByteArray> BuildConfigurationArchive(TMemTable& _properties, TConfigurationTables& _tables,
    const TIdentificationFile& _identification, QString* _error = nullptr);
// Writes it to _fileName through a temporary file: a failure leaves an existing file as it was.
bool SaveConfigurationArchive(const QString& _fileName, TMemTable& _properties, TConfigurationTables& _tables,
    const TIdentificationFile& _identification, QString* _error = nullptr);

// Reads the identification file and the table entries of an archive (any
// other entry is skipped unread) and judges the identification against
// _majorVersion. Unsafe entry names, oversized entries, too many entries, a
// wrong password or damage give icNotLoaded with the reason.
TConfigurationArchiveContent ReadConfigurationArchive(const QString& _fileName, int _majorVersion);
TConfigurationArchiveContent ReadConfigurationArchiveBytes(const QByteArray& _archive, int _majorVersion);

// Loads the entries into a configuration in the import's order (the inputs
// first for an export without identification file). The properties entry is
// loaded with _propertySkip and _propertyKeep (comma-separated field names).
// Returns the localized reason of the first entry that does not load.
std::optional<QString> LoadConfigurationEntries(const TConfigurationArchiveContent& _content,
    TDetachedConfiguration& _target, const QString& _propertySkip = QString(),
    const QString& _propertyKeep = QString());

// An archive into a fresh configuration, nothing else touched: for comparing an
// export with another configuration. The properties are loaded whole. Returns
// the localized reason on failure; _content (when given) gets what was read.
std::optional<QString> LoadConfigurationArchiveDetached(const QString& _fileName, int _majorVersion,
    TDetachedConfiguration& _target, TConfigurationArchiveContent* _content = nullptr);

// Every value of the configuration as a write after an import would send it
// passes the module's value checks; the first refusal names the property, or
// the table, the row and the column.
std::optional<QString> CheckConfigurationValues(TDetachedConfiguration& _configuration);
