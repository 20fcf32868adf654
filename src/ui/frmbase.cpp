/*
 * Names the window, logs its creation and closing under the form name, and keeps a single-holder
 * drawing lock through setUpdatesEnabled.
 */
#include "ui/frmbase.h"

#include "core/logger.h"

#include <QWidget>

TfrmBase::TfrmBase(QWidget* _self, const QString& _formName)
    : m_Self(_self)
    , m_FormName(_formName)
{
    m_Self->setObjectName(_formName);
    Log(ltDebug, m_FormName, QStringLiteral("Create.."));
}

TfrmBase::~TfrmBase() = default;

void TfrmBase::LogClose() const
{
    Log(ltDebug, m_FormName, QStringLiteral("Close.."));
}

bool TfrmBase::LockDrawing(int _token)
{
    // A held lock or a non-positive token changes nothing. Locking again with the same token
    // returns true without nesting, so one unlock releases it.
    if (m_Locker != 0 || _token <= 0)
        return m_Locker == _token;
    m_Locker = _token;
    m_Self->setUpdatesEnabled(false);
    return true;
}

bool TfrmBase::UnlockDrawing(int _token)
{
    if (m_Locker == 0 || m_Locker != _token)
        return false;
    m_Locker = 0;
    m_Self->setUpdatesEnabled(true);
    m_Self->update();
    return true;
}
