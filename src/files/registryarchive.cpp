/*
 * Builds and reads password-protected ZIP archives entirely in memory. Build drives a libarchive
 * writer whose output callback appends every block to one QByteArray, and Write hands the finished
 * bytes to SaveFileAtomically. Read loads the whole file and passes it to ReadEncryptedZip, then
 * turns each of its error codes into a message that names the file. Every failure is reported
 * through an optional QString pointer; a null pointer just drops the text.
 */
#include "files/registryarchive.h"

#include "common/atomicfile.h"
#include "files/encryptedzip.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace TRegistryArchive {

namespace {

// Lets the unique_ptr in Build free the writer on every return, including the early ones taken
// through fail.
struct TWriteDeleter
{
    void operator()(archive* _archive) const { archive_write_free(_archive); }
};
struct TEntryDeleter
{
    void operator()(archive_entry* _entry) const { archive_entry_free(_entry); }
};

// libarchive's write callback. Its client data is the QByteArray given to archive_write_open, and
// it always reports the whole block as written, so libarchive never sees a short write.
la_ssize_t AppendBytes(archive*, void* _buffer, const void* _data, size_t _size)
{
    static_cast<QByteArray*>(_buffer)->append(static_cast<const char*>(_data), qsizetype(_size));
    return la_ssize_t(_size);
}

// Writes _text only when _error is non-null and always returns false.
bool SetError(QString* _error, const QString& _text)
{
    if (_error)
        *_error = _text;
    return false;
}

// Falls back to a fixed text when libarchive has no error string for the archive.
QString ArchiveError(archive* _archive)
{
    const char* text = archive_error_string(_archive);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

} // namespace

std::optional<QByteArray> Build(const TEntries& _entries, const QByteArray& _password, QString* _error)
{
    QByteArray bytes;
    const std::unique_ptr<archive, TWriteDeleter> writer(archive_write_new());
    // Joins the failed step's name with libarchive's current error string, then yields nullopt;
    // the writer is freed by its deleter afterwards.
    const auto fail = [&](const QString& _what) -> std::optional<QByteArray> {
        SetError(_error, _what + QStringLiteral(": ") + ArchiveError(writer.get()));
        return std::nullopt;
    };
    // Selects ZIP output with traditional ZIP encryption and deflate; the passphrase is read as a
    // NUL-terminated string, which QByteArray::constData provides.
    if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK
        || archive_write_set_options(writer.get(), "zip:encryption=zipcrypt,zip:compression=deflate")
            != ARCHIVE_OK
        || archive_write_set_passphrase(writer.get(), _password.constData()) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot set up the archive"));
    // One block per write: the output is a buffer, not a device.
    archive_write_set_bytes_per_block(writer.get(), 0);
    // Only a write callback is given, with &bytes as its client data; there is no open or close
    // callback.
    if (archive_write_open(writer.get(), &bytes, nullptr, AppendBytes, nullptr) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot open the archive"));
    for (const auto& [name, content] : _entries) {
        // Each entry is freed at the end of its own iteration, whether the loop continues or
        // returns.
        const std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size is declared in the header, and the data written afterwards is expected to match
        // it.
        archive_entry_set_size(entry.get(), content.size());
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return fail(QStringLiteral("Cannot add %1").arg(name));
        // An empty entry writes only its header; for the rest, anything other than the full count
        // from archive_write_data counts as a failure.
        if (!content.isEmpty()
            && archive_write_data(writer.get(), content.constData(), size_t(content.size()))
                != content.size())
            return fail(QStringLiteral("Cannot write %1").arg(name));
    }
    // Closing flushes the remaining data through AppendBytes, so bytes is complete only after this
    // succeeds.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot close the archive"));
    return bytes;
}

bool Write(const QString& _fileName, const TEntries& _entries, const QByteArray& _password, QString* _error)
{
    // Build has already filled _error on failure.
    const std::optional<QByteArray> bytes = Build(_entries, _password, _error);
    if (!bytes)
        return false;
    return SaveFileAtomically(_fileName, *bytes, _error);
}

std::optional<TEntries> Read(const QString& _fileName, const QByteArray& _password, QString* _error)
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(_error, QStringLiteral("Cannot read %1: %2").arg(_fileName, file.errorString()));
        return std::nullopt;
    }
    // The one reader of untrusted archives, with its limits on names, sizes and counts.
    const TZipReadResult read
        = ReadEncryptedZip(file.readAll(), QString::fromUtf8(_password), [](const QString&) { return true; });
    // The callback passed above returns true for every name. Each refusal code below ends the read
    // with its own message.
    switch (read.Error) {
    case zeNone:
        break;
    case zeWrongPassword:
        SetError(_error, QStringLiteral("Cannot read %1 (wrong password): %2").arg(_fileName, read.Detail));
        return std::nullopt;
    case zeUnsafeName:
        SetError(_error, QStringLiteral("%1 holds an entry with a path: %2").arg(_fileName, read.Detail));
        return std::nullopt;
    case zeEntryTooLarge:
        SetError(_error, QStringLiteral("Entry %1 of %2 is too large").arg(read.Detail, _fileName));
        return std::nullopt;
    case zeTooManyEntries:
        SetError(_error, QStringLiteral("%1 holds more than %2 entries").arg(_fileName).arg(c_ZipMaxEntries));
        return std::nullopt;
    case zeDamaged:
        SetError(_error, QStringLiteral("%1 is damaged: %2").arg(_fileName, read.Detail));
        return std::nullopt;
    }
    // Copies the entries in the order ReadEncryptedZip returned them.
    TEntries entries;
    for (const TZipEntry& entry : read.Entries)
        entries.append({ entry.Name, entry.Data });
    return entries;
}

} // namespace TRegistryArchive
