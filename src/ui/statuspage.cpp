/*
 * Places the status tree beside a side column that shows the module identifier and its QR code.
 * The identifier is the value text of the row whose ITEM.KEY is TID. Every change of the table (a
 * row changed, reset, inserted or removed) calls RenewIdentifier. That method always relabels, but
 * encodes again only when the text differs from the last one encoded. The encoder comes from
 * outside through SetQrEncoder; without one the QR view stays empty.
 */
#include "ui/statuspage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "ui/qrcodeview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString c_IdentifierKey = QStringLiteral("TID");
// The QR view is held square at this side length in pixels.
constexpr int c_QrSide = 200;
} // namespace

TStatusPage::TStatusPage(TMemTable& _list, TStatusListView::TGroupCaption _groupCaption, QWidget* _parent)
    : QWidget(_parent)
    , m_List(_list)
    , m_ListView(new TStatusListView(_list, std::move(_groupCaption), this))
    , m_ToolBar(new QToolBar(this))
    , m_ActGetStatus(new QAction(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this))
    , m_Identifier(new QLabel(this))
    , m_IdentifierCaption(new QLabel(this))
    , m_QrCode(new TQrCodeView(this))
{
    m_ListView->setObjectName(QStringLiteral("StatusList"));
    m_ActGetStatus->setObjectName(QStringLiteral("actGetStatus"));
    m_Captions.Add(m_ActGetStatus, Texts::StatusQuery);
    m_Captions.AddTip(m_ActGetStatus, Texts::StatusQueryTip);
    // The page does not query anything itself. The action only emits QueryRequested for the window
    // to handle.
    connect(m_ActGetStatus, &QAction::triggered, this, &TStatusPage::QueryRequested);
    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ToolBar->addAction(m_ActGetStatus);

    m_Identifier->setObjectName(QStringLiteral("StatusIdentifier"));
    // The identifier can be selected with the mouse so it can be copied.
    m_Identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_Identifier->setAlignment(Qt::AlignHCenter);
    QFont font = m_Identifier->font();
    font.setBold(true);
    m_Identifier->setFont(font);
    m_IdentifierCaption->setAlignment(Qt::AlignHCenter);
    m_Captions.Add(m_IdentifierCaption, Texts::StatusIdentifierCaption);
    m_QrCode->setObjectName(QStringLiteral("StatusQrCode"));
    m_QrCode->setFixedSize(c_QrSide, c_QrSide);

    auto* title = new QLabel(this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_Captions.Add(title, Texts::PageStatus);

    auto* side = new QVBoxLayout;
    side->addWidget(m_IdentifierCaption);
    side->addWidget(m_Identifier);
    side->addWidget(m_QrCode, 0, Qt::AlignHCenter);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(m_ListView, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_ToolBar);
    layout->addLayout(body, 1);

    // The identifier's line changes with a query's answer or a status frame; a rebuilt list
    // starts it empty.
    const auto renew = [this] { RenewIdentifier(); };
    connect(&m_List, &TMemTable::RowChanged, this, renew);
    connect(&m_List, &TMemTable::TableReset, this, renew);
    connect(&m_List, &TMemTable::RowInserted, this, renew);
    connect(&m_List, &TMemTable::RowRemoved, this, renew);
    Localize();
    RenewIdentifier();
}

// Returns the first row whose key matches TID case-insensitively. It is empty when the table is
// inactive, lacks either field or has no TID row.
QString TStatusPage::IdentifierText() const
{
    const int key = m_List.FieldIndex(QStringLiteral("ITEM.KEY"));
    const int text = m_List.FieldIndex(QStringLiteral("ITEM.VALUE.TEXT"));
    if (!m_List.Active() || key < 0 || text < 0)
        return {};
    for (int row = 0; row < m_List.RecordCount(); ++row)
        if (m_List.RowDisplayText(row, key).compare(c_IdentifierKey, Qt::CaseInsensitive) == 0)
            return m_List.RowDisplayText(row, text);
    return {};
}

void TStatusPage::RenewIdentifier()
{
    const QString identifier = IdentifierText();
    m_Identifier->setText(identifier);
    // Encoding is skipped when the text is unchanged and either empty or already drawn. If the
    // same identifier once failed to encode, the QR view is empty, so it is tried again on the
    // next call.
    if (identifier == m_Encoded && (identifier.isEmpty() || !m_QrCode->IsEmpty()))
        return;
    m_Encoded = identifier;
    int width = 0;
    std::vector<bool> modules;
    // The QR code is drawn only when there is a text, an encoder and a successful encoding. Any
    // other case clears it.
    if (!identifier.isEmpty() && m_Encoder && m_Encoder(identifier, width, modules))
        m_QrCode->SetModules(width, std::move(modules));
    else
        m_QrCode->Clear();
}

// Forgetting m_Encoded and clearing the view makes the new encoder run even when the identifier
// has not changed.
void TStatusPage::SetQrEncoder(TQrEncoder _encoder)
{
    m_Encoder = std::move(_encoder);
    m_Encoded.clear();
    m_QrCode->Clear();
    RenewIdentifier();
}

// This only hides or shows the view. Encoding goes on either way, so the code is ready when it is
// shown again.
void TStatusPage::SetQrCodeShown(bool _shown)
{
    m_QrCodeShown = _shown;
    m_QrCode->setVisible(_shown);
}

// The tree's header and group captions are localized with the page's own captions.
void TStatusPage::Localize()
{
    m_Captions.Localize();
    m_ListView->Localize();
}
