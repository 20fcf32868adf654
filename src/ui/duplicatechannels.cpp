/*
 * Scans each receiver slot from 1 to c_ReceiverCount and keeps only those with protocol "QOR" and
 * an empty IP field. For each, it builds a text key from the port, adding the SID.HEX and DID.HEX
 * codes when SVER:INFO.VMIN31 is nonzero. It returns true on the first key seen twice. An inactive
 * or empty table gives false.
 */
#include "ui/duplicatechannels.h"

#include "common/memtable.h"
#include "model/properties/propertycatalogue.h"

#include <QSet>
#include <QStringList>

bool HasDuplicateCentralChannels(const TMemTable& _properties)
{
    if (!_properties.Active() || _properties.IsEmpty())
        return false;
    // A field the table lacks reads as an empty string, so two slots both missing a PORT or code
    // field compare equal on it.
    const auto text = [&_properties](const QString& _key) {
        return _properties.FieldIndex(_key) >= 0 ? _properties.FieldValue(_key).toString() : QString();
    };
    const bool perChannelCodes = _properties.FieldValue(QStringLiteral("SVER:INFO.VMIN31")).toInt() != 0;
    QSet<QString> keys;
    for (int n = 1; n <= c_ReceiverCount; ++n) {
        const QString address = text(ReceiverKey(n, QStringLiteral("IP")));
        if (text(ReceiverKey(n, QStringLiteral("PROTO"))) != QLatin1String("QOR") || !address.isEmpty())
            continue;
        // Separated, so that a port and a code cannot run into each other ("3333" "1000" and
        // "33331" "000" are different channels).
        QStringList parts { address, text(ReceiverKey(n, QStringLiteral("PORT"))) };
        if (perChannelCodes)
            parts << text(ReceiverKey(n, QStringLiteral("SID.HEX")))
                  << text(ReceiverKey(n, QStringLiteral("DID.HEX")));
        const QString key = parts.join(u'|');
        if (keys.contains(key))
            return true;
        keys.insert(key);
    }
    return false;
}
