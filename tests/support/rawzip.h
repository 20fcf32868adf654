#pragma once

#include "files/encryptedzip.h"

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QList>

// An encrypted ZIP written straight through the library, without any check of the tool's own
// writer: the kind of file a careless or hostile program produces. _sized false leaves the sizes
// out of the headers.
inline QByteArray RawZip(const QList<TZipEntry>& _entries, const char* _password, bool _sized = true)
{
    QByteArray bytes;
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_set_options(zip, "zip:compression=deflate,zip:encryption=traditional");
    archive_write_set_passphrase(zip, _password);
    archive_write_open2(
        zip, &bytes, nullptr,
        [](archive*, void* _data, const void* _buffer, size_t _length) -> la_ssize_t {
            static_cast<QByteArray*>(_data)->append(static_cast<const char*>(_buffer), qsizetype(_length));
            return la_ssize_t(_length);
        },
        nullptr, nullptr);
    for (const TZipEntry& item : _entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = item.Name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        if (_sized)
            archive_entry_set_size(entry, item.Data.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, item.Data.constData(), size_t(item.Data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
    return bytes;
}
