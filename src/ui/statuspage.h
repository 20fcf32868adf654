#pragma once

#include "ui/captions.h"
#include "ui/statuslistview.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
class TMemTable;
class TQrCodeView;

// The module status page: the status list in its groups and, beside it, the module identifier
// with its QR code. The query action asks the module for its whole status; status frames renew
// single lines between queries, and the QR code follows the identifier's line.
class TStatusPage : public QWidget
{
    Q_OBJECT
public:
    // Turns a text into QR code modules (_width × _width, row by row, no quiet zone); false when
    // it cannot be encoded.
    using TQrEncoder = std::function<bool(const QString& _text, int& _width, std::vector<bool>& _modules)>;

    TStatusPage(TMemTable& _list, TStatusListView::TGroupCaption _groupCaption, QWidget* _parent = nullptr);

    TStatusListView* List() const { return m_ListView; }
    TQrCodeView* QrCode() const { return m_QrCode; }
    QLabel* Identifier() const { return m_Identifier; }
    QAction* ActGetStatus() const { return m_ActGetStatus; }
    QToolBar* ToolBar() const { return m_ToolBar; }

    void SetQrEncoder(TQrEncoder _encoder);
    // Whether the identifier's QR code is shown (a setting of the user's).
    void SetQrCodeShown(bool _shown);
    bool QrCodeShown() const { return m_QrCodeShown; }
    // The identifier as the list holds it now, and its QR code made again.
    void RenewIdentifier();
    void Localize();

Q_SIGNALS:
    void QueryRequested();

private:
    QString IdentifierText() const;

    TMemTable& m_List;
    TStatusListView* m_ListView;
    QToolBar* m_ToolBar;
    QAction* m_ActGetStatus;
    QLabel* m_Identifier;
    QLabel* m_IdentifierCaption;
    TQrCodeView* m_QrCode;
    TQrEncoder m_Encoder;
    QString m_Encoded;
    bool m_QrCodeShown = true;
    TCaptions m_Captions;
};
