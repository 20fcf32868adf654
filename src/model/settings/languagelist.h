#pragma once

#include "common/memtable.h"

#include <QString>

#include <memory>

// The languages the user can switch to: one row of mdLanguages (LOCALE_ID, NAME) per language file in
// the program's Localization folder. The built-in Hungarian texts are the language BuiltInLanguageId
// and have no row. The file behind a row is kept in the hidden field FILE_NAME.
class TLanguageList
{
public:
    static constexpr int BuiltInLanguageId = 17418;

    TLanguageList();
    ~TLanguageList();
    TLanguageList(const TLanguageList&) = delete;
    TLanguageList& operator=(const TLanguageList&) = delete;

    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }

    // Refills the table from the "*.lng" files of the folder, in file name order. A file that cannot be
    // used (malformed, unknown LanguageCode, the built-in language, an ID an earlier file has) is left
    // out with a warning in the log. A missing folder gives an empty list. Returns the row count.
    int Scan(const QString& _localizationFolder);

    bool Contains(int _localeId) const;
    // The language file of that ID; empty for the built-in language and for unknown IDs.
    QString FileOf(int _localeId) const;

private:
    std::unique_ptr<TMemTable> m_Table;
};
