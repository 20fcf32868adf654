#pragma once

#include "model/properties/propertycatalogue.h"
#include "ui/propertypage.h"

#include <array>

// The four notification channels: receiver, protocol, life signal, interface and codes. Editors
// appear as the protocol needs them: the internet protocol for "QOR", the link key and time stamp
// for "SIA IP"; the life-signal period only while the life signal is on, which only "SIA IP" may
// switch off; the per-channel codes only on modules that have them.
class TChannelsPage : public TPropertyPage
{
    Q_OBJECT
public:
    explicit TChannelsPage(TdmMain& _dmMain, QWidget* _parent = nullptr);

    QGroupBox* DetailsGroup(int _receiver) const { return m_Details.at(size_t(_receiver - 1)); }

protected:
    TRule RuleOf(const QString& _key) const override;
    void ApplyPageRules() override;

private:
    void AddChannel(int _receiver, class QGridLayout* _grid);
    void AfterStored(const QString& _key);
    QString Protocol(int _receiver) const;
    bool Vmin31() const;

    std::array<QGroupBox*, c_ReceiverCount> m_Details {};
};
