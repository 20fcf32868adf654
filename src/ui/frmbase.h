#pragma once

#include <QString>

class QWidget;

// What every window of the program shares, the main window and the dialogs alike: its name in
// the log, the init phase during which editor change handlers stay quiet, frozen drawing while a
// larger update runs, and relabelling when the language changes.
class TfrmBase
{
public:
    TfrmBase(QWidget* _self, const QString& _formName);
    virtual ~TfrmBase();
    TfrmBase(const TfrmBase&) = delete;
    TfrmBase& operator=(const TfrmBase&) = delete;

    const QString& FormName() const { return m_FormName; }

    // True from creation until the after-created step, and again from closing on.
    bool InitPhase() const { return m_InitPhase; }
    void SetInitPhase(bool _value) { m_InitPhase = _value; }

    // Freezes the window's drawing for the caller holding _token (1..254); only the same token
    // thaws it. False when someone else holds the lock.
    bool LockDrawing(int _token);
    bool UnlockDrawing(int _token);
    int Locker() const { return m_Locker; }

    // Puts every caption into the language in use.
    virtual void Localize() { }

protected:
    void LogClose() const;

private:
    QWidget* m_Self;
    QString m_FormName;
    bool m_InitPhase = true;
    int m_Locker = 0;
};
