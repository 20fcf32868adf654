/*
 * Stands in for a HID device by exchanging whole 64-byte reports over a Unix stream socket at a
 * given path. A scan lists the path as the module's device only while the path exists, and opening
 * connects to it. A failed or short read counts as the device gone. An eventfd polled beside the
 * socket lets CancelRead, called from another thread, wake a read waiting in poll; if the eventfd
 * could not be made, reads wait out their full bound.
 */
#include "transports/usb/hidsocketcontrol.h"

#include <QFileInfo>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The eventfd is non-blocking, so neither the wake-up write nor the draining read can stall; if it
// fails, m_Wake stays negative and reads cannot be cancelled.
THIDSocketControl::THIDSocketControl(const QString& _path)
    : m_Path(_path)
    , m_Wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{ }

THIDSocketControl::~THIDSocketControl()
{
    CloseHID();
    if (m_Wake >= 0)
        ::close(m_Wake);
}

void THIDSocketControl::ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID)
{
    _DeviceList.clear();
    // A request for any other identity finds nothing; 0/0 asks for every device, which here can
    // only be the module.
    const bool wanted = (_VID == c_ModuleVendorId && _PID == c_ModuleProductId) || (_VID == 0 && _PID == 0);
    if (!wanted || !QFileInfo::exists(m_Path))
        return;
    THIDDeviceInfo info;
    info.SymLink = m_Path;
    info.VID = c_ModuleVendorId;
    info.PID = c_ModuleProductId;
    _DeviceList.append(info);
}

THIDOpenResult THIDSocketControl::OpendHID(const THIDDeviceInfo& _HIDDeviceInfo)
{
    CloseHID();
    const QByteArray path = _HIDDeviceInfo.SymLink.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero, which the zeroed address supplies, must fit in sun_path;
    // a longer path fails rather than being cut short.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return hoFailed;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return hoFailed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        // EACCES maps to permission denied, the answer a real device gives when this user may not
        // open it; every other connect error is a plain failure.
        return error == EACCES ? hoPermissionDenied : hoFailed;
    }
    m_Socket = fd;
    return hoOpened;
}

void THIDSocketControl::CloseHID()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
    m_Socket = -1;
}

THIDReadResult THIDSocketControl::ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs)
{
    _ErrorCode = c_HIDErrorNone;
    if (m_Socket < 0) {
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    pollfd fds[2] = { { m_Socket, POLLIN, 0 }, { m_Wake, POLLIN, 0 } };
    // Without a wake descriptor, only the socket is polled.
    const int ready = ::poll(fds, m_Wake >= 0 ? 2 : 1, _timeoutMs);
    // An interrupted poll is not an error: it falls through below and ends as a timeout.
    if (ready < 0 && errno != EINTR) {
        _ErrorCode = c_HIDErrorGeneral;
        return hrError;
    }
    // The wake counter is drained, so a stale cancel does not end the next read at once.
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = ::read(m_Wake, &count, sizeof(count));
    }
    // Hang-up and error states go on to recv, so they end as a disconnection instead of repeated
    // timeouts.
    if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        return hrTimeout;
    // The module's side writes whole reports; a closed socket is an unplugged device.
    const ssize_t count = ::recv(m_Socket, _Buffer.data(), _Buffer.size(), MSG_WAITALL);
    // MSG_WAITALL waits for all 64 bytes; anything fewer, whether 0 at end of stream or -1 on
    // error, counts as the device gone.
    if (count != ssize_t(_Buffer.size())) {
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    return hrReport;
}

bool THIDSocketControl::WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode)
{
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE.
    const ssize_t count
        = m_Socket >= 0 ? ::send(m_Socket, _Buffer.data(), _Buffer.size(), MSG_NOSIGNAL) : ssize_t(-1);
    const bool written = count == ssize_t(_Buffer.size());
    _ErrorCode = written ? c_HIDErrorNone : c_HIDErrorDeviceNotConnected;
    return written;
}

void THIDSocketControl::CancelRead()
{
    // Without a wake descriptor, a cancel does nothing and the read runs to its bound.
    if (m_Wake < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_Wake, &one, sizeof(one));
}
