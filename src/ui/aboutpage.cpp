#include "ui/aboutpage.h"

#include "common/localizedtexts.h"
#include "common/version.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TAboutPage::TAboutPage(QWidget* _parent)
    : QWidget(_parent)
    , m_Version(new QLabel(this))
{
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::AboutTitle);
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
    layout->addStretch(1);
}

void TAboutPage::Localize()
{
    m_Captions.Localize();
}
