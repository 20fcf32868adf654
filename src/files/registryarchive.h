#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The module registry's export archive: a ZIP file whose entries are enciphered with the traditional
// PKWARE method under one password. Entries are built and read in memory; nothing is unpacked to disk.
namespace TRegistryArchive {

using TEntries = QList<QPair<QString, QByteArray>>;

// The archive's bytes; nullopt with the reason in _error.
std::optional<QByteArray> Build(const TEntries& _entries, const QByteArray& _password, QString* _error);

// Writes the archive to _fileName through a temporary file, so that a failure leaves any previous
// file as it was.
bool Write(const QString& _fileName, const TEntries& _entries, const QByteArray& _password, QString* _error);

// The entries of the archive in _fileName, in their order. Refused (nullopt and _error): a file that
// cannot be read, and whatever ReadEncryptedZip refuses (damage, a wrong password, too many or too
// large entries, a name with a folder part, "..", or a drive letter).
std::optional<TEntries> Read(const QString& _fileName, const QByteArray& _password, QString* _error);

} // namespace TRegistryArchive
