/*
 * Writes and reads small ".info" identification files made of "key: value" lines. Content writes a
 * byte-order mark and CRLF line ends. The readers strip the mark, accept UTF-8 or fall back to
 * Latin-1, treat CRLF, CR or LF alike as line ends, and drop empty lines.
 */
#include "files/identificationfile.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";

QStringList Lines(const QByteArray& _content)
{
    QByteArray bytes = _content;
    if (bytes.startsWith(Bom))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A single invalid UTF-8 sequence switches the whole file to Latin-1.
    QString text = decoder(bytes);
    // Files written by hand on another system may be in a single-byte code page.
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Example: Product "Remoter", major 3, pro, WiFi gives "Remoter_3_PRO_WIFI.info".
QString TIdentificationFile::FileName() const
{
    return Product + u'_' + QString::number(MajorVersion) + u'_'
        + (IsProVersion ? QStringLiteral("PRO") : QStringLiteral("BASE")) + u'_'
        + (IsWifiVersion ? QStringLiteral("WIFI") : QStringLiteral("MODEM")) + QStringLiteral(".info");
}

QByteArray TIdentificationFile::Content() const
{
    const QString text = QStringLiteral("exe name: ") + ExeName + QStringLiteral("\r\n")
        + QStringLiteral("exe version: ") + ExeVersion + QStringLiteral("\r\n") + QStringLiteral("device: ")
        + (Connected ? QStringLiteral("connected") : QStringLiteral("none")) + QStringLiteral("\r\n")
        + QStringLiteral("device id: ") + DeviceId + QStringLiteral("\r\n") + QStringLiteral("fw version: ")
        + FirmwareVersion + QStringLiteral("\r\n");
    return QByteArray(Bom) + text.toUtf8();
}

// The key must match "exe name" exactly, and the last such line wins. Only the text up to the next
// colon is kept, so "exe name: a:b" gives "A".
QString GetIdentificationFileCreator(const QByteArray& _content)
{
    QString creator;
    for (const QString& line : Lines(_content)) {
        const QStringList pieces = line.split(u':');
        if (pieces.size() >= 2 && pieces[0] == u"exe name")
            creator = pieces[1].trimmed();
    }
    return creator.toUpper();
}

// The prefix has no space before the colon and is case-sensitive; the last matching line wins, and
// an absent key gives an empty string.
QString IdentificationFileValue(const QByteArray& _content, const QString& _key)
{
    QString value;
    const QString prefix = _key + u':';
    for (const QString& line : Lines(_content))
        if (line.startsWith(prefix))
            value = line.mid(prefix.size()).trimmed();
    return value;
}
