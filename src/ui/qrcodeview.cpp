/*
 * Draws a square grid of dark and light modules as whole pixel squares of one integer size,
 * centred in the widget, with a white quiet zone around it. SetModules, Clear and SetQuietZone
 * change the stored grid and then call updateGeometry and update, so the layout and the picture
 * follow. ModulePixels and SymbolRect derive the geometry from the current widget size, and
 * paintEvent uses both. A width of 0 means empty: nothing is painted and the minimum size hint is
 * 0.
 */
#include "ui/qrcodeview.h"

#include <QPainter>

namespace {
constexpr int c_PreferredSide = 200;
} // namespace

TQrCodeView::TQrCodeView(QWidget* _parent)
    : QWidget(_parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TQrCodeView::SetModules(int _width, std::vector<bool> _dark)
{
    // Both sides are multiplied as size_t so a large width cannot overflow int. A width of 3 needs
    // exactly 9 entries; a wrong count or a width of 0 or less empties the view instead.
    if (_width <= 0 || _dark.size() != size_t(_width) * size_t(_width)) {
        Clear();
        return;
    }
    m_Width = _width;
    m_Dark = std::move(_dark);
    // The minimum size hint depends on the module count, so the layout is told the geometry
    // changed.
    updateGeometry();
    update();
}

void TQrCodeView::Clear()
{
    m_Width = 0;
    m_Dark.clear();
    updateGeometry();
    update();
}

void TQrCodeView::SetQuietZone(int _modules)
{
    // Negative widths are clamped to 0.
    m_QuietZone = qMax(0, _modules);
    updateGeometry();
    update();
}

bool TQrCodeView::IsDark(int _x, int _y) const
{
    if (_x < 0 || _y < 0 || _x >= m_Width || _y >= m_Width)
        return false;
    // Modules are stored row by row, so module (x, y) is entry y × width + x.
    return m_Dark.at(size_t(_y) * size_t(m_Width) + size_t(_x));
}

int TQrCodeView::ModulePixels() const
{
    if (m_Width == 0)
        return 0;
    // Example: 21 modules with a quiet zone of 4 give 29 modules a side; a 200×150 widget gives
    // 150 / 29 = 5 pixels a module. With fewer pixels than modules the size stays 1, and the
    // symbol grows past the widget.
    return qMax(1, qMin(width(), height()) / SideInModules());
}

QRect TQrCodeView::SymbolRect() const
{
    if (m_Width == 0)
        return {};
    const int side = ModulePixels() * SideInModules();
    // Continuing the example: the side is 145, so the symbol is at (27, 2). When the symbol is
    // larger than the widget, the offsets go negative.
    return { (width() - side) / 2, (height() - side) / 2, side, side };
}

QSize TQrCodeView::sizeHint() const
{
    return { c_PreferredSide, c_PreferredSide };
}

QSize TQrCodeView::minimumSizeHint() const
{
    // One pixel per module is the least that still reads.
    const int side = m_Width == 0 ? 0 : SideInModules();
    return { side, side };
}

void TQrCodeView::paintEvent(QPaintEvent* _event)
{
    static_cast<void>(_event);
    if (m_Width == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect symbol = SymbolRect();
    // One white fill covers the quiet zone and every light module, so only dark modules need
    // drawing.
    painter.fillRect(symbol, Qt::white);
    const int module = ModulePixels();
    const int left = symbol.left() + m_QuietZone * module;
    const int top = symbol.top() + m_QuietZone * module;
    for (int y = 0; y < m_Width; ++y) {
        // Runs of dark modules in a row as one rectangle each.
        int x = 0;
        while (x < m_Width) {
            if (!IsDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_Width && IsDark(x, y))
                ++x;
            painter.fillRect(
                left + start * module, top + y * module, (x - start) * module, module, Qt::black);
        }
    }
}
