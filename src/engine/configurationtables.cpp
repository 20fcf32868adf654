#include "engine/configurationtables.h"

#include "common/memtable.h"
#include "core/logger.h"
#include "model/tables/dbhelper.h"

#include <QHash>

namespace {

const QString c_Status = QStringLiteral("STATUS");
const QString c_Uid = QStringLiteral("UID");

void AddStatus(TMemTable& _table)
{
    _table.AddField(c_Status, ftInteger);
}

void AddModule(TMemTable& _table, const QString& _name, TMemFieldType _type, int _size = 0)
{
    _table.AddField(_name, _type, _size)->SetTag(c_TagModule);
}

void AddLocal(TMemTable& _table, const QString& _name, TMemFieldType _type, int _size = 0)
{
    _table.AddField(_name, _type, _size)->SetTag(c_TagLocal);
}

void GiveNewRowsAnIdentifier(TMemTable& _table)
{
    _table.SetOnNewRecord([](TMemTable& _new) {
        TDBHelper::InitFieldsOnNewRecord(_new);
        _new.SetFieldValue(c_Uid, TDBHelper::GetNewGuidAsIdentifier());
    });
}

std::unique_ptr<TMirroredTable> MakeShemas()
{
    auto table = std::make_unique<TMirroredTable>(
        QStringLiteral("EVSCH"), QStringLiteral("mdShemas"), QStringLiteral("name"));
    TMemTable& memTable = table->Table();
    AddStatus(memTable);
    memTable.AddField(QStringLiteral("NAME"), ftString, 20)->SetTag(c_TagIdentifier);
    QStringList read { QStringLiteral("NAME") };
    for (int n = 1; n <= 4; ++n) {
        const QString priority = QStringLiteral("PR%1").arg(n);
        AddModule(memTable, priority, ftString, 8);
        AddLocal(memTable, priority + QStringLiteral("_CHANNEL"), ftString, 8);
        AddLocal(memTable, priority + QStringLiteral("_REQUIRED"), ftString, 5);
        read << priority;
    }
    for (int n = 1; n <= 4; ++n)
        AddLocal(memTable, QStringLiteral("PR%1_CAPTION").arg(n), ftString, 50);
    memTable.SetOnNewRecord([](TMemTable& _new) { TDBHelper::InitFieldsOnNewRecord(_new); });
    table->SetReadColumns(read);
    return table;
}

std::unique_ptr<TMirroredTable> MakeInputs()
{
    auto table = std::make_unique<TMirroredTable>(
        QStringLiteral("INCF"), QStringLiteral("mdInputs"), QStringLiteral("id"));
    TMemTable& memTable = table->Table();
    AddStatus(memTable);
    // The module sets a row's key once, by its ADD, and refuses a modify that names it.
    memTable.AddField(QStringLiteral("ID"), ftString, 10)->SetTag(c_TagIdentifier);
    AddModule(memTable, QStringLiteral("XID"), ftString, 5);
    AddModule(memTable, QStringLiteral("POL"), ftString, 5);
    for (const char* sensitivity : { "ISEN", "OSEN" }) {
        const QString name = QString::fromLatin1(sensitivity);
        AddModule(memTable, name, ftInteger);
        AddLocal(memTable, name + QStringLiteral(".DISPLAY"), ftInteger);
        AddLocal(memTable, name + QStringLiteral(".RATE"), ftInteger);
        AddLocal(memTable, name + QStringLiteral(".ME"), ftInteger);
    }
    for (const char* flag : { "ED", "LD", "H24", "LIM", "FORC", "FOL" })
        AddModule(memTable, QString::fromLatin1(flag), ftInteger);
    AddModule(memTable, QStringLiteral("NAME"), ftString, 20);
    AddLocal(memTable, QStringLiteral("INDEX"), ftInteger);
    AddModule(memTable, QStringLiteral("PART"), ftString, 4);
    AddModule(memTable, QStringLiteral("ZONE"), ftString, 4);
    AddModule(memTable, QStringLiteral("EOL"), ftInteger);
    AddLocal(memTable, QStringLiteral("POSITION"), ftInteger);
    memTable.SetOnNewRecord([](TMemTable& _new) {
        TDBHelper::InitFieldsOnNewRecord(_new);
        _new.SetFieldValue(QStringLiteral("POL"), QStringLiteral("NO"));
        for (const char* sensitivity : { "ISEN", "OSEN" }) {
            const QString name = QString::fromLatin1(sensitivity);
            _new.SetFieldValue(name, 500);
            _new.SetFieldValue(name + QStringLiteral(".DISPLAY"), 500);
            _new.SetFieldValue(name + QStringLiteral(".RATE"), 1);
            _new.SetFieldValue(name + QStringLiteral(".ME"), 1);
        }
        _new.SetFieldValue(QStringLiteral("H24"), 1);
        _new.SetFieldValue(QStringLiteral("PART"), QStringLiteral("00"));
        _new.SetFieldValue(QStringLiteral("ZONE"), QStringLiteral("00"));
    });
    table->SetReadColumns({ QStringLiteral("ID"), QStringLiteral("XID"), QStringLiteral("NAME"),
        QStringLiteral("POL"), QStringLiteral("ISEN"), QStringLiteral("OSEN"), QStringLiteral("PART"),
        QStringLiteral("ZONE"), QStringLiteral("ED"), QStringLiteral("LD"), QStringLiteral("H24"),
        QStringLiteral("LIM"), QStringLiteral("FORC"), QStringLiteral("FOL"), QStringLiteral("EOL") });
    return table;
}

// The input and tamper events share their columns.
std::unique_ptr<TMirroredTable> MakeInputLikeEvents(const QString& _moduleTable, const QString& _memTable)
{
    auto table = std::make_unique<TMirroredTable>(_moduleTable, _memTable, QStringLiteral("uid"));
    TMemTable& memTable = table->Table();
    AddStatus(memTable);
    AddModule(memTable, QStringLiteral("INID"), ftInteger);
    AddModule(memTable, QStringLiteral("NAME"), ftString, 40);
    AddModule(memTable, QStringLiteral("CTYPE"), ftString, 4);
    memTable.AddField(c_Uid, ftString, 11)->SetTag(c_TagIdentifier);
    AddLocal(memTable, QStringLiteral("HAS_TRANSMISSION"), ftBoolean);
    AddLocal(memTable, QStringLiteral("POSITION"), ftInteger);
    GiveNewRowsAnIdentifier(memTable);
    table->SetReadColumns({ QStringLiteral("INID"), QStringLiteral("NAME"), c_Uid, QStringLiteral("CTYPE") });
    return table;
}

std::unique_ptr<TMirroredTable> MakeServiceEvents()
{
    auto table = std::make_unique<TMirroredTable>(
        QStringLiteral("SRVEV"), QStringLiteral("mdServiceEvents"), QStringLiteral("uid"));
    TMemTable& memTable = table->Table();
    AddStatus(memTable);
    AddModule(memTable, QStringLiteral("NAME"), ftString, 40);
    AddModule(memTable, QStringLiteral("CTYPE"), ftString, 4);
    AddModule(memTable, QStringLiteral("ETYPE"), ftString, 10);
    memTable.AddField(c_Uid, ftString, 11)->SetTag(c_TagIdentifier);
    AddLocal(memTable, QStringLiteral("HAS_TRANSMISSION"), ftBoolean);
    AddModule(memTable, QStringLiteral("PROP"), ftString, 40);
    GiveNewRowsAnIdentifier(memTable);
    table->SetReadColumns({ QStringLiteral("ETYPE"), QStringLiteral("NAME"), c_Uid, QStringLiteral("CTYPE"),
        QStringLiteral("PROP") });
    return table;
}

std::unique_ptr<TMirroredTable> MakeOperations(const QString& _moduleTable, const QString& _memTable)
{
    auto table = std::make_unique<TMirroredTable>(_moduleTable, _memTable, QStringLiteral("uid"));
    TMemTable& memTable = table->Table();
    AddStatus(memTable);
    memTable.AddField(c_Uid, ftString, 12)->SetTag(c_TagIdentifier);
    AddModule(memTable, QStringLiteral("CMD"), ftString, 300);
    AddModule(memTable, QStringLiteral("NAME"), ftString, 20);
    AddLocal(memTable, QStringLiteral("CMD.DISPLAY"), ftString, 150);
    AddModule(memTable, QStringLiteral("TYPE"), ftInteger);
    AddModule(memTable, QStringLiteral("IF"), ftInteger);
    AddModule(memTable, QStringLiteral("EV_UID"), ftString, 12);
    AddLocal(memTable, QStringLiteral("SHEMA.DISPLAY"), ftString, 50);
    GiveNewRowsAnIdentifier(memTable);
    table->SetReadColumns({ c_Uid, QStringLiteral("NAME"), QStringLiteral("EV_UID"), QStringLiteral("TYPE"),
        QStringLiteral("IF"), QStringLiteral("CMD") });
    return table;
}

} // namespace

TConfigurationTables::TConfigurationTables()
{
    m_Tables.push_back(MakeShemas());
    m_Tables.push_back(MakeInputs());
    m_Tables.push_back(MakeInputLikeEvents(QStringLiteral("INEV"), QStringLiteral("mdInEvents")));
    m_Tables.push_back(MakeOperations(QStringLiteral("INEVEX"), QStringLiteral("mdInEventsEvex")));
    m_Tables.push_back(MakeServiceEvents());
    m_Tables.push_back(MakeOperations(QStringLiteral("SRVEVEX"), QStringLiteral("mdServiceEventsEvex")));
    m_Tables.push_back(MakeInputLikeEvents(QStringLiteral("TAMEV"), QStringLiteral("mdTamEvents")));
    m_Tables.push_back(MakeOperations(QStringLiteral("TAMEVEX"), QStringLiteral("mdTamEventsEvex")));
    for (const auto& table : m_Tables)
        m_ReadOrder.append(table.get());
    const auto byName = [this](const char* _names) {
        QList<TMirroredTable*> tables;
        for (const QString& name : QString::fromLatin1(_names).split(u','))
            tables.append(Table(name));
        return tables;
    };
    m_WriteOrder = byName("EVSCH,INEV,INEVEX,SRVEV,SRVEVEX,TAMEV,TAMEVEX,INCF");
    m_ResetOrder = byName("EVSCH,INCF,INEV,INEVEX,TAMEV,TAMEVEX,SRVEV,SRVEVEX");
    InitAll();
}

TConfigurationTables::~TConfigurationTables() = default;

TMirroredTable* TConfigurationTables::Table(const QString& _moduleTable) const
{
    for (const auto& table : m_Tables)
        if (table->ModuleTable() == _moduleTable)
            return table.get();
    return nullptr;
}

TMirroredTable* TConfigurationTables::OperationTableOf(const TMirroredTable& _eventTable) const
{
    const QString& name = _eventTable.ModuleTable();
    if (name != u"INEV" && name != u"SRVEV" && name != u"TAMEV")
        return nullptr;
    return Table(name + QStringLiteral("EX"));
}

void TConfigurationTables::InitAll()
{
    for (const auto& table : m_Tables)
        table->Init();
}

int TConfigurationTables::LogDuplicateIdentifiers() const
{
    int duplicates = 0;
    for (const auto& table : m_Tables) {
        const TMemTable& memTable = table->Table();
        const int uidField = memTable.FieldIndex(c_Uid);
        const int statusField = memTable.FieldIndex(c_Status);
        if (uidField < 0)
            continue;
        QHash<QString, int> seen;
        for (int record = 0; record < memTable.TotalRecordCount(); ++record) {
            if (memTable.StoredValue(record, statusField).toInt() >= ssDeleted)
                continue;
            const QString uid = memTable.StoredValue(record, uidField).toString();
            if (++seen[uid] == 2) {
                ++duplicates;
                Log(ltWarning, QStringLiteral("CollectGarbage (dmMain)"),
                    QStringLiteral("%1: the identifier %2 is held by more than one row")
                        .arg(table->ModuleTable(), uid));
            }
        }
    }
    return duplicates;
}
