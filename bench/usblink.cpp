// USB mode against the in-process fake device: a property read through the
// whole tool stack (data worker, HID connector, report codec) against the bare
// fake delivery of the same request and reply (the module's interpretation
// included, no tool stack), and the CPU the connector costs while no device is
// present and while a connected device stays silent.
#include "protocol/dataslot.h"
#include "sim/fakehidcontrol.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "transports/usb/hidconnector.h"
#include "transports/usb/hidreport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

// The scenario file each fake device starts from; its path is built at compile time from the
// source directory.
const QString c_Scenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// Each call loads the scenario into a fresh module state and wraps it in a new simulated module,
// so the rig and the bare delivery benchmark never share one module.
std::shared_ptr<TSimulatedModule> Module()
{
    TModuleState state;
    state.LoadFile(c_Scenario);
    return std::make_shared<TSimulatedModule>(state);
}

// The whole USB tool stack over one fake bus. The constructor builds the device, connector,
// connection context and data slot in that order, and the destructor tears the slot down first.
struct TUsbRig
{
    // With _present false the device is unplugged before it joins the bus, so the connector opens
    // with no live device, and the wait below gets a zero-second deadline and ends at once.
    TUsbRig(bool _present = true)
    {
        device = std::make_shared<TFakeHIDDevice>(Module(), QStringLiteral("/dev/fake-hidraw0"));
        if (!_present)
            device->Unplug();
        bus->Add(device);
        connector = TConnector::Make<THIDConnector>(std::make_unique<TFakeHIDControl>(bus));
        context.SetConnector(connector);
        context.SetMode(cmUSB);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        connector->Open(TConnectorConfig());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(_present ? 5 : 0);
        // Pending events are processed in slices of up to 10 ms while waiting, so queued work can
        // run until the connector reports a connection or five seconds pass.
        while (!connector->GetIsConnected() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~TUsbRig()
    {
        // The slot is stopped and destroyed while the context still holds the connector, and only
        // then is the connector taken from the context.
        slot->Stop();
        slot.reset();
        context.SetConnector(nullptr);
    }
    // Process CPU time across a sleep of the calling thread, so the figure is what the other
    // threads spent; for example, 0.05 s of CPU over 5 s gives 1 percent.
    double IdleCpuPercent(int _seconds)
    {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(_seconds));
        return (ProcessCpuSeconds() - before) / _seconds * 100.0;
    }

    // Initialised at its declaration, so the bus exists before the constructor body adds the
    // device and hands the bus to the fake HID control.
    std::shared_ptr<TFakeHIDBus> bus = std::make_shared<TFakeHIDBus>();
    std::shared_ptr<TFakeHIDDevice> device;
    TFakeConnectionContext context;
    std::shared_ptr<THIDConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

// The baseline for the full read: the same request encoding and the same reply recognition,
// written to and read from the fake device directly, with no connector or data slot in between.
void BM_BareFakeDelivery(benchmark::State& _state)
{
    auto device = std::make_shared<TFakeHIDDevice>(Module(), QStringLiteral("/dev/fake-hidraw0"));
    // Taken once; every write and read below passes it back to the device.
    const uint64_t generation = device->Generation();
    uint8_t sequence = 1;
    TPacketRecognizer recognizer;
    for (auto _ : _state) {
        // One request may take several reports, and all of them are written before the first read.
        for (const THIDBuffer& report : HIDReport::Encode(6, "PROP => ID:UID?\r\n", sequence))
            device->ToolWrite(generation, report);
        QByteArray reply;
        // Reads until the payloads assembled so far end in OK\r\n; any read that returns something
        // other than a report ends the whole benchmark with an error.
        while (!reply.endsWith("OK\r\n")) {
            THIDBuffer report {};
            int32_t error = 0;
            if (device->ToolRead(generation, report, error, 1000) != hrReport) {
                _state.SkipWithError("no reply");
                return;
            }
            // A report with no packet bytes adds nothing; each byte goes through the recognizer,
            // which hands out a payload once a packet completes.
            for (const char byte : HIDReport::PacketBytes(report).value_or(QByteArray())) {
                uint16_t index = 0;
                QByteArray payload;
                if (recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                    reply += payload;
            }
        }
    }
}

void BM_PropertyReadOverUsbFake(benchmark::State& _state)
{
    TUsbRig rig;
    if (!rig.connector->GetIsConnected()) {
        _state.SkipWithError("no link");
        return;
    }
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    for (auto _ : _state)
        if (!RunJobAndWait(*rig.slot, job))
            _state.SkipWithError("read failed");
}

void BM_IdleCpuNoDevice(benchmark::State& _state)
{
    TUsbRig rig(false);
    for (auto _ : _state) {
        _state.counters["cpu_percent"] = rig.IdleCpuPercent(5);
        // The bus's scan count after the idle wait, next to the CPU figure it explains.
        _state.counters["scans"] = rig.bus->ScanCount();
    }
}

void BM_IdleCpuConnected(benchmark::State& _state)
{
    TUsbRig rig;
    for (auto _ : _state) {
        _state.counters["cpu_percent"] = rig.IdleCpuPercent(5);
        _state.counters["still_connected"] = rig.connector->GetIsConnected() ? 1 : 0;
    }
}

} // namespace

// The idle figures first: the thousands of reads after them leave the logger
// writing for a while, which an idle measurement would count.
BENCHMARK(BM_IdleCpuNoDevice)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuConnected)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFakeDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverUsbFake)->Unit(benchmark::kMicrosecond);
