#pragma once

#include "engine/dmmain.h"
#include "protocol/job.h"
#include "ui/formmode.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Types into a line edit and confirms with Return, as a user would.
inline void Enter(QLineEdit* _editor, const QString& _text)
{
    _editor->setFocus();
    _editor->selectAll();
    QTest::keyClick(_editor, Qt::Key_Delete);
    QTest::keyClicks(_editor, _text);
    QTest::keyClick(_editor, Qt::Key_Return);
}

// Chooses the entry with that data in a combo box, as a user would.
inline void Choose(QComboBox* _editor, const QString& _data)
{
    const int index = _editor->findData(_data);
    ASSERT_GE(index, 0) << _data.toStdString();
    _editor->setCurrentIndex(index);
    Q_EMIT _editor->activated(index);
}

// Answers the messages the program shows, as a user would, and remembers them.
class TMessageCatcher
{
public:
    struct TSeen
    {
        TMessageType Type;
        QString Text;
    };

    // _answer: the button pressed on a question (mrYes or mrNo).
    explicit TMessageCatcher(int _answer = mrYes)
        : m_Answer(_answer)
    {
        m_Timer.setInterval(20);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Answer(); });
        m_Timer.start();
    }

    void SetAnswer(int _answer) { m_Answer = _answer; }
    const std::vector<TSeen>& Seen() const { return m_Seen; }
    bool Saw(TMessageType _type, const QString& _text) const
    {
        for (const TSeen& seen : m_Seen)
            if (seen.Type == _type && seen.Text == _text)
                return true;
        return false;
    }
    void Clear() { m_Seen.clear(); }

private:
    void Answer()
    {
        TfrmMessageDlg* dialog = MessageOnScreen();
        if (!dialog || !dialog->isVisible())
            return;
        m_Seen.push_back({ dialog->MessageType(), dialog->Text() });
        const char* button = dialog->MessageType() != mtQuestion ? "ButtonOk"
            : m_Answer == mrYes                                  ? "ButtonYes"
                                                                 : "ButtonNo";
        if (auto* push = dialog->findChild<QPushButton*>(QLatin1String(button)))
            push->click();
    }

    int m_Answer;
    QTimer m_Timer;
    std::vector<TSeen> m_Seen;
};

// A main window over its data module, with settings in a folder of its own; _userFile, when given,
// is the user settings file the program finds at start.
struct TWindowFixture
{
    explicit TWindowFixture(const QByteArray& _userFile = QByteArray())
    {
        if (!_userFile.isNull()) {
            QFile file(Folder.filePath(QStringLiteral("veridan-remoter.local")));
            if (file.open(QIODevice::WriteOnly))
                file.write(_userFile);
        }
        TSettingsPaths paths;
        paths.m_UserIniFile = Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = Folder.filePath(QStringLiteral("veridan-remoter.common"));
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        DmMain = std::make_unique<TdmMain>(paths);
        Window = std::make_unique<TfrmMain>(*DmMain);
        DmMain->DoAfterCreated();
        Window->DoAfterCreated();
        Window->show();
        static_cast<void>(QTest::qWaitForWindowExposed(Window.get()));
    }
    ~TWindowFixture()
    {
        Window.reset();
        DmMain.reset();
    }

    QTemporaryDir Folder;
    std::unique_ptr<TdmMain> DmMain;
    std::unique_ptr<TfrmMain> Window;
};
