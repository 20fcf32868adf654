#pragma once

#include <QWidget>

// The borderless picture shown while the program starts.
class TfrmSplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int c_Width = 615;
    static constexpr int c_Height = 350;

    TfrmSplashScreen();

protected:
    void paintEvent(QPaintEvent* _event) override;
};
