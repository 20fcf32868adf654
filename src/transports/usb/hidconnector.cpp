/*
 * Drives the module over USB HID through a THIDControl. Open, and the retries that
 * MaintainConnection makes while the link is down, go through OpenDevice: it scans at most once
 * per c_ScanIntervalMs and opens the first match. Each loop pass reads reports under m_DeviceLock
 * and feeds their bytes to m_Recognizer, which yields indexed packets for dispatch. Write encodes
 * data into reports under m_WriteLock. Opening and closing take both locks, so neither a read nor
 * a write can overlap a change of handles. Times are kept as steady_clock tick counts in atomics.
 */
#include "transports/usb/hidconnector.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/usb/hidcontrolfactory.h"
#include "transports/usb/hidreport.h"

#include <algorithm>
#include <exception>

namespace {

using TClock = std::chrono::steady_clock;

// Ticks and FromTicks round-trip a steady_clock time point through its raw count so that it can
// sit in an atomic.
TClock::rep Ticks(TClock::time_point _time)
{
    return _time.time_since_epoch().count();
}

TClock::time_point FromTicks(TClock::rep _ticks)
{
    return TClock::time_point(TClock::duration(_ticks));
}

} // namespace

THIDConnector::THIDConnector(std::unique_ptr<THIDControl> _control)
    : m_HIDControl(_control ? std::move(_control) : MakeHIDControl())
{
    Log(ltDebug, QStringLiteral("Create (HID.Connector)"), QStringLiteral("Created."));
}

THIDConnector::~THIDConnector() = default;

QString THIDConnector::GetLinkError()
{
    std::lock_guard lock(m_ErrorLock);
    return m_LinkError;
}

THIDDeviceInfo THIDConnector::DeviceInfo()
{
    std::lock_guard lock(m_DeviceLock);
    return m_HIDdeviceInfo;
}

void THIDConnector::Open(const TConnectorConfig& _connectorConfig)
{
    TConnector::Open(_connectorConfig);
    {
        std::lock_guard lock(m_ErrorLock);
        // A stale permission message from an earlier attempt is cleared before the new one.
        m_LinkError.clear();
    }
    if (!m_IsConnected.load())
        OpenDevice();
}

void THIDConnector::Close()
{
    TConnector::Close();
    // A device lost while connected still has its handles open: they go too.
    if (!m_IsConnected.exchange(false)) {
        CloseDevice();
        return;
    }
    const QString sender = QStringLiteral("Close (HID.Connector)");
    Log(ltDebug, sender, QStringLiteral("Connection closing.."));
    CloseDevice();
    Log(ltInfo, sender, QStringLiteral("Connection closed."));
}

void THIDConnector::DoBeforeDestroy()
{
    // Set before the cancel, so that neither MaintainConnection nor KeepReading starts anything
    // new; the cancel lets a reader blocked in ReadHID return.
    m_Stopping.store(true);
    m_HIDControl->CancelRead();
    TConnector::DoBeforeDestroy();
    m_IsConnected.store(false);
    CloseDevice();
}

void THIDConnector::CloseDevice()
{
    // The reader leaves its bounded read on the cancel or the bound, sees the
    // link closed and lets go of the device lock.
    m_HIDControl->CancelRead();
    // scoped_lock takes both locks without deadlock and so waits for any running write and read
    // before the handles close.
    std::scoped_lock lock(m_WriteLock, m_DeviceLock);
    m_HIDControl->CloseHID();
    m_HIDdeviceInfo = THIDDeviceInfo();
}

void THIDConnector::OpenDevice()
{
    // Two threads may ask at once (the connection manager's Open and this
    // connector's own maintenance); one open is enough.
    if (m_InOpening.exchange(true))
        return;
    const QString sender = QStringLiteral("Open (HID.Connector)");
    try {
        const TClock::time_point now = TClock::now();
        THIDDeviceList devices;
        // A call made before m_NextScanTime leaves devices empty, so it keeps the link down
        // without scanning or logging.
        const bool scanned = Ticks(now) >= m_NextScanTime.load();
        if (scanned) {
            m_HIDControl->ScanForHIDdevices(devices, c_ModuleVendorId, c_ModuleProductId);
            // The next scan is scheduled whether or not a device was found.
            m_NextScanTime.store(Ticks(now + std::chrono::milliseconds(c_ScanIntervalMs)));
            Log(ltDebug, sender, QStringLiteral("Open device.."));
        }
        if (devices.isEmpty()) {
            m_IsConnected.store(false);
            if (scanned)
                Log(ltDebug, sender, QStringLiteral("Device not found"));
        } else {
            THIDOpenResult result;
            {
                std::scoped_lock lock(m_WriteLock, m_DeviceLock);
                m_HIDControl->CloseHID();
                m_HIDdeviceInfo = devices.first();
                result = m_HIDControl->OpendHID(m_HIDdeviceInfo);
                // A Close that came while the scan ran wins.
                if (result == hoOpened && !IsActive()) {
                    m_HIDControl->CloseHID();
                    result = hoFailed;
                }
                if (result != hoOpened)
                    m_HIDdeviceInfo = THIDDeviceInfo();
                // A packet half received from an earlier link would garble the first one.
                m_FreshLink.store(true);
            }
            Log(ltInfo, sender, QStringLiteral("Device found: ") + devices.first().SymLink);
            {
                std::lock_guard lock(m_ErrorLock);
                // Set to the permission message only for hoPermissionDenied; every other result
                // clears it.
                m_LinkError = result == hoPermissionDenied
                    ? Tr(Texts::LinkUsbNoPermission)
                          .arg(devices.first().SymLink, QString::fromLatin1(c_UdevRuleName))
                    : QString();
            }
            if (result == hoPermissionDenied)
                Log(ltError, sender, GetLinkError());
            if (result == hoOpened) {
                m_DeviceLost.store(false);
                m_IsConnected.store(true);
                Log(ltInfo, sender, QStringLiteral("Connection opened"));
            }
            // The manager is told even on failure, so it can pick up the new link error.
            NotifyStateChanged();
            WakeLoop();
        }
    } catch (const std::exception& e) {
        Log(ltError, sender, QString::fromUtf8(e.what()));
    }
    m_InOpening.store(false);
}

void THIDConnector::MaintainConnection()
{
    // Reopens only while the link is down, the connector is not stopping and the error pause has
    // passed.
    if (!m_IsConnected.load() && !m_Stopping.load() && Ticks(TClock::now()) >= m_PauseUntil.load())
        OpenDevice();
}

int THIDConnector::PassIntervalMs() const
{
    const TClock::time_point now = TClock::now();
    // While connected, the pass waits out what remains of an error pause, clamped to 0 to
    // c_ErrorPauseMs; with no pause pending it is 0 and reading resumes at once.
    if (m_IsConnected.load()) {
        const auto pause = FromTicks(m_PauseUntil.load()) - now;
        return int(std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(pause).count(), 0, c_ErrorPauseMs));
    }
    // Nothing to do until the next scan is due.
    const auto wait = std::max(FromTicks(m_NextScanTime.load()), FromTicks(m_PauseUntil.load())) - now;
    // duration_cast truncates, so the + 1 lands the wake at or after the due time; for example,
    // 249.6 ms left becomes 249 and then 250.
    return int(std::clamp<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1, 1, c_ScanIntervalMs));
}

bool THIDConnector::KeepReading() const
{
    return IsActive() && m_IsConnected.load() && !m_Stopping.load() && !DoTerminate();
}

void THIDConnector::ReadDataFromUnderLayer()
{
    const QString sender = QStringLiteral("ReadDataFromUnderLayer (HID.Connector)");
    // After each new open the recognizer starts from an empty state.
    if (m_FreshLink.exchange(false))
        m_Recognizer = TPacketRecognizer();
    while (KeepReading()) {
        THIDBuffer report {};
        int32_t errorCode = c_HIDErrorNone;
        THIDReadResult result;
        {
            std::lock_guard lock(m_DeviceLock);
            // Checked again under the lock because CloseDevice may have closed the handles while
            // this thread waited for it.
            if (!KeepReading())
                return;
            // The read is bounded, so the loop re-checks KeepReading at least every c_ReadBoundMs.
            result = m_HIDControl->ReadHID(report, errorCode, c_ReadBoundMs);
        }
        if (result == hrReport) {
            HandleReport(report);
            continue;
        }
        if (result == hrTimeout)
            continue;
        Log(ltError, sender, QStringLiteral("ErrorCode = %1").arg(errorCode));
        // Any error starts a pause: MaintainConnection does not reopen before it ends, and
        // PassIntervalMs delays the next read by what remains of it.
        m_PauseUntil.store(Ticks(TClock::now() + std::chrono::milliseconds(c_ErrorPauseMs)));
        if (errorCode == c_HIDErrorDeviceNotConnected) {
            // The device went: the connection manager hears of it and reconnects,
            // and the scan finds it again once it is back.
            m_DeviceLost.store(true);
            m_IsConnected.store(false);
            NotifyStateChanged();
        }
        // Other errors leave m_IsConnected set, so a later pass reads again once the pause has
        // passed.
        return;
    }
}

void THIDConnector::HandleReport(const THIDBuffer& _report)
{
    const QString sender = QStringLiteral("ReadDataFromUnderLayer (HID.Connector)");
    QString whyDropped;
    const std::optional<QByteArray> bytes = HIDReport::PacketBytes(_report, &whyDropped);
    if (!bytes) {
        Log(ltError, sender, whyDropped);
        return;
    }
    for (const char byte : *bytes) {
        uint16_t index = 0;
        QByteArray payload;
        // The recognizer keeps its state between reports, so a packet may span several reports; it
        // returns true once a whole packet is complete, filling index and payload.
        if (!m_Recognizer.CheckIncomingData(uint8_t(byte), index, payload))
            continue;
        try {
            DispatchOnReceiveEvent(index, payload);
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()));
        }
    }
}

void THIDConnector::Write(uint16_t _index, const QByteArray& _data)
{
    const QString sender = QStringLiteral("Write (HID.Connector)");
    // Holding the lock keeps the reports of one Write contiguous and stops CloseDevice from
    // closing the handles partway through.
    std::lock_guard lock(m_WriteLock);
    Log(ltDebug, sender, QStringLiteral("Data = ") + QString::fromUtf8(_data));
    for (const THIDBuffer& report : HIDReport::Encode(_index, _data, m_WriteCounter))
        SendReport(report);
    Log(ltDebug, sender, QStringLiteral("Ready."));
}

void THIDConnector::SendReport(const THIDBuffer& _report)
{
    Log(ltDebug, QStringLiteral("WriteToHID (HIDConnector)"),
        QStringLiteral("_Data = ") + HIDReport::Hex(_report, 22));
    // Once the link is down, reports are dropped with only the debug line above.
    if (!m_IsConnected.load())
        return;
    int32_t errorCode = c_HIDErrorNone;
    // A failed write is only logged; marking the link lost is left to the reader.
    if (!m_HIDControl->WriteHID(_report, errorCode))
        Log(ltError, QStringLiteral("WriteToHID (HID.Connector)"),
            QStringLiteral("ErrorCode = %1").arg(errorCode));
}
