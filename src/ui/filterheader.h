#pragma once

#include <QHeaderView>
#include <QString>

#include <vector>

class QLineEdit;

// A horizontal header with a filter editor under every section's caption. The editors follow the
// sections as they are resized, moved, hidden or scrolled; typing into one reports the section
// and its text.
class TFilterHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TFilterHeader(QWidget* _parent = nullptr);

    // By the section's logical index.
    QLineEdit* Editor(int _section) const;
    QString FilterText(int _section) const;
    void SetFilterText(int _section, const QString& _text);
    void ClearFilters();
    void SetPlaceholder(const QString& _text);
    // After the sections moved without telling the header (a scroll of the grid).
    void PlaceEditors();

    QSize sizeHint() const override;

Q_SIGNALS:
    void FilterChanged(int _section, const QString& _text);

protected:
    void updateGeometries() override;

private:
    void RebuildEditors();
    int EditorHeight() const;

    std::vector<QLineEdit*> m_Editors;
    QString m_Placeholder;
    mutable int m_EditorHeight = -1;
};
