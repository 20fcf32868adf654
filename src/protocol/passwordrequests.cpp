/*
 * Builds and checks the texts of the password jobs. A digest is 32 upper-case hexadecimal digits,
 * and a change to-do carries its level's prefix. Check and change results are matched against the
 * result constants.
 */
#include "protocol/passwordrequests.h"

#include <QRegularExpression>

bool IsPasswordDigest(const QString& _text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    return digest.match(_text).hasMatch();
}

QString ChangePasswordTodo(TPasswordLevel _level, const QString& _newDigest)
{
    return (_level == TPasswordLevel::plSuperAdmin ? QStringLiteral("PERM:APC2=")
                                                   : QStringLiteral("PERM:APC1="))
        + _newDigest;
}

bool IsChangePasswordTodo(const QString& _todo)
{
    // Anchored at both ends, so a trailing CR LF or any extra text fails the match.
    static const QRegularExpression todo(QStringLiteral("^PERM:APC[12]=[0-9A-F]{32}$"));
    return todo.match(_todo).hasMatch();
}

bool CheckPasswordGrants(TPasswordLevel _required, const QString& _checkResult)
{
    switch (_required) {
    case TPasswordLevel::plSuperAdmin:
        return _checkResult.contains(c_SuperAdminPasswordAccepted);
    case TPasswordLevel::plAdmin:
        return _checkResult.contains(c_AdminPasswordAccepted);
    // plNone, or any other value, never grants a level.
    default:
        return false;
    }
}

bool ChangePasswordSucceeded(const QString& _changeResult)
{
    return _changeResult == c_ChangePasswordSuccess;
}
