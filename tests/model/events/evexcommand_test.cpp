/*
 * Exercises the free functions that turn an operation's clear command text into a TEvexCommand and
 * back, encode it for storage, and check it before the dialog's OK. Three command forms are
 * covered: relay control, transmission through a schema, and SMS. ParseEvexCommand fills fields
 * from the text on top of a base command and reports a reason on failure. BuildEvexCommand must
 * give back the exact text. The Validate functions return an empty optional when a command is
 * accepted, and the reason or refusal otherwise.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "model/events/evexcommand.h"
#include "model/events/evextable.h"

#include <gtest/gtest.h>

namespace {

class EvexCommandTest : public ::testing::Test
{
protected:
    // The localizer is one shared instance; resetting it keeps one test's language from changing
    // the Tr texts another test compares.
    void SetUp() override { TLocalizer::Instance().Reset(); }
};

// One command type with its clear text, used both for commands that must be accepted and for ones
// that must be refused.
struct TRoundTrip
{
    int Type;
    const char* Display;
};

// Every command the module may hold: read into the dialog's fields and built again unchanged.
TEST_F(EvexCommandTest, EveryValidCommandReadsBackIntoTheSameText)
{
    // The blank after a mono comma is kept as written, so both spellings must survive; pulse texts
    // carry one to three sequences of four numbers, and the SMS messages hold accented letters to
    // take multi-byte UTF-8 through the stored form.
    const TRoundTrip cases[] = {
        { c_EvexRelayControl, "out,REL1,mono, 1500" },
        { c_EvexRelayControl, "out,REL2,mono,1500" },
        { c_EvexRelayControl, "out,REL3,on" },
        { c_EvexRelayControl, "out,REL4,off" },
        { c_EvexRelayControl, "out,REL5,switch" },
        { c_EvexRelayControl, "out,REL6,pulse, 10 100 1 5" },
        { c_EvexRelayControl, "out,REL1,pulse, 200 300 3 1000, 500 500 2 2000" },
        { c_EvexRelayControl, "out,REL1,pulse, 200 300 3 1000, 500 500 2 2000, 5 5 10 3600000" },
        { c_EvexTransmission, "rep,DEFAULT,110" },
        { c_EvexTransmission, "rep,NIGHT SHIFT,351,01,000" },
        { c_EvexSms, "SMS,0,+36301234567,Riasztás a raktárban" },
        { c_EvexSms, "SMS,1,06301234567,Áramszünet: ŐRZÉS ÜZEMBEN" },
    };
    for (const TRoundTrip& entry : cases) {
        const QString display = QString::fromUtf8(entry.Display);
        QString error;
        // An empty base command supplies whatever the text does not carry; the error string
        // receives the reason when parsing fails.
        const std::optional<TEvexCommand> command
            = ParseEvexCommand(entry.Type, display, TEvexCommand(), &error);
        ASSERT_TRUE(command) << entry.Display << ": " << error.toStdString();
        // Rebuilding must match character for character, spacing included, or an unchanged dialog
        // would alter the command.
        EXPECT_EQ(BuildEvexCommand(*command), display) << entry.Display;
        // Stored as the module keeps it and read back.
        EXPECT_EQ(DecodeEvexCommand(EncodeEvexCommand(display)), display) << entry.Display;
    }
}

TEST_F(EvexCommandTest, FieldsOfEachTypeAreTakenApart)
{
    const std::optional<TEvexCommand> relay = ParseEvexCommand(
        c_EvexRelayControl, QStringLiteral("out,REL2,pulse, 200 300 3 1000, 500 500 2 2000"));
    ASSERT_TRUE(relay);
    // REL2 yields relay 2, while Parameters keeps the whole remainder from the mode name on,
    // exactly as written.
    EXPECT_EQ(relay->Relay, 2);
    EXPECT_EQ(relay->Mode, c_RelayModePulse);
    EXPECT_EQ(relay->Parameters, QStringLiteral("pulse, 200 300 3 1000, 500 500 2 2000"));
    const std::vector<TPulseSequence> expected { { 200, 300, 3, 1000 }, { 500, 500, 2, 2000 } };
    EXPECT_EQ(ParsePulseSequences(relay->Parameters), expected);

    // A service event's transmission carries partition and zone.
    const std::optional<TEvexCommand> service
        = ParseEvexCommand(c_EvexTransmission, QStringLiteral("rep,DEFAULT,351,02,007"));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->Schema, QStringLiteral("DEFAULT"));
    EXPECT_EQ(service->Code, QStringLiteral("351"));
    EXPECT_TRUE(service->WithPartitionZone);
    EXPECT_EQ(service->Partition, QStringLiteral("02"));
    EXPECT_EQ(service->Zone, QStringLiteral("007"));
    EXPECT_EQ(EvexCommandShema(c_EvexTransmission, QStringLiteral("rep,DEFAULT,351,02,007")),
        QStringLiteral("DEFAULT"));

    // A transmission without them keeps what the dialog started from.
    TEvexCommand base = DefaultEvexCommand(eekService, c_EvexTransmission);
    // Fields absent from the text come from the base: this transmission has no partition and zone,
    // so it keeps the base's Partition of 01 and reports WithPartitionZone false.
    base.Partition = QStringLiteral("01");
    const std::optional<TEvexCommand> plain
        = ParseEvexCommand(c_EvexTransmission, QStringLiteral("rep,DAY,602"), base);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->WithPartitionZone);
    EXPECT_EQ(plain->Partition, QStringLiteral("01"));

    const std::optional<TEvexCommand> sms
        = ParseEvexCommand(c_EvexSms, QStringLiteral("SMS,1,+3612345,Betörés"));
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->Interface, 1);
    EXPECT_EQ(sms->Phone, QStringLiteral("+3612345"));
    EXPECT_EQ(sms->Message, QStringLiteral("Betörés"));
}

// Re-opening a relay operation and pressing OK unchanged must not touch its command, whatever
// blanks the module's text has after the commas.
TEST_F(EvexCommandTest, UnchangedRelayOperationKeepsItsParameterTextThroughRepeatedEdits)
{
    // The two blanks before 700 and the missing blank between pulse sequences differ from the
    // builder's own spacing, yet three parse-and-build rounds must still end at the original text.
    for (const QString& original :
        { QStringLiteral("out,REL1,mono, 1500"), QStringLiteral("out,REL1,mono,  700"),
            QStringLiteral("out,REL3,pulse,  200 300 3 1000,500 500 2 2000") }) {
        QString display = original;
        for (int edit = 0; edit < 3; ++edit) {
            const std::optional<TEvexCommand> command = ParseEvexCommand(c_EvexRelayControl, display);
            ASSERT_TRUE(command) << original.toStdString();
            display = BuildEvexCommand(*command);
        }
        EXPECT_EQ(display, original);
    }
}

TEST_F(EvexCommandTest, MalformedCommandsAreRefusedWithAReason)
{
    // As the refusals show, relays run REL1 to REL6, on takes no value, mono needs a number up to
    // 3600000, and a pulse sequence needs four numbers with single blanks and a repeat of at most
    // 10, with no fourth sequence. A transmission needs a schema, a three-digit code, and
    // partition and zone only together as two and three digits. An SMS needs interface 0 or 1, a
    // bounded phone of digits with an optional plus, and a message without comma or percent;
    // prefixes are case sensitive.
    const TRoundTrip cases[] = {
        { c_EvexRelayControl, "" },
        { c_EvexRelayControl, "out" },
        { c_EvexRelayControl, "out,REL7,on" },
        { c_EvexRelayControl, "out,REL0,on" },
        { c_EvexRelayControl, "out,RELx,on" },
        { c_EvexRelayControl, "out,OUT1,on" },
        { c_EvexRelayControl, "in,REL1,on" },
        { c_EvexRelayControl, "out,REL1,blink" },
        { c_EvexRelayControl, "out,REL1,on,5" },
        { c_EvexRelayControl, "out,REL1,mono" },
        { c_EvexRelayControl, "out,REL1,mono, abc" },
        { c_EvexRelayControl, "out,REL1,mono, 3600001" },
        { c_EvexRelayControl, "out,REL1,pulse" },
        { c_EvexRelayControl, "out,REL1,pulse, 10 100 1" },
        { c_EvexRelayControl, "out,REL1,pulse, 10  100 1 5" },
        { c_EvexRelayControl, "out,REL1,pulse, 10 100 11 5" },
        { c_EvexRelayControl, "out,REL1,pulse, 1 1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1" },
        { c_EvexTransmission, "rep,DEFAULT" },
        { c_EvexTransmission, "rep,,110" },
        { c_EvexTransmission, "rep,DEFAULT,11" },
        { c_EvexTransmission, "rep,DEFAULT,1a0" },
        { c_EvexTransmission, "rep,DEFAULT,110,1,001" },
        { c_EvexTransmission, "rep,DEFAULT,110,01" },
        { c_EvexTransmission, "out,DEFAULT,110" },
        { c_EvexSms, "SMS,2,+361,hello" },
        { c_EvexSms, "SMS,0,36-1,hello" },
        { c_EvexSms, "SMS,0,,hello" },
        { c_EvexSms, "SMS,0,+361,one, two" },
        { c_EvexSms, "SMS,0,+361,50%" },
        { c_EvexSms, "sms,0,+361,hello" },
        { c_EvexSms, "SMS,0,+3612345678901234567890123456789012,hello" },
    };
    for (const TRoundTrip& entry : cases) {
        QString error;
        EXPECT_FALSE(ParseEvexCommand(entry.Type, QString::fromUtf8(entry.Display), TEvexCommand(), &error))
            << entry.Display;
        EXPECT_FALSE(error.isEmpty()) << entry.Display;
    }
}

// The module stores the command as Base64 in 300 characters: an SMS whose stored form would not fit
// is refused, never cut (a cut Base64 text no longer decodes). Accented letters take two bytes.
TEST_F(EvexCommandTest, SmsThatWouldNotFitTheStoredCommandIsRefused)
{
    TEvexCommand sms = DefaultEvexCommand(eekInput, c_EvexSms);
    sms.Phone = QStringLiteral("+36301234567");
    // The prefix SMS,0,+36301234567, is 19 characters, each one byte in UTF-8.
    const int prefix = int(QStringLiteral("SMS,0,+36301234567,").size());
    // 225 UTF-8 bytes make exactly 300 Base64 characters.
    const int fitting = (225 - prefix) / 2;
    sms.Message = QString(fitting, QChar(u'á'));
    // An odd remainder is topped up with one one-byte letter; with 206 this branch is skipped.
    if ((225 - prefix) % 2)
        sms.Message += u'a';
    // 225 bytes form 75 groups of three, and each group encodes as four Base64 characters: 300.
    EXPECT_EQ(EncodeEvexCommand(BuildEvexCommand(sms)).size(), 300);
    EXPECT_FALSE(ValidateEvexCommand(sms));
    // One more two-byte letter makes 227 bytes, 76 groups and 304 characters, so the command is
    // refused and the reason names the limit.
    sms.Message += u'é';
    const std::optional<QString> refusal = ValidateEvexCommand(sms);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QStringLiteral("300"))) << refusal->toStdString();

    // Plain letters: the clear text's own width (150) is the limit.
    sms.Message = QString(150 - prefix, u'a');
    EXPECT_FALSE(ValidateEvexCommand(sms));
    sms.Message += u'a';
    EXPECT_TRUE(ValidateEvexCommand(sms));
}

TEST_F(EvexCommandTest, OkChecksNameThenOneTransmissionThenFields)
{
    TEvexCommand transmission = DefaultEvexCommand(eekInput, c_EvexTransmission);
    EXPECT_EQ(BuildEvexCommand(transmission), QStringLiteral("rep,DEFAULT,110"));

    // The name is checked first: with an empty name the refusal points at efName although the
    // transmission would also clash.
    std::optional<TEvexRefusal> refusal = ValidateEvexOperation(QString(), transmission, { true, true });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, efName);
    EXPECT_EQ(refusal->Text, Tr(Texts::NameIsRequired));

    // With a name, the refusal lands on efType only when both flags are set, as the two calls
    // below show.
    refusal = ValidateEvexOperation(QStringLiteral("Report"), transmission, { true, true });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, efType);
    EXPECT_EQ(refusal->Text, Tr(Texts::DuplicateWarning));
    EXPECT_TRUE(ShowOneTransmissionWarning(c_EvexTransmission, { true, true }));

    // Modifying the only transmission, or adding one to an event without any, passes.
    EXPECT_FALSE(ValidateEvexOperation(QStringLiteral("Report"), transmission, { false, true }));
    EXPECT_FALSE(ValidateEvexOperation(QStringLiteral("Report"), transmission, { true, false }));

    // Field checks come last: a two-digit code is refused on efCode with the identifier text.
    transmission.Code = QStringLiteral("11");
    refusal = ValidateEvexOperation(QStringLiteral("Report"), transmission, { true, false });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, efCode);
    EXPECT_EQ(refusal->Text, Tr(Texts::InvalidIdentifier));

    TEvexCommand service = DefaultEvexCommand(eekService, c_EvexTransmission);
    // A service transmission carries a zone, and a one-digit zone is refused on efZone.
    service.Zone = QStringLiteral("1");
    refusal = ValidateEvexOperation(QStringLiteral("Report"), service, { true, false });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, efZone);

    TEvexCommand relay = DefaultEvexCommand(eekTamper, c_EvexRelayControl);
    // Relay 7 lies past REL6, so the refusal points at efRelay.
    relay.Relay = 7;
    refusal = ValidateEvexOperation(QStringLiteral("Siren"), relay, { true, false });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, efRelay);
}

TEST_F(EvexCommandTest, ModesAndDefaultsOfTheDialog)
{
    // The default code depends on the event kind: 110 for an input, 370 for a tamper, 000 with
    // partition 00 and zone 001 for a service event.
    EXPECT_EQ(DefaultEvexCommand(eekInput, c_EvexTransmission).Code, QStringLiteral("110"));
    EXPECT_EQ(DefaultEvexCommand(eekTamper, c_EvexTransmission).Code, QStringLiteral("370"));
    const TEvexCommand service = DefaultEvexCommand(eekService, c_EvexTransmission);
    EXPECT_EQ(BuildEvexCommand(service), QStringLiteral("rep,DEFAULT,000,00,001"));
    EXPECT_EQ(BuildEvexCommand(DefaultEvexCommand(eekInput, c_EvexRelayControl)),
        QStringLiteral("out,REL1,mono, 1500"));
    // Every listed mode's default parameters must validate, and only mono and pulse open a
    // parameter editor.
    for (const QString& mode : RelayModes()) {
        TEvexCommand relay = DefaultEvexCommand(eekInput, c_EvexRelayControl);
        relay.Mode = mode;
        relay.Parameters = DefaultRelayParameters(mode);
        EXPECT_FALSE(ValidateEvexCommand(relay)) << mode.toStdString();
        EXPECT_EQ(RelayModeHasEditor(mode), mode == c_RelayModeMono || mode == c_RelayModePulse);
    }
    EXPECT_EQ(EvexFieldGroup(c_EvexSms), efgSms);
    EXPECT_EQ(EvexFieldGroup(0), efgNone);
    // SMS commands are parsed and built but not offered as a type to choose.
    EXPECT_FALSE(EvexOfferedTypes().contains(c_EvexSms));
}

TEST_F(EvexCommandTest, PulseSequenceEditorTexts)
{
    EXPECT_EQ(ParseMonoLength(QStringLiteral("mono, 1500")), 1500);
    EXPECT_EQ(BuildMonoParameters(2500), QStringLiteral("mono, 2500"));
    EXPECT_EQ(BuildPulseParameters({ { 200, 300, 3, 1000 }, { 500, 500, 2, 2000 } }),
        QStringLiteral("pulse, 200 300 3 1000, 500 500 2 2000"));
    // Sequences after the third are ignored; a missing number reads as 0.
    EXPECT_EQ(ParsePulseSequences(QStringLiteral("pulse, 1 2 3 4, 5 6, 7 8 9 10, 11 12 1 13")).size(), 3u);
    EXPECT_EQ(ParsePulseSequences(QStringLiteral("pulse, 5 6")).front(), (TPulseSequence { 5, 6, 0, 0 }));

    // Times are held within 5 to 3600000 and repeat counts within 1 to 10.
    EXPECT_EQ(ClampPulseTime(0), 5);
    EXPECT_EQ(ClampPulseTime(4000000), 3600000);
    EXPECT_EQ(ClampRepeat(0), 1);
    EXPECT_EQ(ClampRepeat(11), 10);

    // One complete sequence is accepted; a zero in a sequence is reported with the text for that
    // sequence, whichever of the three it is.
    EXPECT_FALSE(ValidatePulseSequences({ { 5, 5, 1, 5 } }));
    EXPECT_EQ(ValidatePulseSequences({ { 5, 5, 1, 5 }, { 5, 0, 1, 5 } }), Tr(Texts::SecondSeqRequired));
    EXPECT_EQ(ValidatePulseSequences({ { 5, 5, 1, 5 }, { 5, 5, 1, 5 }, { 5, 5, 1, 0 } }),
        Tr(Texts::ThirdSeqRequired));
    EXPECT_EQ(ValidatePulseSequences({ { 0, 5, 1, 5 } }), Tr(Texts::FirstSeqRequired));
}

} // namespace
