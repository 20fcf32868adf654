#pragma once

#include <QString>

#include <cstdint>

// The administrator level a password stands for (scoped: the property lookups own the bare names).
enum class TPasswordLevel : uint8_t { plNone = 0, plAdmin = 1, plSuperAdmin = 2 };

// Result texts of the password jobs.
inline const QString c_SuperAdminPasswordAccepted = QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED");
inline const QString c_AdminPasswordAccepted = QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
inline const QString c_AdminPasswordNotAccepted = QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
inline const QString c_ChangePasswordSuccess = QStringLiteral("CHANGE_PASSWORD_SUCCESS");
inline const QString c_ChangePasswordFailed = QStringLiteral("CHANGE_PASSWORD_FAILED");

// Only a digest may travel: 32 upper-case hexadecimal digits.
bool IsPasswordDigest(const QString& _text);

// The to-do of a password change: "PERM:APC2=" + digest for the super administrator,
// "PERM:APC1=" + digest otherwise.
QString ChangePasswordTodo(TPasswordLevel _level, const QString& _newDigest);
// True when _todo is a password change of either level carrying a digest, and nothing else.
bool IsChangePasswordTodo(const QString& _todo);

// Whether the check's result grants the level asked for. The administrator level is also granted
// by the super administrator's password: its answer contains the administrator's.
bool CheckPasswordGrants(TPasswordLevel _required, const QString& _checkResult);
// Whether a change's result reports success (the exact text, nothing else).
bool ChangePasswordSucceeded(const QString& _changeResult);
