/*
 * A QHeaderView that keeps one QLineEdit per logical section, in a band below the captions. A
 * change in the section count rebuilds the editor list, and resizes, moves and geometry changes
 * place the editors again. updateGeometries reserves the band with a bottom viewport margin, and
 * sizeHint adds the same height. Each editor's textChanged is sent on as FilterChanged with its
 * section.
 */
#include "ui/filterheader.h"

#include <QLineEdit>

TFilterHeader::TFilterHeader(QWidget* _parent)
    : QHeaderView(Qt::Horizontal, _parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { RebuildEditors(); });
    connect(this, &QHeaderView::sectionResized, this, [this] { PlaceEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { PlaceEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { PlaceEditors(); });
}

int TFilterHeader::EditorHeight() const
{
    // Asked at every layout pass; the editors' height does not change with their text.
    if (m_EditorHeight < 0)
        m_EditorHeight = QLineEdit().sizeHint().height();
    return m_EditorHeight;
}

QSize TFilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + EditorHeight());
    return size;
}

void TFilterHeader::updateGeometries()
{
    // The captions keep the upper part; the editors take the band below them.
    setViewportMargins(0, 0, 0, m_Editors.empty() ? 0 : EditorHeight());
    QHeaderView::updateGeometries();
    PlaceEditors();
}

void TFilterHeader::RebuildEditors()
{
    // Editors of sections that stay are kept as they are, with their text and the focus of one
    // the user is typing into.
    while (m_Editors.size() > size_t(qMax(0, count()))) {
        m_Editors.back()->deleteLater();
        m_Editors.pop_back();
    }
    for (int section = int(m_Editors.size()); section < count(); ++section) {
        auto* editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("Filter%1").arg(section));
        editor->setPlaceholderText(m_Placeholder);
        editor->setClearButtonEnabled(true);
        // The section is captured by value, and the editors are indexed by logical section, so
        // FilterChanged reports the logical index.
        connect(editor, &QLineEdit::textChanged, this,
            [this, section](const QString& _text) { Q_EMIT FilterChanged(section, _text); });
        m_Editors.push_back(editor);
        editor->show();
    }
    updateGeometries();
}

void TFilterHeader::PlaceEditors()
{
    const int height = EditorHeight();
    // QRect::bottom() is the last pixel row, so adding 1 gives the first row of the reserved band.
    const int top = viewport()->geometry().bottom() + 1;
    const int left = viewport()->geometry().left();
    for (size_t section = 0; section < m_Editors.size(); ++section) {
        QLineEdit* editor = m_Editors.at(section);
        const int logical = int(section);
        if (isSectionHidden(logical)) {
            editor->hide();
            continue;
        }
        // sectionViewportPosition follows scrolling and moved sections, and each editor is as wide
        // as its section.
        editor->setGeometry(left + sectionViewportPosition(logical), top, sectionSize(logical), height);
        editor->show();
    }
}

QLineEdit* TFilterHeader::Editor(int _section) const
{
    return _section >= 0 && size_t(_section) < m_Editors.size() ? m_Editors.at(size_t(_section)) : nullptr;
}

QString TFilterHeader::FilterText(int _section) const
{
    const QLineEdit* editor = Editor(_section);
    return editor ? editor->text() : QString();
}

void TFilterHeader::SetFilterText(int _section, const QString& _text)
{
    if (QLineEdit* editor = Editor(_section))
        editor->setText(_text);
}

void TFilterHeader::ClearFilters()
{
    for (QLineEdit* editor : m_Editors)
        editor->clear();
}

void TFilterHeader::SetPlaceholder(const QString& _text)
{
    m_Placeholder = _text;
    for (QLineEdit* editor : m_Editors)
        editor->setPlaceholderText(_text);
}
