/*
 * Shows a fixed-size, frameless splash window centred on the primary screen. paintEvent paints all
 * of it: a diagonal gradient, three arcs, a fixed title string, the localized about title and the
 * build version text.
 */
#include "ui/frmsplashscreen.h"

#include "common/localizedtexts.h"
#include "common/version.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

TfrmSplashScreen::TfrmSplashScreen()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplashScreen"));
    setFixedSize(c_Width, c_Height);
    // Without a primary screen the window stays at its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, width(), height());
    background.setColorAt(0, QColor(0x12, 0x3a, 0x5e));
    background.setColorAt(1, QColor(0x1f, 0x6f, 0x8b));
    painter.fillRect(rect(), background);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
    for (int ring = 1; ring <= 3; ++ring)
        painter.drawArc(QRect(470 - ring * 40, 175 - ring * 40, ring * 80, ring * 80), -45 * 16, 90 * 16);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(40, 110, 520, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Veridan"));
    QFont subtitle = font();
    subtitle.setPointSize(13);
    painter.setFont(subtitle);
    painter.drawText(QRect(42, 170, 520, 30), Qt::AlignLeft | Qt::AlignVCenter, Tr(Texts::AboutTitle));
    painter.drawText(QRect(42, 290, 520, 30), Qt::AlignLeft | Qt::AlignVCenter, TBuildVersion::Text());
}
