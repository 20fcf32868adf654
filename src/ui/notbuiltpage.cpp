/*
 * Shows a placeholder page: the given title in a larger bold font, an information icon and a
 * wrapped notice, all captioned through m_Captions so Localize relabels them.
 */
#include "ui/notbuiltpage.h"

#include "common/localizedtexts.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TNotBuiltPage::TNotBuiltPage(const TLocalizedText& _title, QWidget* _parent)
    : QWidget(_parent)
{
    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, _title);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("NotBuilt"));
    text->setWordWrap(true);
    m_Captions.Add(text, Texts::PageNotBuilt);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(icon);
    layout->addWidget(text);
    // The stretch keeps the content at the top of the page.
    layout->addStretch(1);
}

void TNotBuiltPage::Localize()
{
    m_Captions.Localize();
}
