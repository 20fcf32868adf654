#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The texts of the cloud service's login and its replies, apart from the
// socket so that each rule can be checked on its own.
namespace CloudLogin {

struct TSeeds
{
    QByteArray First;
    QByteArray Second;
};

// Why the service turned a login step down.
enum TRefusal : uint8_t {
    rfNone,
    rfUnknownDevice, // the service does not know the module's identifier
    rfRefused, // the challenge answer was not accepted
    rfModuleOffline, // the module is not connected to the service
    rfModuleBusy, // another tool is connected to the module
    rfOther, // any other refusal
};

QByteArray IdentifyRequest(const QByteArray& _sid, const QString& _applicationVersion);
QByteArray DeviceRequest(const QString& _deviceId);
QByteArray AnswerRequest(const QByteArray& _answer);

// The 8-character session identifier of the reply to the identification.
std::optional<QByteArray> ParseSid(const QByteArray& _reply);
// The two 8-character seeds of the reply naming the module: 8 characters
// after the first "=", one separator, 8 more.
std::optional<TSeeds> ParseSeeds(const QByteArray& _reply);
// MD5 of MD5(_authText + ":" + seed 1) + ":" + seed 2, upper-case hexadecimal.
QByteArray ChallengeAnswer(const QString& _authText, const TSeeds& _seeds);
bool StatusOk(const QByteArray& _reply);

// A service message that ends the session: "SROPENECHO=FAILED", or a status
// other than 0. Only service bodies (tag "SR") are judged; module data that
// happens to hold such a text is data.
bool IsServiceFailure(const QByteArray& _body);
// The service's number after "SRSTATUS=", or -1.
int StatusCode(const QByteArray& _body);
// What a refused step means to the user (rfNone when _reply is no refusal).
TRefusal RefusalOf(const QByteArray& _step, const QByteArray& _reply);

// The service's status numbers, as the simulated service sends them too.
constexpr int c_StatusRefused = 1;
constexpr int c_StatusBusy = 2;
constexpr int c_StatusAlreadyConnected = 3;
constexpr int c_StatusUnknownDevice = 4;

// The settings name of the agreed text, for messages.
inline constexpr char c_AuthTextSetting[] = "[Cloud] AuthText";

} // namespace CloudLogin
