/*
 * Builds and reads password-protected ZIP archives entirely in memory through libarchive. The
 * writer streams its output into a QByteArray through a write callback; the reader opens the bytes
 * directly, walks the headers, and checks each entry's name, type, count and size before inflating
 * only the wanted ones. The deleter structs bind libarchive handles to unique_ptr, so every early
 * return frees them. Both directions apply IsSafeZipEntryName, so an archive this code writes
 * passes its own reader's name check.
 */
#include "files/encryptedzip.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDateTime>

#include <memory>

namespace {

struct TArchiveWriteDeleter
{
    void operator()(archive* _archive) const { archive_write_free(_archive); }
};
struct TArchiveReadDeleter
{
    void operator()(archive* _archive) const { archive_read_free(_archive); }
};
struct TEntryDeleter
{
    void operator()(archive_entry* _entry) const { archive_entry_free(_entry); }
};

// Write callback: _clientData is the QByteArray given to archive_write_open2. Each buffer is
// appended whole and reported as fully written.
la_ssize_t AppendToByteArray(archive*, void* _clientData, const void* _buffer, size_t _length)
{
    static_cast<QByteArray*>(_clientData)->append(static_cast<const char*>(_buffer), qsizetype(_length));
    return la_ssize_t(_length);
}

QString ErrorText(archive* _archive)
{
    const char* text = archive_error_string(_archive);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

// A wrong password is recognised only by "passphrase" appearing, in any case, in the library's
// error text; every other failure counts as damage.
bool IsPassphraseError(archive* _archive)
{
    const char* text = archive_error_string(_archive);
    return text && QByteArray(text).toLower().contains("passphrase");
}

} // namespace

// Any "..", even inside "notes..txt", is refused, as are drive prefixes such as "C:x" and control
// characters below 0x20.
bool IsSafeZipEntryName(const QString& _name)
{
    if (_name.isEmpty() || _name.contains(u'/') || _name.contains(u'\\')
        || _name.contains(QStringLiteral("..")))
        return false;
    if (_name.size() >= 2 && _name[1] == u':' && _name[0].isLetter())
        return false;
    for (const QChar c : _name)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

std::optional<QByteArray> BuildEncryptedZip(
    const QList<TZipEntry>& _entries, const QString& _password, QString* _error)
{
    const auto fail = [_error](const QString& _text) -> std::optional<QByteArray> {
        if (_error)
            *_error = _text;
        return std::nullopt;
    };
    QByteArray result;
    std::unique_ptr<archive, TArchiveWriteDeleter> zip(archive_write_new());
    if (!zip)
        return fail(QStringLiteral("Cannot create the archive writer"));
    const QByteArray password = _password.toUtf8();
    // Setting bytes_in_last_block to 1 stops libarchive from padding the output to a full block,
    // so the array ends with the archive itself.
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK
        || archive_write_set_options(zip.get(), "zip:compression=deflate,zip:encryption=traditional")
            != ARCHIVE_OK
        || archive_write_set_passphrase(zip.get(), password.constData()) != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK)
        return fail(ErrorText(zip.get()));
    // result is declared before zip, so it still exists when the deleter frees an unfinished
    // archive and the callback writes its last bytes.
    if (archive_write_open2(zip.get(), &result, nullptr, AppendToByteArray, nullptr, nullptr) != ARCHIVE_OK)
        return fail(ErrorText(zip.get()));
    // Taken once, so every entry carries the same modification time.
    const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
    for (const TZipEntry& item : _entries) {
        // One unsafe name fails the whole build; no partial archive is returned.
        if (!IsSafeZipEntryName(item.Name))
            return fail(QStringLiteral("Entry name %1 is not allowed").arg(item.Name));
        std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
        const QByteArray name = item.Name.toUtf8();
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), la_int64_t(item.Data.size()));
        archive_entry_set_mtime(entry.get(), now, 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            return fail(ErrorText(zip.get()));
        // archive_write_data may accept fewer bytes than offered, so the loop writes until all are
        // done. A count of zero is treated as failure so the loop cannot spin; empty Data skips
        // the loop and writes a zero-size entry.
        for (qsizetype done = 0; done < item.Data.size();) {
            const la_ssize_t count = archive_write_data(
                zip.get(), item.Data.constData() + done, size_t(item.Data.size() - done));
            if (count <= 0)
                return fail(ErrorText(zip.get()));
            done += qsizetype(count);
        }
        if (archive_write_finish_entry(zip.get()) != ARCHIVE_OK)
            return fail(ErrorText(zip.get()));
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        return fail(ErrorText(zip.get()));
    return result;
}

TZipReadResult ReadEncryptedZip(
    const QByteArray& _archive, const QString& _password, const std::function<bool(const QString&)>& _wanted)
{
    TZipReadResult result;
    // Entries are cleared, so a refused archive never hands back the entries read before the
    // failure.
    const auto fail = [&result](TZipError _code, const QString& _detail) {
        result.Error = _code;
        result.Detail = _detail;
        result.Entries.clear();
        return result;
    };
    std::unique_ptr<archive, TArchiveReadDeleter> zip(archive_read_new());
    if (!zip)
        return fail(zeDamaged, QStringLiteral("Cannot create the archive reader"));
    const QByteArray password = _password.toUtf8();
    archive_read_support_format_zip(zip.get());
    archive_read_add_passphrase(zip.get(), password.constData());
    if (archive_read_open_memory(zip.get(), _archive.constData(), size_t(_archive.size())) != ARCHIVE_OK)
        return fail(zeDamaged, ErrorText(zip.get()));

    int count = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(zip.get(), &entry);
        // ARCHIVE_WARN is accepted like ARCHIVE_OK.
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return fail(IsPassphraseError(zip.get()) ? zeWrongPassword : zeDamaged, ErrorText(zip.get()));
        // Skipped entries count too: a 65th header refuses the archive even when _wanted would
        // reject it.
        if (++count > c_ZipMaxEntries)
            return fail(zeTooManyEntries, QString::number(c_ZipMaxEntries));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        // Directories and links fail the whole archive rather than being skipped.
        if (!IsSafeZipEntryName(name) || archive_entry_filetype(entry) != AE_IFREG)
            return fail(zeUnsafeName, name);
        // The declared size, when set, refuses an oversized entry before any inflating or
        // deciphering.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > c_ZipMaxEntrySize)
            return fail(zeEntryTooLarge, name);
        if (!_wanted(name)) {
            if (archive_read_data_skip(zip.get()) != ARCHIVE_OK)
                return fail(zeDamaged, ErrorText(zip.get()));
            continue;
        }
        // The header's size may lie: the limit holds for what is actually inflated.
        QByteArray data;
        char buffer[65536];
        for (;;) {
            const la_ssize_t read = archive_read_data(zip.get(), buffer, sizeof buffer);
            if (read == 0)
                break;
            if (read < 0)
                return fail(IsPassphraseError(zip.get()) ? zeWrongPassword : zeDamaged, ErrorText(zip.get()));
            // Checked before appending, so exactly 16 MiB is kept and one byte more is refused.
            if (data.size() + read > c_ZipMaxEntrySize)
                return fail(zeEntryTooLarge, name);
            data.append(buffer, qsizetype(read));
        }
        result.Entries.append({ name, data });
    }
    return result;
}
