// Export and import of a whole configuration: the expansion board's scenario (30 inputs, 60 input
// events and their operations) read once over the direct-IP link on loopback, then saved as an
// archive and loaded back (into fresh tables, checked, swapped in) again and again.
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "support/udprig.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Reads a scenario from the source tree's data/sim folder. It returns an empty byte array when the
// file cannot be opened and raises no error of its own.
QByteArray Scenario(const char* _name)
{
    QFile file(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/") + QString::fromLatin1(_name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the whole configuration once into a TdmMain that outlives the constructor, so the
// benchmarks can export and import repeatedly without reading again. The module thread and the
// tool side are locals and end with the constructor, so only Folder and DmMain remain. Ok stays
// false when the link or the read fails.
struct TReadConfiguration
{
    QTemporaryDir Folder;
    std::unique_ptr<TdmMain> DmMain;
    bool Ok = false;

    explicit TReadConfiguration(const char* _scenario)
    {
        TModuleThread module(Scenario(_scenario));
        TToolSide tool(module.endpoint->Port());
        if (!module.loaded || !tool.connector->GetIsConnected())
            return;
        // The settings files go into the temporary folder.
        TSettingsPaths paths;
        paths.m_UserIniFile = Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = Folder.filePath(QStringLiteral("veridan-remoter.common"));
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        DmMain = std::make_unique<TdmMain>(paths, true);
        TOperationDriver driver(*DmMain);
        driver.SetDataSlot(tool.slot.get());
        // The driver's own job time-outs bound the read.
        QEventLoop loop;
        bool finished = false;
        // Connected before StartRead so that a finish reported during the call is not missed.
        QObject::connect(&driver, &TOperationDriver::OperationFinished, &loop, [&](int, bool _succeeded) {
            finished = true;
            Ok = _succeeded;
            loop.quit();
        });
        driver.StartRead();
        // The flag covers a finish reported before exec: a quit sent before exec does not stop the
        // loop, so exec would otherwise wait on.
        if (!finished)
            loop.exec();
        // Stopped while the data slot still exists, since the module and tool sides are destroyed
        // right after.
        driver.Stop();
    }
};

// Each iteration overwrites the same file, so archive_bytes is the size of the last export.
void BM_ExportLargeScenario(benchmark::State& _state)
{
    TReadConfiguration read("expansion-scenario.json");
    if (!read.Ok) {
        _state.SkipWithError("the read failed");
        return;
    }
    const QString path = read.Folder.filePath(QStringLiteral("export.vdcfg"));
    for (auto _ : _state)
        if (!read.DmMain->SaveCfgToFile(path))
            _state.SkipWithError("the export failed");
    _state.counters["archive_bytes"] = double(QFileInfo(path).size());
}

void BM_ImportLargeScenario(benchmark::State& _state)
{
    TReadConfiguration read("expansion-scenario.json");
    const QString path = read.Folder.filePath(QStringLiteral("export.vdcfg"));
    if (!read.Ok || !read.DmMain->SaveCfgToFile(path)) {
        _state.SkipWithError("the read or the export failed");
        return;
    }
    // Rows are summed over the configuration tables before the imports, so the counter reports
    // what the read brought in.
    int rows = 0;
    for (const TMirroredTable* table : read.DmMain->ConfigurationTables().ReadOrder())
        rows += table->LiveCount();
    for (auto _ : _state)
        if (read.DmMain->LoadCfgFromFile(path) != icLoaded)
            _state.SkipWithError("the import failed");
    _state.counters["table_rows"] = rows;
}

} // namespace

BENCHMARK(BM_ExportLargeScenario)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLargeScenario)->Unit(benchmark::kMillisecond);
