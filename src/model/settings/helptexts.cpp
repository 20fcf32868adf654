/*
 * Shows help texts by storing the chosen ID and its content in the settings' HELP_ID and
 * HELP_TEXT, with mdHelpFiles as an in-memory cache of file contents. LoadHelp decides whether
 * anything must change and, on reload, empties the cache. Content looks a text up in the cache,
 * falls back to reading the rich-text file, and then caches it.
 */
#include "model/settings/helptexts.h"

#include "core/logger.h"
#include "model/settings/settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

const QString c_Sender = QStringLiteral("LoadHelp (dmMain)");
const QString c_Id = QStringLiteral("ID");
const QString c_Content = QStringLiteral("CONTENT");
const QString c_HelpId = QStringLiteral("HELP_ID");
const QString c_HelpText = QStringLiteral("HELP_TEXT");

} // namespace

THelpTexts::THelpTexts(TSettings& _settings, const QString& _localizationFolder)
    : m_Settings(_settings)
    , m_LocalizationFolder(_localizationFolder)
    , m_Table(std::make_unique<TMemTable>(QStringLiteral("mdHelpFiles")))
{
    m_Table->AddField(c_Id, ftString, 10);
    m_Table->AddField(c_Content, ftBlob);
}

THelpTexts::~THelpTexts() = default;

void THelpTexts::Open()
{
    if (!m_Table->Active())
        m_Table->Open();
}

void THelpTexts::Close()
{
    m_Table->Close();
}

void THelpTexts::LoadHelp(const QString& _id, bool _reload)
{
    // Comparing with HELP_ID skips the work when the same text is already shown; a reload always
    // goes on.
    if (!_reload && _id == m_Settings.Text(c_HelpId))
        return;
    QElapsedTimer timer;
    timer.start();
    try {
        QString id = _id;
        if (_reload) {
            // A reload shows again what HELP_ID holds. Closing and reopening the table drops every
            // cached text, so the file is read anew.
            id = m_Settings.Text(c_HelpId);
            m_Table->Close();
            m_Table->Open();
        }
        m_Settings.SetValue(c_HelpId, id);
        // HELP_ID is stored even when the settings table is closed, but HELP_TEXT only when it is
        // open.
        if (m_Settings.Table().Active()) {
            const std::optional<QByteArray> content = Content(id);
            m_Settings.SetValue(c_HelpText, content ? QVariant(*content) : QVariant());
        }
    } catch (const std::exception& exception) {
        Log(ltError, c_Sender, QString::fromLocal8Bit(exception.what()) + QStringLiteral("\r\n"));
    }
    Log(ltDebug, c_Sender,
        QStringLiteral("Used time: ") + QString::number(double(timer.elapsed()) / 1000.0, 'f', 3)
            + QStringLiteral(" mp"));
}

std::optional<QByteArray> THelpTexts::Content(const QString& _id)
{
    Open();
    if (m_Table->Locate(c_Id, _id))
        return m_Table->FieldValue(c_Content).toByteArray();
    // Example: LOCALE_ID 1033 and _id "Main" give "<folder>/1033/Main.rtf". A missing file is not
    // cached, so each later call looks on disk again.
    const QString path = m_LocalizationFolder + QLatin1Char('/')
        + QString::number(m_Settings.Integer(QStringLiteral("LOCALE_ID"))) + QLatin1Char('/') + _id
        + QStringLiteral(".rtf");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log(ltError, c_Sender,
            QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    m_Table->Append();
    m_Table->SetFieldValue(c_Id, _id);
    m_Table->SetFieldValue(c_Content, content);
    m_Table->Post();
    return content;
}
