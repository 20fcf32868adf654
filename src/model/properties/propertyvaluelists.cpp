#include "model/properties/propertyvaluelists.h"

#include "common/localizedtexts.h"
#include "model/properties/propertyconversions.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr int c_CaptionWidth = 50;
constexpr int c_UnitNameWidth = 20;

using TRow = std::initializer_list<QVariant>;

// Empties the table and appends the rows, values in field order.
void Fill(TMemTable& _table, std::initializer_list<TRow> _rows)
{
    _table.DisableControls();
    _table.Close();
    _table.Open();
    for (const TRow& row : _rows) {
        _table.Append();
        int field = 0;
        for (const QVariant& value : row)
            _table.WriteField(field++, value);
        _table.Post();
    }
    _table.First();
    _table.EnableControls();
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
    m_Measurements.SetSortField(QStringLiteral("RATE"));
    Localize();
}

void TPropertyValueLists::Localize()
{
    const auto text = [](const TLocalizedText& _text) { return Tr(_text); };
    Fill(m_Protocols,
        { { QStringLiteral("QOR") }, { QStringLiteral("SIA IP") }, { QStringLiteral("ORBITON") } });
    Fill(m_NetworkProtocols, { { QStringLiteral("TCP") }, { QStringLiteral("UDP") } });
    Fill(m_Enable, { { 0, text(Texts::Disabled) }, { 1, text(Texts::Enabled) } });
    Fill(m_TimeType,
        { { QStringLiteral("U"), text(Texts::UTC) }, { QStringLiteral("L"), text(Texts::Local) } });
    Fill(m_Interfaces, { { 0, text(Texts::InterfaceA) }, { 1, text(Texts::InterfaceB) } });
    Fill(m_GsmMode,
        { { QStringLiteral("GSM"), text(Texts::BlockOnlineMode) },
            { QStringLiteral("NET"), text(Texts::EnableOnlineMode) } });
    Fill(m_FactoryResetLockStates,
        { { QStringLiteral("1"), text(Texts::FactoryResetLocked) },
            { QStringLiteral("0"), text(Texts::FactoryResetEnabled) } });
    Fill(m_LsMeasurements,
        { { int(tuSecond), 1000.0, text(Texts::Second) }, { int(tuMinute), 60000.0, text(Texts::Minute) },
            { int(tuHour), 3600000.0, text(Texts::Hour) } });
    Fill(m_Measurements,
        { { int(tuMillisecond), 1.0, text(Texts::Millisecond) },
            { int(tuSecond), 1000.0, text(Texts::Second) },
            { int(tuMinute), 60000.0, text(Texts::Minute) } });
}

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
