/*
 * Holds the in-memory lookup tables that the property editors choose from. The constructor defines
 * each table's fields once. Localize then empties and refills every table: the list tables take
 * their rows from the catalogue declarations, and the other tables get fixed rows with localized
 * captions. Lookup maps a declared lookup to its table and its key and caption fields. The rate
 * and name queries read stored records by index and leave each table's cursor where it is.
 */
#include "model/properties/propertyvaluelists.h"

#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr int c_CaptionWidth = 50;
constexpr int c_UnitNameWidth = 20;

using TRow = std::initializer_list<QVariant>;

// The values a list property allows, with their captions when _captions.
std::vector<std::vector<QVariant>> ChoicesOf(const QString& _key, bool _captions)
{
    // A key without a declaration gives no rows, so the table it fills ends up empty. A choice
    // without a caption text shows its value as the caption.
    std::vector<std::vector<QVariant>> rows;
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    if (!declaration)
        return rows;
    for (const TPropertyChoice& choice : declaration->Rule.Choices) {
        std::vector<QVariant> row { choice.Value };
        if (_captions)
            row.push_back(choice.Caption ? Tr(*choice.Caption) : choice.Value);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Empties the table and appends the rows, values in field order.
void FillRows(TMemTable& _table, const std::vector<std::vector<QVariant>>& _rows)
{
    // Controls are disabled before the close and reopen, so bound editors do not refresh once per
    // appended row. Closing and reopening empties the table. Values are written by field index, so
    // each row must list its values in the table's field order. First leaves the cursor on the
    // first row.
    _table.DisableControls();
    _table.Close();
    _table.Open();
    for (const std::vector<QVariant>& row : _rows) {
        _table.Append();
        for (size_t field = 0; field < row.size(); ++field)
            _table.WriteField(int(field), row[field]);
        _table.Post();
    }
    _table.First();
    _table.EnableControls();
}

void Fill(TMemTable& _table, std::initializer_list<TRow> _rows)
{
    std::vector<std::vector<QVariant>> rows;
    for (const TRow& row : _rows)
        rows.emplace_back(row);
    FillRows(_table, rows);
}

} // namespace

TPropertyValueLists::TPropertyValueLists()
    : m_Protocols(QStringLiteral("mdProtocols"))
    , m_NetworkProtocols(QStringLiteral("mdNetworkProtocols"))
    , m_Enable(QStringLiteral("mdEnable"))
    , m_TimeType(QStringLiteral("mdTimeType"))
    , m_Interfaces(QStringLiteral("mdInterfaces"))
    , m_GsmMode(QStringLiteral("mdGsmMode"))
    , m_FactoryResetLockStates(QStringLiteral("mdFactoryResetLockStates"))
    , m_LsMeasurements(QStringLiteral("mdLsMeasurements"))
    , m_Measurements(QStringLiteral("mdMeasurements"))
{
    m_Protocols.AddField(QStringLiteral("NAME"), ftString, 10);
    m_NetworkProtocols.AddField(QStringLiteral("NAME"), ftString, 5);
    // Enable and Interfaces share the same layout: an integer VALUE and a CAPTION.
    for (TMemTable* table : { &m_Enable, &m_Interfaces }) {
        table->AddField(QStringLiteral("VALUE"), ftInteger);
        table->AddField(QStringLiteral("CAPTION"), ftString, c_CaptionWidth);
    }
    m_TimeType.AddField(QStringLiteral("VALUE"), ftString, 5);
    m_TimeType.AddField(QStringLiteral("CAPTION"), ftString, c_CaptionWidth);
    for (TMemTable* table : { &m_GsmMode, &m_FactoryResetLockStates }) {
        table->AddField(QStringLiteral("ID"), ftString, 5);
        table->AddField(QStringLiteral("CAPTION"), ftString, c_CaptionWidth);
    }
    for (TMemTable* table : { &m_LsMeasurements, &m_Measurements }) {
        table->AddField(QStringLiteral("ID"), ftInteger);
        table->AddField(QStringLiteral("RATE"), ftFloat);
        table->AddField(QStringLiteral("NAME"), ftString, c_UnitNameWidth);
    }
    // The sort on RATE keeps the input units in the order millisecond, second, minute, whatever
    // order they are appended in.
    m_Measurements.SetSortField(QStringLiteral("RATE"));
    // Calling Localize here means every table is open and filled as soon as the object exists.
    Localize();
}

void TPropertyValueLists::Localize()
{
    const auto text = [](const TLocalizedText& _text) { return Tr(_text); };
    // The lists of list properties are the values their declarations allow.
    FillRows(m_Protocols, ChoicesOf(ReceiverKey(1, QStringLiteral("PROTO")), false));
    FillRows(m_NetworkProtocols, ChoicesOf(ReceiverKey(1, QStringLiteral("NP")), false));
    Fill(m_Enable, { { 0, text(Texts::Disabled) }, { 1, text(Texts::Enabled) } });
    FillRows(m_TimeType, ChoicesOf(ReceiverKey(1, QStringLiteral("TT")), true));
    Fill(m_Interfaces, { { 0, text(Texts::InterfaceA) }, { 1, text(Texts::InterfaceB) } });
    FillRows(m_GsmMode, ChoicesOf(QStringLiteral("SYS:CONF.SMODE"), true));
    // The editor offers the lock first, unlike the order the value check names them in.
    Fill(m_FactoryResetLockStates,
        { { QStringLiteral("1"), text(Texts::FactoryResetLocked) },
            { QStringLiteral("0"), text(Texts::FactoryResetEnabled) } });
    // RATE is milliseconds per unit; for example, a minute is 60000.
    Fill(m_LsMeasurements,
        { { int(tuSecond), 1000.0, text(Texts::Second) }, { int(tuMinute), 60000.0, text(Texts::Minute) },
            { int(tuHour), 3600000.0, text(Texts::Hour) } });
    Fill(m_Measurements,
        { { int(tuMillisecond), 1.0, text(Texts::Millisecond) },
            { int(tuSecond), 1000.0, text(Texts::Second) },
            { int(tuMinute), 60000.0, text(Texts::Minute) } });
}

// The protocol tables have only NAME, so NAME is both the key and the caption. plNone and
// plTimeZones return the default struct, whose Table is null.
TPropertyLookupTable TPropertyValueLists::Lookup(TPropertyLookup _lookup)
{
    const QString value = QStringLiteral("VALUE");
    const QString caption = QStringLiteral("CAPTION");
    const QString name = QStringLiteral("NAME");
    const QString id = QStringLiteral("ID");
    switch (_lookup) {
    case plProtocols:
        return { &m_Protocols, name, name };
    case plNetworkProtocols:
        return { &m_NetworkProtocols, name, name };
    case plEnable:
        return { &m_Enable, value, caption };
    case plTimeType:
        return { &m_TimeType, value, caption };
    case plInterfaces:
        return { &m_Interfaces, value, caption };
    case plGsmMode:
        return { &m_GsmMode, id, caption };
    case plFactoryResetLockStates:
        return { &m_FactoryResetLockStates, id, caption };
    case plLsMeasurements:
        return { &m_LsMeasurements, id, name };
    case plNone:
    case plTimeZones:
        break;
    }
    return {};
}

// Reads the stored records directly, so the caller's current record does not move. A record with a
// null ID is skipped. The double RATE is rounded to the nearest integer, e.g. 60000.0 gives 60000.
int TPropertyValueLists::RateOf(const TMemTable& _units, int _measurement)
{
    if (!_units.Active())
        return 1;
    const int idField = _units.FieldIndex(QStringLiteral("ID"));
    const int rateField = _units.FieldIndex(QStringLiteral("RATE"));
    for (int record = 0; record < _units.TotalRecordCount(); ++record) {
        const QVariant id = _units.StoredValue(record, idField);
        if (id.isValid() && id.toInt() == _measurement)
            return int(std::llround(_units.StoredValue(record, rateField).toDouble()));
    }
    return 1;
}

int TPropertyValueLists::GetRate(int _measurement) const
{
    return RateOf(m_Measurements, _measurement);
}

int TPropertyValueLists::GetRateForLS(int _measurement) const
{
    return RateOf(m_LsMeasurements, _measurement);
}

QString TPropertyValueLists::GetMeName(int _id) const
{
    // Like RateOf, this searches the stored records and gives an empty name when the table is
    // closed or has no row with that ID.
    if (!m_Measurements.Active())
        return QString();
    const int idField = m_Measurements.FieldIndex(QStringLiteral("ID"));
    const int nameField = m_Measurements.FieldIndex(QStringLiteral("NAME"));
    for (int record = 0; record < m_Measurements.TotalRecordCount(); ++record) {
        const QVariant id = m_Measurements.StoredValue(record, idField);
        if (id.isValid() && id.toInt() == _id)
            return m_Measurements.StoredValue(record, nameField).toString();
    }
    return QString();
}
