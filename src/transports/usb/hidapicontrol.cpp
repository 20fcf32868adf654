/*
 * Implements THIDControl on hidapi. The scan copies hidapi's enumeration for one vendor and
 * product into THIDDeviceInfo records. OpendHID opens the same device path twice, into separate
 * read and write handles, and CloseHID releases whichever of them exist and clears the opened
 * flag. ReadHID and WriteHID convert between the report buffer and hidapi's 65-byte buffers and
 * map failures onto the c_HIDError codes. hid_init runs lazily, on the first scan or open.
 */
#include "transports/usb/hidapicontrol.h"

#include "core/logger.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString FromWide(const wchar_t* _text)
{
    // hidapi may leave these strings null; they become empty QStrings.
    return _text ? QString::fromWCharArray(_text) : QString();
}

// hid_init is needed once per process; hidapi keeps no other global state we rely on.
bool EnsureInitialized()
{
    // The function-local static makes hid_init run once, for the first caller; a failure is
    // remembered and never retried.
    static const bool initialized = hid_init() == 0;
    return initialized;
}

} // namespace

THIDApiControl::THIDApiControl() = default;

THIDApiControl::~THIDApiControl()
{
    CloseHID();
}

void THIDApiControl::ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID)
{
    _DeviceList.clear();
    if (!EnsureInitialized()) {
        Log(ltError, QStringLiteral("ScanForHIDdevices (HIDControl)"),
            QStringLiteral("hidapi cannot start."));
        return;
    }
    hid_device_info* devices = hid_enumerate(_VID, _PID);
    // Every string is copied out of the list here, because hid_free_enumeration below frees the
    // list and the strings it points to.
    for (const hid_device_info* d = devices; d; d = d->next) {
        THIDDeviceInfo info;
        info.SymLink = QString::fromLocal8Bit(d->path);
        info.VID = d->vendor_id;
        info.PID = d->product_id;
        info.VersionNumber = d->release_number;
        info.ManufacturerString = FromWide(d->manufacturer_string);
        info.ProductString = FromWide(d->product_string);
        info.SerialNumberString = FromWide(d->serial_number);
        _DeviceList.append(info);
    }
    hid_free_enumeration(devices);
}

THIDOpenResult THIDApiControl::OpendHID(const THIDDeviceInfo& _HIDDeviceInfo)
{
    // Any earlier handles are released first, so reopening does not leak them.
    CloseHID();
    if (!EnsureInitialized())
        return hoFailed;
    const QByteArray path = _HIDDeviceInfo.SymLink.toLocal8Bit();
    m_ReadHandle = hid_open_path(path.constData());
    // The write handle is opened only when the read handle succeeded.
    m_WriteHandle = m_ReadHandle ? hid_open_path(path.constData()) : nullptr;
    if (!m_ReadHandle || !m_WriteHandle) {
        // Releases whichever single handle did open before the failure is classified.
        CloseHID();
        // The enumeration lists devices this user cannot open; tell that apart
        // from a device that went away, so the user learns what to do.
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return hoPermissionDenied;
        return hoFailed;
    }
    m_IsOpened = true;
    return hoOpened;
}

void THIDApiControl::CloseHID()
{
    const QString sender = QStringLiteral("CloseHID (HIDControl)");
    if (m_ReadHandle) {
        Log(ltDebug, sender, QStringLiteral("Close read handle.."));
        hid_close(m_ReadHandle);
        m_ReadHandle = nullptr;
        Log(ltDebug, sender, QStringLiteral("Read handle closed."));
    }
    if (m_WriteHandle) {
        Log(ltDebug, sender, QStringLiteral("Close write handle.."));
        hid_close(m_WriteHandle);
        m_WriteHandle = nullptr;
        Log(ltDebug, sender, QStringLiteral("Write handle closed."));
    }
    // The flag is cleared even when no handle was open.
    m_IsOpened = false;
}

THIDReadResult THIDApiControl::ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs)
{
    _ErrorCode = c_HIDErrorNone;
    if (!m_ReadHandle) {
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    // The module's reports are not numbered, so hidraw hands over the 64
    // payload bytes alone; a numbered one would come with its number first.
    std::array<uint8_t, 65> raw {};
    // hid_read_timeout returns the byte count, 0 on timeout and a negative value on error.
    const int count = hid_read_timeout(m_ReadHandle, raw.data(), raw.size(), _timeoutMs);
    if (count == 0)
        return hrTimeout;
    if (count < 0) {
        // On hidraw a failing read means the device has gone (poll reports
        // a hang-up, read reports ENODEV or EIO).
        Log(ltError, QStringLiteral("ReadHID (HIDControl)"),
            QStringLiteral("Unsuccessful. ") + FromWide(hid_error(m_ReadHandle)));
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    // A report of the wrong length is reported as a general error, not a lost device, so the
    // connector pauses without marking the link down.
    if (count != 64) {
        Log(ltError, QStringLiteral("ReadHID (HIDControl)"),
            QStringLiteral("Number of byte read (req 64) = %1").arg(count));
        _ErrorCode = c_HIDErrorGeneral;
        return hrError;
    }
    // Only the first _Buffer.size() bytes of the 65-byte scratch array are handed back.
    std::copy_n(raw.begin(), _Buffer.size(), _Buffer.begin());
    return hrReport;
}

bool THIDApiControl::WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode)
{
    if (!m_WriteHandle) {
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return false;
    }
    std::array<uint8_t, 65> raw {};
    // raw[0] stays 0: hidapi reads the first byte as the report number, and 0 marks an unnumbered
    // report, so the payload follows it.
    std::copy(_Buffer.begin(), _Buffer.end(), raw.begin() + 1);
    const int written = hid_write(m_WriteHandle, raw.data(), raw.size());
    // Only a complete 65-byte write counts; a short write is reported as a lost device.
    if (written == int(raw.size())) {
        _ErrorCode = c_HIDErrorNone;
        return true;
    }
    Log(ltError, QStringLiteral("WriteHID (HIDControl)"), FromWide(hid_error(m_WriteHandle)));
    _ErrorCode = c_HIDErrorDeviceNotConnected;
    return false;
}
