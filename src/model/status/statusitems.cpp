/*
 * Builds the fixed key tables of the status answer and the status list, and turns raw status
 * values into display text. StatusAnswerKeys gives the position of each value in an answer, and
 * StatusItemDefinitions gives the list rows in seven groups; input and receiver rows carry their
 * index instead of a caption key. StatusValueText picks a rendering by key prefix or exact key,
 * looking texts up with FindText and Tr. ExpansionInputValues produces the "0", "1" and "2" codes
 * that StatusValueText reads for IN keys. Both tables are built once on the first call and
 * returned by reference.
 */
#include "model/status/statusitems.h"

#include "common/localizedtexts.h"

#include <QLocale>

const QStringList& StatusAnswerKeys()
{
    // The table is built once, by a static initialised from a lambda. It holds 16 fixed keys, then
    // the 18 keys of IN1..IN6, TAM1..TAM6 and RE1..RE6, then TID, S1S..S4S and six more: 45 in
    // all. TAST comes last, so a 44-value short answer covers every key but TAST.
    static const QStringList keys = [] {
        QStringList list { QStringLiteral("RFP"), QStringLiteral("RFP1"), QStringLiteral("GUTM"),
            QStringLiteral("GUTM1"), QStringLiteral("GPN"), QStringLiteral("GPN1"), QStringLiteral("TPV"),
            QStringLiteral("HWV"), QStringLiteral("FWV"), QStringLiteral("VSU"), QStringLiteral("DTS"),
            QStringLiteral("SUTM"), QStringLiteral("GIPA"), QStringLiteral("GIPA1"), QStringLiteral("IUTM"),
            QStringLiteral("IUTM1") };
        // The prefix loop is the outer one, so all IN keys come before all TAM keys, and those
        // before all RE keys.
        for (const char* prefix : { "IN", "TAM", "RE" })
            for (int i = 1; i <= c_OwnInputCount; ++i)
                list.append(QString::fromLatin1(prefix) + QString::number(i));
        list.append(QStringLiteral("TID"));
        for (int i = 1; i <= 4; ++i)
            list.append(QStringLiteral("S%1S").arg(i));
        list << QStringLiteral("INX1") << QStringLiteral("TAMX1") << QStringLiteral("E24D1")
             << QStringLiteral("ICC1") << QStringLiteral("ICC2") << QStringLiteral("TAST");
        return list;
    }();
    return keys;
}

const std::vector<TStatusItemDefinition>& StatusItemDefinitions()
{
    static const std::vector<TStatusItemDefinition> items = [] {
        std::vector<TStatusItemDefinition> list;
        const auto add = [&list](int _group, const QStringList& _keys) {
            for (const QString& key : _keys)
                list.push_back({ _group, key, QStringLiteral("StatusItem") + key, 0, 0 });
        };
        add(1,
            { QStringLiteral("FWV"), QStringLiteral("TPV"), QStringLiteral("TID"), QStringLiteral("E24D1"),
                QStringLiteral("ICC1"), QStringLiteral("ICC2"), QStringLiteral("VSU") });
        add(2,
            { QStringLiteral("DTS"), QStringLiteral("SUTM"), QStringLiteral("IUTM"), QStringLiteral("IUTM1"),
                QStringLiteral("GUTM"), QStringLiteral("GUTM1") });
        add(3,
            { QStringLiteral("GPN"), QStringLiteral("GPN1"), QStringLiteral("RFP"), QStringLiteral("RFP1"),
                QStringLiteral("GIPA"), QStringLiteral("GIPA1"), QStringLiteral("TAST") });
        // IN1..IN6 go to group 4 and IN7..IN30 to group 5. That is 24 rows, the count of values
        // ExpansionInputValues yields. Their caption key is empty, and InputIndex holds the
        // number.
        for (int i = 1; i <= c_StatusInputCount; ++i)
            list.push_back({ i <= c_OwnInputCount ? 4 : 5, QStringLiteral("IN%1").arg(i), QString(), i, 0 });
        QStringList relays;
        for (int i = 1; i <= c_OwnInputCount; ++i)
            relays.append(QStringLiteral("RE%1").arg(i));
        add(6, relays);
        // Group 7 holds the receiver rows S1S..S4S, each with Receiver 1..4 and an empty caption
        // key. Rows total 20 + 30 + 6 + 4 = 60.
        for (int i = 1; i <= 4; ++i)
            list.push_back({ 7, QStringLiteral("S%1S").arg(i), QString(), 0, i });
        return list;
    }();
    return items;
}

namespace {

// Gives an empty string when no localized text has that name.
QString TextByName(const QString& _name)
{
    const TLocalizedText* text = FindText(_name);
    return text ? Tr(*text) : QString();
}

// Accepts states 0..4 and folds -1 into 0. So " 3 " gives ServerState3 and "-1" gives
// ServerState0, while "5" or "x" give an empty text.
QString ServerStateText(const QString& _value)
{
    bool ok = false;
    int state = _value.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    if (state == -1)
        state = 0;
    if (state < 0 || state > 4)
        return QString();
    return TextByName(QStringLiteral("ServerState%1").arg(state));
}

// The value is read as millivolts and shown as volts with two decimals in the system locale. For
// example, "12340" gives 12.34 V, with a decimal comma in a comma locale. Text that is not a
// number gives an empty string.
QString VoltageText(const QString& _value)
{
    bool ok = false;
    const qlonglong millivolts = _value.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    return QLocale::system().toString(double(millivolts) / 1000.0, 'f', 2) + QStringLiteral(" V");
}

} // namespace

// An empty class gives no text. The class is trimmed before its RssiValue text is looked up. With
// a class of 2, an MRSSI of -70 and _wifi set, the result is the RssiValue2 text followed by "
// (-70 dB)".
QString RssiText(const QString& _class, const QString& _mrssi, bool _wifi)
{
    if (_class.isEmpty())
        return QString();
    const QString text = TextByName(QStringLiteral("RssiValue") + _class.trimmed());
    if (_mrssi.isEmpty())
        return text;
    return text + QStringLiteral(" (") + _mrssi + (_wifi ? QStringLiteral(" dB)") : QStringLiteral(")"));
}

std::optional<QString> StatusValueText(
    const QString& _key, const QString& _value, const TStatusTextContext& _context)
{
    // Every key starting with IN, INX1 included, is handled here before the empty-value check.
    // Note that "1" is the default state and "0" is active. Any unknown code returns nullopt, so
    // the shown text stays as it was.
    if (_key.startsWith(u"IN")) {
        if (_value == u"1")
            return Tr(Texts::Default);
        if (_value == u"0")
            return Tr(Texts::Active);
        if (_value == u"2")
            return Tr(Texts::Tamper);
        if (_value.isEmpty())
            return QString();
        return std::nullopt;
    }
    // An empty value clears the text for every other key except TAST, whose empty value falls
    // through to nullopt below.
    if (_value.isEmpty() && _key != u"TAST")
        return QString();
    // Only "0" counts as the default state; any other value of a relay is shown as active.
    if (_key.startsWith(u"RE"))
        return _value == u"0" ? Tr(Texts::Default) : Tr(Texts::Active);
    if (_key == u"E24D1")
        return _value == u"1" ? Tr(Texts::Connected) : Tr(Texts::Disconnected);
    // The MRSSI comes from the context: Mrssi for RFP and Mrssi1 for RFP1. The class text is
    // looked up by the trimmed value.
    if (_key == u"RFP" || _key == u"RFP1") {
        const QString mrssi = _key == u"RFP" ? _context.Mrssi : _context.Mrssi1;
        return TextByName(QStringLiteral("RssiValue") + _value.trimmed()) + QStringLiteral(" (") + mrssi
            + QStringLiteral(")");
    }
    // DTS is not in this set, so it falls through and is shown raw.
    if (_key == u"IUTM" || _key == u"SUTM" || _key == u"GUTM" || _key == u"IUTM1" || _key == u"GUTM1")
        return _value + u' ' + Tr(Texts::Second);
    if (_key == u"TPV") {
        // Spaces become underscores to form the text name. A value with no matching text is shown
        // unchanged.
        const TLocalizedText* text = FindText(QString(_value).replace(u' ', u'_'));
        return text ? Tr(*text) : _value;
    }
    // Matches the three-character keys S1S..S4S. SUTM has four characters, so it never reaches
    // this branch.
    if (_key.size() == 3 && _key.startsWith(u'S') && _key.endsWith(u'S'))
        return ServerStateText(_value);
    if (_key == u"TAST") {
        if (_value == u"0")
            return Tr(Texts::Disconnected);
        if (_value == u"1")
            return Tr(Texts::Connected);
        return std::nullopt;
    }
    if (_key == u"VSU")
        return VoltageText(_value);
    // All remaining keys, such as FWV, TID, GPN, GIPA, ICC1 and DTS, show the value as received.
    return _value;
}

// Bit 0 gives the first value, which is IN7. A set tamper bit wins over the input bit. For
// example, inputs 0b01 with tampers 0b10 give "1", "2", then "0" for each remaining bit.
QStringList ExpansionInputValues(quint32 _inputs, quint32 _tampers)
{
    QStringList values;
    for (int bit = 0; bit < c_ExpansionBitCount; ++bit) {
        const quint32 mask = quint32(1) << bit;
        if (_tampers & mask)
            values.append(QStringLiteral("2"));
        else
            values.append((_inputs & mask) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return values;
}
