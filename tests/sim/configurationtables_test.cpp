// The simulated module takes the items of every configuration table as the tool's own writer builds
// them and its worker sends them: what the tool wrote is what it reads back.
#include "common/memtable.h"
#include "engine/configurationtables.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"

#include <mutex>

namespace {

class TConfigurationTablesAgainstSim : public DataSlotFixture
{
protected:
    void Load(const char* _scenario)
    {
        TModuleState state;
        QString error;
        ASSERT_TRUE(state.LoadFile(
            QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/") + QString::fromLatin1(_scenario), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
    }
    // Runs a job to its end; whether it succeeded.
    bool Run(TJob _job)
    {
        _job.SilentMode = true;
        Submit(_job);
        EXPECT_TRUE(WaitDone());
        return m_Succeeded;
    }
    // The module's table read into a fresh copy of the tool's table.
    void ReadInto(TMirroredTable& _table)
    {
        _table.Init();
        TJob select;
        select.JobType = jtSelect;
        select.Table = _table.ModuleTable();
        ASSERT_TRUE(Run(select)) << select.Table.toStdString();
        ASSERT_FALSE(_table.StoreSelectResult(m_Result)) << select.Table.toStdString();
    }
    // The live rows, read columns only.
    static QStringList Rows(TMirroredTable& _table)
    {
        QStringList rows;
        const TMirroredTable::TAllLiveScope allRows(_table);
        TMemTable& table = _table.Table();
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList values;
            for (const QString& column : _table.ReadColumns())
                values.append(table.FieldByName(column)->AsString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }

    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
};

// Edits the first live row's first module column that is not its key, deletes the last live row and
// adds a copy of the first under a new key.
void EditAddDelete(TMirroredTable& _mirrored)
{
    const TMirroredTable::TAllLiveScope allRows(_mirrored);
    TMemTable& table = _mirrored.Table();
    table.Last();
    ASSERT_TRUE(table.Edit());
    table.SetFieldValue(QStringLiteral("STATUS"), int(ssDeleted));
    ASSERT_TRUE(table.Post());
    table.First();
    QHash<QString, QString> first;
    for (const QString& column : _mirrored.ReadColumns())
        first.insert(column, table.FieldByName(column)->AsString());
    const QString key = _mirrored.KeyColumn().toUpper();
    // A value each table's rules accept: a name where the row has one that is not its key, else a
    // schema's first channel.
    const bool named = key != u"NAME" && table.FieldByName(QStringLiteral("NAME"));
    const QString column = named ? QStringLiteral("NAME") : QStringLiteral("PR1");
    ASSERT_TRUE(table.Edit());
    ASSERT_TRUE(table.FieldByName(column)->SetAsString(named ? QStringLiteral("x") : QStringLiteral("m2,0")));
    table.SetFieldValue(QStringLiteral("STATUS"), int(ssModified));
    ASSERT_TRUE(table.Post());
    ASSERT_TRUE(table.Append());
    for (const QString& column : _mirrored.ReadColumns())
        table.FieldByName(column)->SetAsString(first.value(column));
    table.SetFieldValue(key, key == u"ID" ? QStringLiteral("IN9") : QStringLiteral("NEW1"));
    table.SetFieldValue(QStringLiteral("STATUS"), int(ssNew));
    ASSERT_TRUE(table.Post());
}

} // namespace

TEST_F(TConfigurationTablesAgainstSim, EveryTableTakesTheWritersItemsAndReadsThemBack)
{
    Load("default-scenario.json");
    TConfigurationTables tables;
    for (TMirroredTable* table : tables.ReadOrder()) {
        SCOPED_TRACE(table->ModuleTable().toStdString());
        ReadInto(*table);
        ASSERT_GT(table->LiveCount(), 1);
        EditAddDelete(*table);
        const TTableTodo todo = table->BuildTodo(wmAll, false);
        ASSERT_FALSE(todo.Refusal) << todo.Refusal->toStdString();
        ASSERT_EQ(todo.Lines.size(), 3);
        TJob write;
        write.JobType = jtMultiTodo;
        write.Table = table->ModuleTable();
        write.Todo = todo.Todo;
        ASSERT_TRUE(Run(write)) << todo.Todo.toStdString();
        EXPECT_EQ(m_Handle->ItemsDone(), 3);
        table->ResetOperationStatus();
        const QStringList written = Rows(*table);
        TConfigurationTables fresh;
        ReadInto(*fresh.Table(table->ModuleTable()));
        QStringList read = Rows(*fresh.Table(table->ModuleTable()));
        // A read completes the inputs to the board's count: the deleted one comes back as new.
        if (table->ModuleTable() == u"INCF")
            read.removeIf([](const QString& _row) { return _row.startsWith(QStringLiteral("IN6|")); });
        EXPECT_EQ(read, written);
    }
    TJob reset;
    reset.JobType = jtReset;
    reset.Todo = QStringLiteral("INCF;EVSCH;INEV;INEVEX;SRVEV;SRVEVEX;TAMEV;TAMEVEX");
    ASSERT_TRUE(Run(reset));
    for (TMirroredTable* table : tables.ReadOrder()) {
        ReadInto(*table);
        // The module holds nothing: what the tool has now are its own defaults, all still to add.
        const TTableTodo todo = table->BuildTodo(wmAll, false);
        EXPECT_EQ(todo.Lines.size(), table->LiveCount()) << table->ModuleTable().toStdString();
        for (const QString& line : todo.Lines)
            EXPECT_TRUE(line.startsWith(QStringLiteral("ADD"))) << line.toStdString();
    }
}

TEST_F(TConfigurationTablesAgainstSim, ARefusedItemEndsTheWriteAndTellsHowManyLanded)
{
    Load("expansion-scenario.json");
    TInterpreterFaults faults;
    faults.RefuseTableItem = 3;
    m_Interpreter.SetFaults(faults);
    TConfigurationTables tables;
    TMirroredTable& inputs = *tables.Table(QStringLiteral("INCF"));
    ReadInto(inputs);
    ASSERT_EQ(inputs.LiveCount(), 30);
    TMemTable& table = inputs.Table();
    for (table.First(); !table.Eof() && table.RecNo() <= 4; table.Next()) {
        ASSERT_TRUE(table.Edit());
        table.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Input %1").arg(table.RecNo()));
        table.SetFieldValue(QStringLiteral("STATUS"), int(ssModified));
        ASSERT_TRUE(table.Post());
    }
    const TTableTodo todo = inputs.BuildTodo(wmAll, false);
    ASSERT_EQ(todo.Lines.size(), 4);
    TJob write;
    write.JobType = jtMultiTodo;
    write.Table = QStringLiteral("INCF");
    write.Todo = todo.Todo;
    EXPECT_FALSE(Run(write));
    EXPECT_EQ(m_Handle->ItemsDone(), 2);
    inputs.ApplyWrittenItems(todo, m_Handle->ItemsDone());
    EXPECT_EQ(inputs.BuildTodo(wmAll, false).Lines, todo.Lines.mid(2));
}
