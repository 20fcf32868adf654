#include "files/registryarchive.h"

#include <QFile>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace TRegistryArchive {

namespace {

struct TWriteDeleter
{
    void operator()(archive* _archive) const { archive_write_free(_archive); }
};
struct TReadDeleter
{
    void operator()(archive* _archive) const { archive_read_free(_archive); }
};
struct TEntryDeleter
{
    void operator()(archive_entry* _entry) const { archive_entry_free(_entry); }
};

la_ssize_t AppendBytes(archive*, void* _buffer, const void* _data, size_t _size)
{
    static_cast<QByteArray*>(_buffer)->append(static_cast<const char*>(_data), qsizetype(_size));
    return la_ssize_t(_size);
}

bool SetError(QString* _error, const QString& _text)
{
    if (_error)
        *_error = _text;
    return false;
}

QString ArchiveError(archive* _archive)
{
    const char* text = archive_error_string(_archive);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

// Only plain file names are taken: an entry must not reach outside the place it is read into.
bool IsPlainName(const QString& _name)
{
    if (_name.isEmpty() || _name.contains(u'/') || _name.contains(u'\\') || _name == u".." || _name == u".")
        return false;
    return !(_name.size() >= 2 && _name.at(1) == u':' && _name.at(0).isLetter());
}

} // namespace

std::optional<QByteArray> Build(const TEntries& _entries, const QByteArray& _password, QString* _error)
{
    QByteArray bytes;
    const std::unique_ptr<archive, TWriteDeleter> writer(archive_write_new());
    const auto fail = [&](const QString& _what) -> std::optional<QByteArray> {
        SetError(_error, _what + QStringLiteral(": ") + ArchiveError(writer.get()));
        return std::nullopt;
    };
    if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK
        || archive_write_set_options(writer.get(), "zip:encryption=zipcrypt,zip:compression=deflate")
            != ARCHIVE_OK
        || archive_write_set_passphrase(writer.get(), _password.constData()) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot set up the archive"));
    // One block per write: the output is a buffer, not a device.
    archive_write_set_bytes_per_block(writer.get(), 0);
    if (archive_write_open(writer.get(), &bytes, nullptr, AppendBytes, nullptr) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot open the archive"));
    for (const auto& [name, content] : _entries) {
        const std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), content.size());
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return fail(QStringLiteral("Cannot add %1").arg(name));
        if (!content.isEmpty()
            && archive_write_data(writer.get(), content.constData(), size_t(content.size()))
                != content.size())
            return fail(QStringLiteral("Cannot write %1").arg(name));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(QStringLiteral("Cannot close the archive"));
    return bytes;
}

bool Write(const QString& _fileName, const TEntries& _entries, const QByteArray& _password, QString* _error)
{
    const std::optional<QByteArray> bytes = Build(_entries, _password, _error);
    if (!bytes)
        return false;
    QSaveFile file(_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return SetError(_error, QStringLiteral("Cannot write %1: %2").arg(_fileName, file.errorString()));
    return true;
}

std::optional<TEntries> Read(const QString& _fileName, const QByteArray& _password, QString* _error)
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(_error, QStringLiteral("Cannot read %1: %2").arg(_fileName, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const std::unique_ptr<archive, TReadDeleter> reader(archive_read_new());
    const auto fail = [&](const QString& _what) -> std::optional<TEntries> {
        SetError(_error, _what);
        return std::nullopt;
    };
    archive_read_support_format_zip(reader.get());
    archive_read_add_passphrase(reader.get(), _password.constData());
    if (archive_read_open_memory(reader.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK)
        return fail(
            QStringLiteral("%1 is not a readable archive: %2").arg(_fileName, ArchiveError(reader.get())));
    TEntries entries;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return fail(QStringLiteral("%1 is damaged: %2").arg(_fileName, ArchiveError(reader.get())));
        if (entries.size() >= c_MaxEntries)
            return fail(QStringLiteral("%1 holds more than %2 entries").arg(_fileName).arg(c_MaxEntries));
        const char* rawName = archive_entry_pathname_utf8(entry);
        const QString name
            = rawName ? QString::fromUtf8(rawName) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        if (!IsPlainName(name))
            return fail(QStringLiteral("%1 holds an entry with a path: %2").arg(_fileName, name));
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > c_MaxEntrySize)
            return fail(QStringLiteral("Entry %1 of %2 is too large").arg(name, _fileName));
        QByteArray content;
        char buffer[16384];
        for (;;) {
            const la_ssize_t count = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0)
                return fail(QStringLiteral("Cannot read %1 of %2 (wrong password or damaged archive): %3")
                                .arg(name, _fileName, ArchiveError(reader.get())));
            if (content.size() + count > c_MaxEntrySize)
                return fail(QStringLiteral("Entry %1 of %2 is too large").arg(name, _fileName));
            content.append(buffer, qsizetype(count));
        }
        entries.append({ name, content });
    }
    return entries;
}

} // namespace TRegistryArchive
