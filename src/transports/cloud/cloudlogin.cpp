/*
 * Builds the texts of the login requests and reads the service's replies, with no socket or state
 * of its own. The login sends the identification, the device name and then the challenge answer.
 * ParseSid takes the session identifier from the first reply, and ParseSeeds takes the two seeds
 * that ChallengeAnswer hashes. StatusOk, StatusCode, IsServiceFailure and RefusalOf turn a reply
 * into accept, refuse or a reason for the user.
 */
#include "transports/cloud/cloudlogin.h"

#include "common/md5.h"

namespace CloudLogin {

namespace {
constexpr qsizetype c_SidSize = 8;
constexpr qsizetype c_SeedSize = 8;
// The second seed starts this far after the "=".
constexpr qsizetype c_SecondSeedOffset = 10;
} // namespace

QByteArray IdentifyRequest(const QByteArray& _sid, const QString& _applicationVersion)
{
    return QByteArrayLiteral("SRID=CLIENT,") + _sid + QByteArrayLiteral(",VERIDAN,V")
        + _applicationVersion.toUtf8();
}

QByteArray DeviceRequest(const QString& _deviceId)
{
    return QByteArrayLiteral("SRDEVID=") + _deviceId.toUtf8();
}

QByteArray AnswerRequest(const QByteArray& _answer)
{
    return QByteArrayLiteral("SRCAUTH=") + _answer;
}

std::optional<QByteArray> ParseSid(const QByteArray& _reply)
{
    const qsizetype at = _reply.indexOf("SRSID=");
    if (at < 0)
        return std::nullopt;
    // 6 is the length of "SRSID=". A reply with fewer than 8 characters after it gives a shorter
    // result and is rejected.
    const QByteArray sid = _reply.mid(at + 6, c_SidSize);
    if (sid.size() != c_SidSize)
        return std::nullopt;
    return sid;
}

std::optional<TSeeds> ParseSeeds(const QByteArray& _reply)
{
    if (!_reply.contains("DEVSEED"))
        return std::nullopt;
    const qsizetype equals = _reply.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    // With "=" at index e, the first seed is e+1..e+8, e+9 is the separator, and the second seed
    // is e+10..e+17. A reply cut short anywhere in that span fails the size check below.
    TSeeds seeds { _reply.mid(equals + 1, c_SeedSize), _reply.mid(equals + c_SecondSeedOffset, c_SeedSize) };
    if (seeds.First.size() != c_SeedSize || seeds.Second.size() != c_SeedSize)
        return std::nullopt;
    return seeds;
}

QByteArray ChallengeAnswer(const QString& _authText, const TSeeds& _seeds)
{
    // The inner digest is upper-cased before it is hashed again, so the outer input is the
    // upper-case hex text followed by ":" and seed 2.
    const QString first = Md5Hex(_authText + u':' + QString::fromLatin1(_seeds.First)).toUpper();
    return Md5Hex(first + u':' + QString::fromLatin1(_seeds.Second)).toUpper().toLatin1();
}

bool StatusOk(const QByteArray& _reply)
{
    return _reply.contains("STATUS=0");
}

int StatusCode(const QByteArray& _body)
{
    const qsizetype at = _body.indexOf("SRSTATUS=");
    if (at < 0)
        return -1;
    qsizetype end = at + 9;
    // 9 is the length of "SRSTATUS=". At most 6 digits are read. For "SRSTATUS=4,X" the scan stops
    // at the comma and the result is 4. When no digit follows, the text is empty, toInt fails and
    // the result is -1.
    while (end < _body.size() && end - at - 9 < 6 && _body.at(end) >= '0' && _body.at(end) <= '9')
        ++end;
    bool ok = false;
    const int code = _body.mid(at + 9, end - at - 9).toInt(&ok);
    return ok ? code : -1;
}

bool IsServiceFailure(const QByteArray& _body)
{
    if (!_body.startsWith("SR"))
        return false;
    return _body.contains("SROPENECHO=FAILED")
        || (_body.contains("SRSTATUS=") && !_body.contains("SRSTATUS=0"));
}

TRefusal RefusalOf(const QByteArray& _step, const QByteArray& _reply)
{
    if (_reply.contains("SROPENECHO=FAILED"))
        return rfModuleOffline;
    const int status = StatusCode(_reply);
    // Covers both a status of 0 and a missing or unreadable status (-1).
    if (status <= 0)
        return rfNone;
    switch (status) {
    case c_StatusUnknownDevice:
        return rfUnknownDevice;
    case c_StatusBusy:
    case c_StatusAlreadyConnected:
        return rfModuleBusy;
    case c_StatusRefused:
        // The same status means different things depending on the step that drew it. The "SROPEN"
        // prefix covers both "SROPENECHO=" and "SROPEN=".
        if (_step.startsWith("SRCAUTH="))
            return rfRefused;
        if (_step.startsWith("SRDEVID="))
            return rfUnknownDevice;
        if (_step.startsWith("SROPEN"))
            return rfModuleOffline;
        return rfOther;
    default:
        return rfOther;
    }
}

} // namespace CloudLogin
