/*
 * Builds the new INI text in hidden temporary files next to the target and replaces the target
 * only after that text parses back to the same values. RewriteIniFile reads the original and lets
 * the caller edit a scratch copy through QSettings. It copies the result under a second name for
 * the check and writes the approved bytes through QSaveFile.
 */
#include "model/settings/inifilewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <memory>

namespace {

// Returns false so that callers can end with return Fail(...). The error text is set only when the
// caller passed somewhere to put it.
bool Fail(QString* _error, const QString& _text)
{
    if (_error)
        *_error = _text;
    return false;
}

// A write counts only when every byte went out; the save file is unbuffered, so a short write shows
// here rather than in a later flush.
bool WriteAll(QFileDevice& _file, const QByteArray& _content)
{
    return _file.write(_content) == _content.size();
}

std::unique_ptr<QTemporaryFile> ScratchCopy(const QString& _file, const QByteArray& _content, QString* _error)
{
    const QFileInfo info(_file);
    // The name starts with a dot and ends in XXXXXX, which QTemporaryFile replaces with a unique
    // suffix. The file is removed when the returned pointer is destroyed.
    auto scratch = std::make_unique<QTemporaryFile>(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!scratch->open()) {
        Fail(_error, QStringLiteral("cannot create a scratch file beside ") + _file);
        return nullptr;
    }
    const bool written = WriteAll(*scratch, _content) && scratch->flush();
    // Closing keeps the file on disk under its name, so QSettings can open it by path.
    scratch->close();
    if (!written) {
        Fail(_error,
            QStringLiteral("cannot write a scratch file beside %1: %2").arg(_file, scratch->errorString()));
        return nullptr;
    }
    return scratch;
}

bool ReadAll(const QString& _file, QByteArray& _content, QString* _error)
{
    QFile file(_file);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(_error, QStringLiteral("cannot read %1: %2").arg(_file, file.errorString()));
    _content = file.readAll();
    return true;
}

bool SameValues(const QSettings& _meant, const QSettings& _written)
{
    const QStringList keys = _meant.allKeys();
    // The key lists must match in content and in order before any value is compared.
    if (keys != _written.allKeys())
        return false;
    for (const QString& key : keys)
        if (_meant.value(key) != _written.value(key))
            return false;
    return true;
}

} // namespace

bool RewriteIniFile(const QString& _file, const std::function<void(QSettings&)>& _edit, QString* _error)
{
    QByteArray before;
    // The file must exist and be readable. Its current text seeds the scratch copy, so _edit
    // changes the existing values rather than starting from nothing.
    if (!ReadAll(_file, before, _error))
        return false;
    const std::unique_ptr<QTemporaryFile> scratch = ScratchCopy(_file, before, _error);
    if (!scratch)
        return false;

    QByteArray after;
    {
        QSettings meant(scratch->fileName(), QSettings::IniFormat);
        _edit(meant);
        meant.sync();
        if (meant.status() != QSettings::NoError)
            return Fail(_error, QStringLiteral("cannot write the new text of ") + _file);
        if (!ReadAll(scratch->fileName(), after, _error))
            return false;
        // QSettings shares what it read between objects on the same path, so the check reads a copy
        // under another name: only then does the text come from the disk.
        const std::unique_ptr<QTemporaryFile> check = ScratchCopy(_file, after, _error);
        if (!check)
            return false;
        const QSettings written(check->fileName(), QSettings::IniFormat);
        if (written.status() != QSettings::NoError || !SameValues(meant, written))
            return Fail(_error, QStringLiteral("the new text of %1 came out incomplete").arg(_file));
    }

    QSaveFile target(_file);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(_error, QStringLiteral("cannot write %1: %2").arg(_file, target.errorString()));
    if (!WriteAll(target, after)) {
        // The reason is taken before cancelWriting so that the message keeps the write's error.
        // After cancelling, the target file stays as it was.
        const QString reason = target.errorString();
        target.cancelWriting();
        return Fail(_error, QStringLiteral("cannot write %1: %2").arg(_file, reason));
    }
    if (!target.commit())
        return Fail(_error, QStringLiteral("cannot write %1: %2").arg(_file, target.errorString()));
    return true;
}
