#pragma once

#include "ui/captions.h"

#include <QWidget>

class TLocalizedText;

// A page of the navigation whose part of the program is not built yet; it says so.
class TNotBuiltPage : public QWidget
{
    Q_OBJECT
public:
    TNotBuiltPage(const TLocalizedText& _title, QWidget* _parent = nullptr);
    void Localize();

private:
    TCaptions m_Captions;
};
