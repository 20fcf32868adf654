#pragma once

#include "common/memtable.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class TSettings;

// Help texts: rich-text files "<Localization folder>/<LOCALE_ID>/<id>.rtf". The one shown is the
// settings' HELP_TEXT (with HELP_ID); each file is read once per run and kept in mdHelpFiles (ID,
// CONTENT).
class THelpTexts
{
public:
    THelpTexts(TSettings& _settings, const QString& _localizationFolder);
    ~THelpTexts();
    THelpTexts(const THelpTexts&) = delete;
    THelpTexts& operator=(const THelpTexts&) = delete;

    TMemTable& Table() { return *m_Table; }

    // Opens the cache; the data module does it once at creation.
    void Open();
    void Close();

    // Shows the help text _id. Nothing happens when it is already shown, unless _reload, which empties
    // the cache and reads the shown text (_id is then ignored) again. A missing file shows an empty text.
    void LoadHelp(const QString& _id, bool _reload);

private:
    // The cached content, reading the file into the cache when it is not there yet; none when there is
    // no such file.
    std::optional<QByteArray> Content(const QString& _id);

    TSettings& m_Settings;
    QString m_LocalizationFolder;
    std::unique_ptr<TMemTable> m_Table;
};
