/*
 * Holds everything the simulated module keeps and moves it to and from a JSON scenario. Tables are
 * kept by upper-case name. "CFG" is a free-form table: each row holds a group and that group's key
 * parts. A configuration key "GROUP.PART" is split at the first dot after its colon and resolved
 * against the first CFG row whose group matches. The fixed configuration is written over CFG
 * whenever it is set and again after a factory reset, so locked values always end up in force.
 * LoadJson builds a complete fresh state and assigns it to this object only once every section has
 * been accepted.
 */
#include "sim/modulestate.h"

#include "sim/factoryconfiguration.h"
#include "sim/tablecatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {
// JSON key that holds a row's module index. It is written for every row and is never treated as a
// column when a row is loaded.
const QString c_Index = QStringLiteral("__index");

// Stores the message only when the caller asked for one and always returns false, so callers can
// write "return Fail(...)".
bool Fail(QString* _error, const QString& _text)
{
    if (_error)
        *_error = _text;
    return false;
}

// Normalises a JSON scalar to text. Numbers are truncated to integers (2.7 gives "2"), booleans
// become "1" or "0", and null, arrays and objects give an empty string.
QString Text(const QJsonValue& _value)
{
    if (_value.isString())
        return _value.toString();
    if (_value.isDouble())
        return QString::number(qint64(_value.toDouble()));
    if (_value.isBool())
        return _value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// "IPC1:CFG.LFQ" -> "IPC1:CFG", "LFQ".
bool SplitKey(const QString& _key, QString& _group, QString& _part)
{
    // The dot is searched from the colon onward, so a dot in the part before the colon cannot end
    // the group. With "IPC1:CFG.LFQ" the colon is at 4 and the dot at 8, which gives the group
    // "IPC1:CFG" and the part "LFQ".
    const qsizetype colon = _key.indexOf(u':');
    const qsizetype dot = _key.indexOf(u'.', colon < 0 ? 0 : colon);
    // Rejects a key with no colon or one that starts with it, a key with no dot after the colon,
    // and a key with nothing after that dot ("IPC1:CFG.").
    if (colon <= 0 || dot < 0 || dot + 1 >= _key.size())
        return false;
    _group = _key.left(dot);
    _part = _key.mid(dot + 1);
    return true;
}

// Accepts exactly 32 hex digits in either case; the caller upper-cases the text before storing it.
bool IsDigest(const QString& _text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return digest.match(_text).hasMatch();
}

// _from lets configuration rows skip cell 0, which is their group and is written separately.
QJsonArray PairsToJson(const TColumnValues& _pairs, int _from)
{
    QJsonArray array;
    for (int i = _from; i < _pairs.size(); ++i)
        array.append(QJsonArray { _pairs.at(i).first, _pairs.at(i).second });
    return array;
}

// Appends to _pairs rather than replacing them, so a caller can put the group cell in first. On
// failure, pairs already appended stay in _pairs.
bool PairsFromJson(const QJsonValue& _value, TColumnValues& _pairs, QString* _error)
{
    if (!_value.isArray())
        return Fail(_error, QStringLiteral("a list of [key, value] pairs is expected"));
    for (const QJsonValue& item : _value.toArray()) {
        // A non-array item turns into an empty array here, so it fails the size check below.
        const QJsonArray pair = item.toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || pair.at(0).toString().isEmpty())
            return Fail(_error, QStringLiteral("a pair is [\"key\", \"value\"]"));
        _pairs.append({ pair.at(0).toString(), Text(pair.at(1)) });
    }
    return true;
}
} // namespace

// Whatever the catalogue holds under "CFG" is replaced by the factory rows, so a new state always
// starts from factory configuration.
TModuleState::TModuleState()
{
    for (const TModuleTable& table : ModuleTableCatalogue())
        m_Tables.insert(table.Name(), table);
    m_Tables[QStringLiteral("CFG")] = FactoryConfiguration();
}

TModuleTable* TModuleState::Table(const QString& _name)
{
    // The name is upper-cased, so "cfg" finds "CFG". Unknown names give null, and the pointer
    // stays valid only until m_Tables changes.
    auto it = m_Tables.find(_name.toUpper());
    return it == m_Tables.end() ? nullptr : &it.value();
}

const TModuleTable* TModuleState::Table(const QString& _name) const
{
    auto it = m_Tables.find(_name.toUpper());
    return it == m_Tables.end() ? nullptr : &it.value();
}

bool TModuleState::HasConfigurationKey(const QString& _key) const
{
    QString group;
    QString part;
    if (!SplitKey(_key, group, part))
        return false;
    const TModuleTable& cfg = m_Tables[QStringLiteral("CFG")];
    const QList<int> rows = cfg.Filter({ { QStringLiteral("group"), group } });
    // Position 0 is the group cell, so requiring a position above 0 keeps "GROUP.group" from
    // counting as a key. Only the first row with the group is consulted.
    return !rows.isEmpty() && cfg.Rows().at(rows.first()).CellPosition(part) > 0;
}

QString TModuleState::ConfigurationValue(const QString& _key) const
{
    QString group;
    QString part;
    if (!SplitKey(_key, group, part))
        return QString();
    const TModuleTable& cfg = m_Tables[QStringLiteral("CFG")];
    const QList<int> rows = cfg.Filter({ { QStringLiteral("group"), group } });
    // Returns an empty string both for an unknown key and for a key whose value is empty.
    return rows.isEmpty() ? QString() : cfg.Rows().at(rows.first()).Value(part);
}

bool TModuleState::SetConfigurationValue(const QString& _key, const QString& _value)
{
    QString group;
    QString part;
    // Only parts that already exist can be changed; a new part is never added. Because
    // HasConfigurationKey passed, rows below is never empty and rows.first() is valid.
    if (!HasConfigurationKey(_key) || !SplitKey(_key, group, part))
        return false;
    TModuleTable& cfg = m_Tables[QStringLiteral("CFG")];
    const QList<int> rows = cfg.Filter({ { QStringLiteral("group"), group } });
    return cfg.Modify(rows.first(), { { part, _value } });
}

bool TModuleState::IsLocked(const QString& _key) const
{
    // Linear scan that ignores case; the list is the provider's short list of locked keys.
    for (const auto& item : m_FixedConfiguration) {
        if (item.first.compare(_key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TModuleState::SetFixedConfiguration(const TColumnValues& _items)
{
    m_FixedConfiguration = _items;
    ApplyFixedConfiguration();
}

void TModuleState::ApplyFixedConfiguration()
{
    // Keys that CFG lacks are skipped silently by SetConfigurationValue. When a key is listed
    // twice, the later entry wins.
    for (const auto& item : m_FixedConfiguration)
        SetConfigurationValue(item.first, item.second);
}

const QStringList& TModuleState::StatusKeys()
{
    // Built once on first call. The order is the fixed head list, then IN1–IN6, TAM1–TAM6,
    // RE1–RE6, then TID, S1S–S4S and the tail list.
    static const QStringList keys = [] {
        QStringList list = QString::fromLatin1("RFP,RFP1,GUTM,GUTM1,GPN,GPN1,TPV,HWV,FWV,VSU,DTS,SUTM,GIPA,"
                                               "GIPA1,IUTM,IUTM1")
                               .split(u',');
        for (const char* prefix : { "IN", "TAM", "RE" }) {
            for (int i = 1; i <= 6; ++i)
                list.append(QString::fromLatin1(prefix) + QString::number(i));
        }
        list.append(QStringLiteral("TID"));
        for (int i = 1; i <= 4; ++i)
            list.append(QStringLiteral("S%1S").arg(i));
        list.append(QString::fromLatin1("INX1,TAMX1,E24D1,ICC1,ICC2,TAST").split(u','));
        return list;
    }();
    return keys;
}

void TModuleState::FactoryReset()
{
    QMap<QString, QString> kept;
    // Hardware values are read before CFG is replaced, so they survive the reset. A key the
    // factory rows lack is skipped when it is written back.
    for (const QString& key : HardwareProperties())
        kept.insert(key, ConfigurationValue(key));
    m_Tables[QStringLiteral("CFG")] = FactoryConfiguration();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        SetConfigurationValue(it.key(), it.value());
    // Runs after the hardware values are restored, so a locked value wins over a kept hardware
    // value for the same key. m_Values, m_Passwords and m_Status are not touched.
    ApplyFixedConfiguration();
    for (const QString& name : ConfigurationTableNames())
        m_Tables[name].Clear();
}

bool TModuleState::LoadJson(const QByteArray& _json, QString* _error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(_json, &parseError);
    // Any parse error, and also valid JSON whose top level is not an object, ends the load.
    if (!document.isObject())
        return Fail(_error, QStringLiteral("not a JSON object: ") + parseError.errorString());
    const QJsonObject root = document.object();
    // Everything is loaded into a new default state, so missing sections keep their default
    // contents and a failure part way through leaves this object unchanged.
    TModuleState state;

    // A missing or non-object section becomes an empty object and is simply skipped.
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        state.m_Values.insert(it.key(), Text(it.value()));

    const QJsonObject passwords = root.value(QStringLiteral("passwords")).toObject();
    for (auto it = passwords.begin(); it != passwords.end(); ++it) {
        const QString digest = it.value().toString();
        if (!IsDigest(digest))
            return Fail(_error, QStringLiteral("password %1 is not an MD5 digest").arg(it.key()));
        state.m_Passwords.insert(it.key(), digest.toUpper());
    }

    const QJsonObject status = root.value(QStringLiteral("status")).toObject();
    for (auto it = status.begin(); it != status.end(); ++it)
        state.m_Status.insert(it.key(), Text(it.value()));

    const QJsonObject tables = root.value(QStringLiteral("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        // Goes through Table(), so table names in the scenario are matched without regard to case.
        TModuleTable* table = state.Table(it.key());
        if (!table)
            return Fail(_error, QStringLiteral("unknown table %1").arg(it.key()));
        QJsonArray rows;
        int nextIndex = 0;
        // Accepts either a bare array of rows or an object with "rows" and "nextIndex"; only the
        // object form can set a next index.
        if (it.value().isArray()) {
            rows = it.value().toArray();
        } else {
            rows = it.value().toObject().value(QStringLiteral("rows")).toArray();
            nextIndex = it.value().toObject().value(QStringLiteral("nextIndex")).toInt();
        }
        // Seeded with the indexes already in the table (the factory CFG rows), so scenario rows
        // cannot take one of them.
        QSet<int> indexes;
        for (const TModuleRow& row : table->Rows())
            indexes.insert(row.Index);
        for (const QJsonValue& rowValue : rows) {
            const QJsonObject object = rowValue.toObject();
            TColumnValues cells;
            QString error;
            if (table->IsFreeForm()) {
                const QString group = object.value(QStringLiteral("group")).toString();
                cells.append({ QStringLiteral("group"), group });
                if (!PairsFromJson(object.value(QStringLiteral("pairs")), cells, &error))
                    return Fail(_error, QStringLiteral("CFG %1: %2").arg(group, error));
                // A group that already exists is updated cell by cell through Set and is not
                // appended, so it keeps its index and ignores any "__index" the scenario gives it.
                const QList<int> existing = table->Filter({ { QStringLiteral("group"), group } });
                if (!existing.isEmpty()) {
                    // Laid over the factory row: known key parts change, new ones are added.
                    TModuleRow& row = table->Rows()[existing.first()];
                    for (int i = 1; i < cells.size(); ++i)
                        row.Set(cells.at(i).first, cells.at(i).second);
                    continue;
                }
            } else {
                // Every key except the index becomes a cell; MakeRow below rejects names that are
                // not columns of the table.
                for (auto cell = object.begin(); cell != object.end(); ++cell) {
                    if (cell.key() != c_Index)
                        cells.append({ cell.key(), Text(cell.value()) });
                }
            }
            TModuleRow row;
            if (!table->MakeRow(cells, row, &error))
                return Fail(_error, QStringLiteral("%1: %2").arg(table->Name(), error));
            if (object.contains(c_Index)) {
                // A non-integer index reads as -1 and so is refused together with negative and
                // repeated indexes.
                const int index = object.value(c_Index).toInt(-1);
                if (index < 0 || indexes.contains(index))
                    return Fail(_error, QStringLiteral("%1: bad or repeated row index").arg(table->Name()));
                // Append assigns the table's next index, so setting it here makes the row get
                // exactly this index.
                table->SetNextIndex(index);
            } else {
                int index = table->NextIndex();
                // Without an explicit index the row takes the first free index from the table's
                // counter upward. With indexes {0, 1} taken and a counter of 0, the row gets 2.
                while (indexes.contains(index))
                    ++index;
                table->SetNextIndex(index);
            }
            indexes.insert(table->NextIndex());
            // This can fail when a table that is not a log is already at its capacity.
            if (!table->Append(row, &error))
                return Fail(_error, QStringLiteral("%1: %2").arg(table->Name(), error));
        }
        // The stored counter ends up one past the highest index, or at the saved nextIndex if that
        // is larger. Indexes {0, 3} with nextIndex 2 give 4; with nextIndex 10 they give 10.
        int next = nextIndex;
        for (const int index : indexes)
            next = std::max(next, index + 1);
        table->SetNextIndex(next);
    }

    TColumnValues fixed;
    QString error;
    const QJsonValue fixedValue = root.value(QStringLiteral("fixedConfiguration"));
    if (!fixedValue.isUndefined() && !PairsFromJson(fixedValue, fixed, &error))
        return Fail(_error, QStringLiteral("fixedConfiguration: ") + error);
    for (const auto& item : fixed) {
        // Checked against the loaded CFG, so a locked key must exist in either the factory rows or
        // the scenario.
        if (!state.HasConfigurationKey(item.first))
            return Fail(_error, QStringLiteral("fixedConfiguration: unknown property ") + item.first);
    }
    // Applied to the new state before it is assigned, so locked values override whatever the
    // scenario's CFG rows say.
    state.SetFixedConfiguration(fixed);
    *this = state;
    return true;
}

QByteArray TModuleState::ToJson() const
{
    QJsonObject root;
    QJsonObject values;
    for (auto it = m_Values.cbegin(); it != m_Values.cend(); ++it)
        values.insert(it.key(), it.value());
    root.insert(QStringLiteral("values"), values);
    QJsonObject passwords;
    for (auto it = m_Passwords.cbegin(); it != m_Passwords.cend(); ++it)
        passwords.insert(it.key(), it.value());
    root.insert(QStringLiteral("passwords"), passwords);
    root.insert(QStringLiteral("fixedConfiguration"), PairsToJson(m_FixedConfiguration, 0));
    QJsonObject status;
    for (auto it = m_Status.cbegin(); it != m_Status.cend(); ++it)
        status.insert(it.key(), it.value());
    root.insert(QStringLiteral("status"), status);

    QJsonObject tables;
    // Always writes the object form with nextIndex, so a load of this output restores the counter
    // as well as the rows.
    for (const TModuleTable& table : m_Tables) {
        QJsonArray rows;
        for (const TModuleRow& row : table.Rows()) {
            QJsonObject object;
            object.insert(c_Index, row.Index);
            if (table.IsFreeForm()) {
                object.insert(QStringLiteral("group"), row.Value(QStringLiteral("group")));
                // Skips cell 0, the group written just above; this mirrors the group/pairs shape
                // that LoadJson expects.
                object.insert(QStringLiteral("pairs"), PairsToJson(row.Cells, 1));
            } else {
                for (const auto& cell : row.Cells)
                    object.insert(cell.first, cell.second);
            }
            rows.append(object);
        }
        tables.insert(table.Name(),
            QJsonObject {
                { QStringLiteral("nextIndex"), table.NextIndex() }, { QStringLiteral("rows"), rows } });
    }
    root.insert(QStringLiteral("tables"), tables);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TModuleState::LoadFile(const QString& _path, QString* _error)
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(_error, QStringLiteral("%1: %2").arg(_path, file.errorString()));
    QString error;
    // The path is added in front of LoadJson's message; on failure the current state is left as it
    // was.
    if (!LoadJson(file.readAll(), &error))
        return Fail(_error, QStringLiteral("%1: %2").arg(_path, error));
    return true;
}

bool TModuleState::SaveFile(const QString& _path, QString* _error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // save leaves the old file in place.
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(_error, QStringLiteral("%1: %2").arg(_path, file.errorString()));
    const QByteArray json = ToJson();
    // A short write returns before commit(), so the temporary file is discarded and the target is
    // not touched.
    if (file.write(json) != json.size() || !file.commit())
        return Fail(_error, QStringLiteral("%1: %2").arg(_path, file.errorString()));
    return true;
}
