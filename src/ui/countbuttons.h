#pragma once

#include <QString>

#include <array>

class QToolBar;
class QToolButton;
class TCaptions;
class TLocalizedText;

// The "last 10 / 20 / 50 / 100" toggles of the pages that download the newest rows of a module
// log: at most one is down, and none down asks for every row.
class TCountButtons
{
public:
    static constexpr std::array<int, 4> c_Counts { 10, 20, 50, 100 };

    // Adds the buttons to _toolBar, named _namePrefix followed by the count, captioned _caption
    // with the count as its argument.
    TCountButtons(
        QToolBar* _toolBar, TCaptions& _captions, const TLocalizedText& _caption, const QString& _namePrefix);

    QToolButton* Button(int _index) const { return m_Buttons.at(size_t(_index)); }
    // "10", "20", "50", "100", or "all" when no count is chosen.
    QString Count() const;

private:
    std::array<QToolButton*, c_Counts.size()> m_Buttons {};
};
