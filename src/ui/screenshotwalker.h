#pragma once

#include "ui/frmmain.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QDialog;

// A walk through the program for pictures of its pages, asked for by the environment (the program
// itself takes no arguments and otherwise reads no environment):
//   VERIDAN_SCREENSHOTS           folder the pictures and figures.txt are written to
//   VERIDAN_SCREENSHOT_MODULE     the module to connect to directly over IP, "address:port"
//                                 (default 127.0.0.1:6789)
//   VERIDAN_SCREENSHOT_PASSWORD   the password (default 1234)
//   VERIDAN_DEMO_MODULE           without VERIDAN_SCREENSHOTS: only chooses the direct IP mode and
//                                 fills in this "address:port" (the demo script's simulator);
//                                 the user enters the password and connects
// It connects, reads, saves a PNG of every built page, of the connection page before and after
// connecting and of the channels page with two edited fields, writes the start-up time and the
// resident memory after the read into figures.txt, reads again, queries the status and downloads
// the stored debug log. With VERIDAN_USB_DEVICE_SOCKET set it then connects over USB, where the
// module streams its debug lines and status, and pictures the debug and status pages; then it
// closes the window.
class TScreenshotWalker : public QObject
{
    Q_OBJECT
public:
    static void StartWhenAsked(TfrmMain& _window, qint64 _shownAfterMs);
    // Chooses the direct IP mode and fills in "address:port".
    static void FillInModule(TfrmMain& _window, const QString& _module);

private:
    TScreenshotWalker(TfrmMain& _window, const QString& _folder, qint64 _shownAfterMs);

    void Step();
    // Polls _done every 100 ms; after _timeoutMs the walk ends.
    void WaitFor(std::function<bool()> _done, int _timeoutMs, std::function<void()> _then);
    void Save(const QString& _name);
    // Reads, and takes the next step once the read has ended.
    void ReadThenStep();
    // No read, write or job of the worker is under way.
    bool JobsDone() const;
    void ShowEdits();
    // A picture of the dialog the modify action (or _action) opens on the page's selected row.
    void SaveDialog(QDialog* _dialog, const QString& _name, TPage _page, QAction* _action = nullptr);
    void SaveDialogs();
    void Finish(const QString& _problem = QString());

    TfrmMain& m_Window;
    QString m_Folder;
    qint64 m_ShownAfterMs;
    int m_Step = 0;
    int m_Picture = 0;
    bool m_ProgressSaved = false;
    QStringList m_Figures;
    QString m_Problem;
    QTimer m_Poll;
    QElapsedTimer m_Waiting;
    // Queue rows when following started, for the picture of events arriving.
    int m_FollowStartRows = -1;
};

// The process's resident memory in kilobytes, or -1.
qint64 ResidentMemoryKb();
