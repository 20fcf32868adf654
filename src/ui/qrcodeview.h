#pragma once

#include <QWidget>

#include <vector>

// Draws a QR code symbol from its modules: every module a whole square of pixels of one size, the
// largest that fits, dark modules black on white, with the quiet zone around the symbol kept
// white. Nothing is scaled or smoothed, so a scanner reads it at any size; the symbol sits in the
// middle of the widget. Without modules the widget shows nothing.
class TQrCodeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int c_DefaultQuietZone = 4;

    explicit TQrCodeView(QWidget* _parent = nullptr);

    // _dark: _width × _width modules, row by row, without the quiet zone. A list of another length
    // clears the symbol.
    void SetModules(int _width, std::vector<bool> _dark);
    void Clear();
    void SetQuietZone(int _modules);

    int ModuleCount() const { return m_Width; }
    int QuietZone() const { return m_QuietZone; }
    bool IsEmpty() const { return m_Width == 0; }
    bool IsDark(int _x, int _y) const;
    // The side of one module in pixels at the widget's size, at least 1.
    int ModulePixels() const;
    // The rectangle of the symbol with its quiet zone.
    QRect SymbolRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* _event) override;

private:
    int SideInModules() const { return m_Width + 2 * m_QuietZone; }

    int m_Width = 0;
    std::vector<bool> m_Dark;
    int m_QuietZone = c_DefaultQuietZone;
};
