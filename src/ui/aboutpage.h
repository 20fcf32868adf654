#pragma once

#include "ui/captions.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The program's name, version and purpose, and the product button that starts the offline
// configurator.
class TAboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* _parent = nullptr);
    void Localize();
    QPushButton* ConfiguratorButton() const { return m_Configurator; }
    void SetConfiguratorEnabled(bool _enabled);

Q_SIGNALS:
    // The product button: a default configuration to start from without a module.
    void ConfiguratorRequested();

private:
    TCaptions m_Captions;
    QLabel* m_Version;
    QPushButton* m_Configurator;
};
