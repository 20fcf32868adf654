#pragma once

#include "ui/captions.h"

#include <QWidget>

class QLabel;

// The program's name, version and purpose.
class TAboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* _parent = nullptr);
    void Localize();

private:
    TCaptions m_Captions;
    QLabel* m_Version;
};
