/*
 * Fills mdLanguages from the language files of a folder and answers lookups by ID. Scan refills
 * the table, asking the parser for each file's code and name and LanguageIdOfCode for its ID.
 * Contains and FileOf scan the stored rows, and Scan uses Contains to keep the IDs unique.
 */
#include "model/settings/languagelist.h"

#include "common/lngfile.h"
#include "core/logger.h"
#include "model/settings/languageids.h"

#include <QDir>
#include <QFile>

namespace {

const QString c_Sender = QStringLiteral("LanguageList (dmMain)");
const QString c_LocaleId = QStringLiteral("LOCALE_ID");
const QString c_Name = QStringLiteral("NAME");
const QString c_FileName = QStringLiteral("FILE_NAME");

} // namespace

TLanguageList::TLanguageList()
    : m_Table(std::make_unique<TMemTable>(QStringLiteral("mdLanguages")))
{
    m_Table->AddField(c_LocaleId, ftInteger);
    m_Table->AddField(c_Name, ftString, 50);
    // The field order matters: Contains and FileOf read stored values by position, with LOCALE_ID
    // at 0 and FILE_NAME at 2.
    m_Table->AddField(c_FileName, ftString)->SetVisible(false);
}

TLanguageList::~TLanguageList() = default;

int TLanguageList::Scan(const QString& _localizationFolder)
{
    // Controls stay detached while the table is emptied and refilled, and are attached again after
    // First.
    m_Table->DisableControls();
    m_Table->Close();
    m_Table->Open();
    const QDir folder(_localizationFolder);
    // Only readable files are listed, sorted by name. Earlier rows are posted before later files
    // are checked, so when several files claim the same ID, the first file by name keeps it.
    const QStringList files = folder.exists()
        ? folder.entryList({ QStringLiteral("*.lng") }, QDir::Files | QDir::Readable, QDir::Name)
        : QStringList();
    for (const QString& name : files) {
        const QString path = folder.absoluteFilePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log(ltWarning, c_Sender, QStringLiteral("Cannot read ") + path);
            continue;
        }
        const TLngParseResult parsed = ParseLngText(file.readAll());
        if (!parsed.m_File) {
            Log(ltWarning, c_Sender, path + QStringLiteral(": ") + parsed.m_Error);
            continue;
        }
        const int id = LanguageIdOfCode(parsed.m_File->m_LanguageCode);
        if (id == 0 || id == BuiltInLanguageId || Contains(id)) {
            Log(ltWarning, c_Sender,
                QStringLiteral("%1: language code %2 is unknown or taken")
                    .arg(path, parsed.m_File->m_LanguageCode));
            continue;
        }
        m_Table->Append();
        m_Table->SetFieldValue(c_LocaleId, id);
        m_Table->SetFieldValue(c_Name, parsed.m_File->m_LanguageName);
        m_Table->SetFieldValue(c_FileName, path);
        m_Table->Post();
    }
    m_Table->First();
    m_Table->EnableControls();
    return m_Table->RecordCount();
}

bool TLanguageList::Contains(int _localeId) const
{
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        if (m_Table->StoredValue(record, 0).toInt() == _localeId)
            return true;
    }
    return false;
}

QString TLanguageList::FileOf(int _localeId) const
{
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        if (m_Table->StoredValue(record, 0).toInt() == _localeId)
            return m_Table->StoredValue(record, 2).toString();
    }
    return QString();
}
