/*
 * Builds the About page: a painted logo, a large bold title, a version label filled with the build
 * version, a wrapped description and a button. The button's click is passed on as
 * ConfiguratorRequested. Every text is registered with m_Captions, so Localize can relabel the
 * whole page in the language in use.
 */
#include "ui/aboutpage.h"

#include "common/localizedtexts.h"
#include "common/version.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's mark: a module sending, drawn rather than shipped as a file.
QPixmap Logo()
{
    constexpr int size = 72;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x12, 0x3a, 0x5e));
    // A dark blue rounded square, inset 4 pixels on each side of the 72-pixel canvas.
    painter.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 12, 12);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Two strokes form a V from (18,22) down to (30,52) and back up to (42,22).
    painter.drawLine(QPointF(18, 22), QPointF(30, 52));
    painter.drawLine(QPointF(30, 52), QPointF(42, 22));
    // Qt arc angles are in sixteenths of a degree, so each arc runs from -45 to 45 degrees,
    // opening to the right. Both rings are centred on (44,30): ring 1 has radius 8 and ring 2
    // radius 16.
    for (int ring = 1; ring <= 2; ++ring)
        painter.drawArc(QRectF(44 - ring * 8, 30 - ring * 8, ring * 16, ring * 16), -45 * 16, 90 * 16);
    return pixmap;
}

} // namespace

TAboutPage::TAboutPage(QWidget* _parent)
    : QWidget(_parent)
    , m_Version(new QLabel(this))
    , m_Configurator(new QPushButton(this))
{
    auto* icon = new QLabel(this);
    icon->setPixmap(Logo());
    auto* title = new QLabel(this);
    QFont font = title->font();
    // The title uses 1.6 times the default point size.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::AboutTitle);
    // The build version fills the text's %1.
    m_Captions.Add(m_Version, Texts::AboutVersion, TBuildVersion::Text());
    m_Version->setObjectName(QStringLiteral("AboutVersion"));
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    m_Captions.Add(text, Texts::AboutText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(m_Version);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(12);
    m_Configurator->setObjectName(QStringLiteral("ConfiguratorButton"));
    // The same painted logo serves as the button's icon.
    m_Configurator->setIcon(QIcon(Logo()));
    m_Captions.Add(m_Configurator, Texts::ActConfigurator);
    // The button's click is forwarded as the page's own signal, so the owner connects to the page
    // and not to the button.
    connect(m_Configurator, &QPushButton::clicked, this, &TAboutPage::ConfiguratorRequested);
    layout->addWidget(m_Configurator, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

void TAboutPage::SetConfiguratorEnabled(bool _enabled)
{
    m_Configurator->setEnabled(_enabled);
}

void TAboutPage::Localize()
{
    m_Captions.Localize();
}
