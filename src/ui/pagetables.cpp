#include "ui/pagetables.h"

#include "engine/dmmain.h"
#include "model/properties/propertycatalogue.h"

TPageTables::TPageTables(TdmMain& _dmMain)
{
    m_Shemas.SetReceiverCaptionFunction([&_dmMain](int _receiver) {
        const QString name = _dmMain.Property(ReceiverKey(_receiver, QStringLiteral("NAME")));
        return name.isEmpty() ? _dmMain.Property(ReceiverKey(_receiver, QStringLiteral("IP"))) : name;
    });
    m_Shemas.InitShemas(false);
    m_Shemas.InitChannels();
    m_Shemas.InitChannelTypes();

    TModuleProperties& properties = _dmMain.Properties();
    m_Inputs.SetQuantityHandlers({ [&properties](TMemField& _sender) { properties.QuantityChange(_sender); },
        [&properties](TMemField& _sender) { properties.MeasurementChange(_sender); } });
    m_Inputs.ExpansionEnabled
        = [&_dmMain] { return _dmMain.Property(QStringLiteral("SEI:CFG.EN")) == QLatin1String("1"); };
    m_Inputs.InitInputs();
}

void TPageTables::Localize()
{
    m_InputLookups.Localize();
    m_Shemas.Localize();
}
