#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Password-protected ZIP archives held in memory: entries are deflated and
// enciphered with the traditional PKWARE scheme, which every common ZIP
// reader opens. Nothing is ever extracted to disk.
struct TZipEntry
{
    QString Name;
    QByteArray Data;
};

enum TZipError : uint8_t {
    zeNone,
    // The bytes are not a ZIP archive, or one that ends short or fails its checks.
    zeDamaged,
    zeWrongPassword,
    // A name with a folder part, a drive letter or "..".
    zeUnsafeName,
    zeEntryTooLarge,
    zeTooManyEntries,
};

struct TZipReadResult
{
    TZipError Error = zeNone;
    // The entry refused, or the library's description of the damage.
    QString Detail;
    QList<TZipEntry> Entries;
};

// An archive is refused whole when it has more entries than this, or one
// entry larger: the tool's own exports are a few hundred kilobytes.
constexpr int c_ZipMaxEntries = 64;
constexpr qint64 c_ZipMaxEntrySize = 16 * 1024 * 1024;

// The archive of _entries, in their order; nullopt (with the reason) on failure.
std::optional<QByteArray> BuildEncryptedZip(
    const QList<TZipEntry>& _entries, const QString& _password, QString* _error = nullptr);

// Every entry's name is checked and counted; only the entries _wanted accepts
// are deciphered and kept, in archive order, each at most c_ZipMaxEntrySize
// bytes whatever its header claims.
TZipReadResult ReadEncryptedZip(
    const QByteArray& _archive, const QString& _password, const std::function<bool(const QString&)>& _wanted);

// An entry name that stays in the folder it is extracted to.
bool IsSafeZipEntryName(const QString& _name);
