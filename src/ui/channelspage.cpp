/*
 * Builds one group per receiver, numbered from 1 to c_ReceiverCount and laid out two to a row,
 * each with editors keyed by ReceiverKey. RuleOf decides, key by key, which editors show or are
 * enabled, from the receiver's protocol, its life-signal switch and the module's SVER:INFO.VMIN31
 * flag. ApplyPageRules hides a whole details group. After a PROTO or FORCE value is stored, the
 * properties' life-signal rule is applied and any message it returns is shown.
 */
#include "ui/channelspage.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "ui/revealtoggle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString c_Qor = QStringLiteral("QOR");
const QString c_SiaIp = QStringLiteral("SIA IP");
} // namespace

TChannelsPage::TChannelsPage(TdmMain& _dmMain, QWidget* _parent)
    : TPropertyPage(_dmMain, _parent)
{
    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    for (int n = 1; n <= c_ReceiverCount; ++n)
        AddChannel(n, grid);
    // The stretch on row 2, below the first two rows of groups, takes the spare height, so the
    // groups stay at the top.
    grid->setRowStretch(2, 1);
    PlaceContent(content);
    connect(m_Binder, &TFieldBinder::Stored, this, &TChannelsPage::AfterStored);
    ApplyRules();
}

void TChannelsPage::AddChannel(int _receiver, QGridLayout* _grid)
{
    // Turns a bare property name into this receiver's full key.
    const auto key = [_receiver](const char* _name) { return ReceiverKey(_receiver, QLatin1String(_name)); };

    QFormLayout* form = nullptr;
    QGroupBox* group = AddGroup(Texts::ChannelCaption, &form, QString::number(_receiver));
    group->setObjectName(QStringLiteral("Channel%1").arg(_receiver));
    AddEditor(form, key("NAME"), Texts::LabelChannelName);
    AddEditor(form, key("IP"), Texts::LabelChannelAddress);
    AddEditor(form, key("PORT"), Texts::LabelPort);
    AddEditor(form, key("PROTO"), Texts::LabelProtocol);
    AddEditor(form, key("CS"), Texts::LabelChannelSwitch);
    AddEditor(form, key("FORCE"), Texts::LabelLifeSignal);
    AddEditor(form, key("LFQ.DISPLAY"), Texts::LabelLifeSignalPeriod);
    AddEditor(form, key("LFQ.ME"), Texts::LabelUnit);
    AddEditor(form, key("IF"), Texts::LabelInterface);
    AddEditor(form, key("UC.DISPLAY1"), Texts::LabelAccountPrefix);
    AddEditor(form, key("UC.DISPLAY2"), Texts::LabelAccountCode);
    AddEditor(form, key("SID.HEX"), Texts::LabelGroupCode);
    AddEditor(form, key("DID.HEX"), Texts::LabelChannelModuleId);

    QFormLayout* details = nullptr;
    QGroupBox* detailsGroup = AddGroup(Texts::GroupChannelDetails, &details);
    detailsGroup->setObjectName(QStringLiteral("ChannelDetails%1").arg(_receiver));
    AddEditor(details, key("NP"), Texts::LabelNetworkProtocol);
    QLineEdit* linkKey = AddLine(details, key("CRK"), Texts::LabelLinkKey);
    // A key of 32 hexadecimal digits shows whole, with room for the reveal button.
    linkKey->setMinimumWidth(
        linkKey->fontMetrics().horizontalAdvance(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")) + 48);
    AddRevealToggle(linkKey, m_Captions);
    AddEditor(details, key("TT"), Texts::LabelTimeType);
    // The details group sits in the channel's form as a full-width row, and is kept by receiver so
    // that ApplyPageRules can hide it.
    form->addRow(detailsGroup);
    m_Details.at(size_t(_receiver - 1)) = detailsGroup;

    const int index = _receiver - 1;
    // Two groups to a row: receiver 3 has index 2 and lands at row 1, column 0.
    _grid->addWidget(group, index / 2, index % 2, Qt::AlignTop);
}

QString TChannelsPage::Protocol(int _receiver) const
{
    return Value(ReceiverKey(_receiver, QStringLiteral("PROTO")));
}

bool TChannelsPage::Vmin31() const
{
    return IntValue(QStringLiteral("SVER:INFO.VMIN31")) != 0;
}

TPropertyPage::TRule TChannelsPage::RuleOf(const QString& _key) const
{
    const int n = ReceiverOfKey(_key);
    // Keys that belong to no receiver get a default rule.
    if (n == 0)
        return {};
    // Strips the receiver prefix, which is ReceiverKey with an empty name, leaving a bare name
    // such as "LFQ.ME".
    const QString name = _key.mid(ReceiverKey(n, QString()).size());
    const QString protocol = Protocol(n);
    TRule rule;
    // Example: with protocol "QOR" and VMIN31 set, NP, SID.HEX and DID.HEX show, while CRK, TT and
    // UC.DISPLAY1 are hidden. The period and its unit are enabled only while FORCE is 1, and FORCE
    // itself only under "SIA IP". Names not listed here keep the default rule.
    if (name == QLatin1String("LFQ.DISPLAY") || name == QLatin1String("LFQ.ME"))
        rule.Enabled = IntValue(ReceiverKey(n, QStringLiteral("FORCE"))) == 1;
    else if (name == QLatin1String("FORCE"))
        rule.Enabled = protocol == c_SiaIp;
    else if (name == QLatin1String("NP"))
        rule.Visible = protocol == c_Qor;
    else if (name == QLatin1String("CRK") || name == QLatin1String("TT"))
        rule.Visible = protocol == c_SiaIp;
    else if (name == QLatin1String("UC.DISPLAY2"))
        rule.Visible = Vmin31();
    else if (name == QLatin1String("SID.HEX") || name == QLatin1String("DID.HEX"))
        rule.Visible = Vmin31() && protocol == c_Qor;
    else if (name == QLatin1String("UC.DISPLAY1"))
        rule.Visible = Vmin31() && protocol == c_SiaIp;
    return rule;
}

void TChannelsPage::ApplyPageRules()
{
    for (int n = 1; n <= c_ReceiverCount; ++n) {
        const QString protocol = Protocol(n);
        // Under any protocol other than these two, the whole details group is hidden.
        m_Details.at(size_t(n - 1))->setVisible(protocol == c_Qor || protocol == c_SiaIp);
    }
}

void TChannelsPage::AfterStored(const QString& _key)
{
    // A new protocol or a life signal switched on brings new bounds for the period.
    const int n = ReceiverOfKey(_key);
    // Keys of no receiver, and every name other than PROTO and FORCE, are ignored.
    if (n == 0 || !(_key.endsWith(QLatin1String(".PROTO")) || _key.endsWith(QLatin1String(".FORCE"))))
        return;
    // ApplyLifeSignRule returns a message only when there is one to show, and it is shown as
    // information.
    if (const auto message = m_DmMain.Properties().ApplyLifeSignRule(n))
        ShowMessage(mtInformation, *message);
}
