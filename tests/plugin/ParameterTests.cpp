/*
 * Holds the plug-in's parameter list to a hand-written table of ids, names, ranges, defaults and
 * types, then checks skew, choice texts, display, parsing and snapping. The fixture gives each
 * test its own processor, so a value set in one test cannot reach the next. Plain values pass
 * through the normalised 0 to 1 form on their way to a text, and texts come back through the same
 * form before the result is read from the parameter tree. Table rows and parameters are matched by
 * index, so the order of the table matters.
 */
#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
enum class Kind
{
    floating,
    choice,
    boolean
};

// Ranges and defaults are in plain units. For a choice the value is an index into its texts, so
// voiceType with range 0 to 4 and default 2 starts on Tenor. The table fills rows by position, so
// the order of the fields must match the initialisers.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // An interval of 0 means a continuous range without steps, while 1 makes the range snap to
    // whole numbers.
    float start, end, interval, defaultValue;
    const char* label;
    float centre; // value at normalised 0.5 for skewed ranges, or NAN
};

// NaN never compares equal, not even to itself, so a row without a centre has to be recognised
// with std::isnan.
constexpr float none = std::numeric_limits<float>::quiet_NaN();

// A row's position is the index the processor must give that parameter. The list holds 39 rows and
// the loop adds 12 note switches, so noteEn0 lands on index 39. A new parameter needs its row at
// the matching place and a change to the expected counts of 51.
std::vector<ParameterRow> expectedTable()
{
    std::vector<ParameterRow> rows {
        { "key", "Key", Kind::choice, 0, 11, 1, 0, "", none },
        { "scale", "Scale", Kind::choice, 0, 11, 1, 0, "", none },
        { "reference", "Reference", Kind::floating, 415, 466, 1, 440, "Hz", none },
        { "correction", "Correction", Kind::floating, 0, 100, 0, 100, "%", none },
        { "speed", "Speed", Kind::floating, 0, 400, 0, 0, "ms", 60 },
        { "noteTrans", "Note Transition", Kind::floating, 0, 400, 0, 0, "ms", 60 },
        { "flex", "Flex", Kind::floating, 0, 100, 0, 0, "ct", none },
        { "human", "Human", Kind::floating, 0, 100, 0, 0, "%", none },
        { "formant", "Formant", Kind::floating, -12, 12, 0.1f, 0, "st", none },
        { "vibrato", "Vibrato", Kind::floating, -100, 100, 0, 0, "ct", none },
        { "mix", "Mix", Kind::floating, 0, 100, 0, 100, "%", none },
        { "bypass", "Bypass", Kind::boolean, 0, 1, 1, 0, "", none },
        { "cleanOn", "Clean", Kind::boolean, 0, 1, 1, 0, "", none },
        { "cleanup", "Cleanup", Kind::floating, 0, 100, 0, 0, "%", none },
        { "lowCut", "Low Cut", Kind::floating, 20, 400, 0, 20, "Hz", 100 },
        { "hum", "Hum", Kind::choice, 0, 2, 1, 0, "", none },
        { "tighten", "Tighten", Kind::floating, 0, 100, 0, 0, "%", none },
        { "onset", "Onset", Kind::floating, 0, 100, 0, 0, "%", none },
        { "sensitivity", "Sensitivity", Kind::floating, 0, 100, 0, 60, "%", none },
        { "voiceType", "Voice Type", Kind::choice, 0, 4, 1, 2, "", none },
        { "formantPreserve", "Formant Preserve", Kind::boolean, 0, 1, 1, 1, "", none },
        { "vibRate", "Vibrato Rate", Kind::floating, 1, 10, 0.1f, 5.5f, "Hz", none },
        { "vibDelay", "Vibrato Delay", Kind::floating, 0, 1000, 0, 200, "ms", none },
        { "vibShape", "Vibrato Shape", Kind::choice, 0, 2, 1, 0, "", none },
        { "harm1Interval", "Harmony 1 Interval", Kind::choice, 0, 14, 1, 7, "", none },
        { "harm1Level", "Harmony 1 Level", Kind::floating, 0, 100, 0, 70, "%", none },
        { "harm1Pan", "Harmony 1 Pan", Kind::floating, -100, 100, 0, -50, "", none },
        { "harm2Interval", "Harmony 2 Interval", Kind::choice, 0, 14, 1, 7, "", none },
        { "harm2Level", "Harmony 2 Level", Kind::floating, 0, 100, 0, 70, "%", none },
        { "harm2Pan", "Harmony 2 Pan", Kind::floating, -100, 100, 0, 50, "", none },
        { "harm3Interval", "Harmony 3 Interval", Kind::choice, 0, 14, 1, 7, "", none },
        { "harm3Level", "Harmony 3 Level", Kind::floating, 0, 100, 0, 70, "%", none },
        { "harm3Pan", "Harmony 3 Pan", Kind::floating, -100, 100, 0, 0, "", none },
        { "mechMode", "Mech Mode", Kind::choice, 0, 3, 1, 0, "", none },
        { "mechFreq", "Mech Freq", Kind::floating, 20, 2000, 0, 110, "Hz", 200 },
        { "mechMix", "Mech Mix", Kind::floating, 0, 100, 0, 100, "%", none },
        { "drive", "Drive", Kind::floating, 0, 100, 0, 0, "%", none },
        { "width", "Width", Kind::floating, 0, 200, 0, 100, "%", none },
        { "midiFollow", "MIDI Follow", Kind::boolean, 0, 1, 1, 0, "", none },
    };

    // The rows copy these pointers. They point at string literals, which live as long as the
    // program, so the returned table stays valid.
    static const char* noteIds[] = { "noteEn0", "noteEn1", "noteEn2", "noteEn3", "noteEn4", "noteEn5",
                                     "noteEn6", "noteEn7", "noteEn8", "noteEn9", "noteEn10", "noteEn11" };
    static const char* noteLabels[] = { "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F",
                                        "Note F#", "Note G", "Note G#", "Note A", "Note A#", "Note B" };
    for (int i = 0; i < 12; ++i)
        rows.push_back ({ noteIds[i], noteLabels[i], Kind::boolean, 0, 1, 1, 1, "", none });

    return rows;
}

// getParameters() hands out base-class pointers, and the cast gives access to the id and range.
// The index must lie within the list, which is why the table test asserts both sizes first.
const juce::RangedAudioParameter& parameterAt (VocalynxProcessor& processor, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

class ParameterSet : public ::testing::Test
{
protected:
    // The id must name an existing parameter, because the tree returns a null pointer for an
    // unknown one.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }

    juce::String textFor (const juce::String& id, float plainValue)
    {
        // getText expects a normalised value, so the plain value is converted first, which also
        // snaps it to the range.
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 0);
    }

    float plainFromText (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        // The parameter turns the text into a normalised value. The setter must be the notifying
        // one: without the notification the tree's copy would keep its old value and the read
        // below would miss the change.
        p.setValueNotifyingHost (p.getValueForText (text));
        return processor.apvts.getRawParameterValue (id)->load();
    }

    VocalynxProcessor processor;
};
} // namespace

TEST_F (ParameterSet, HasAllParametersInTableOrderWithTheirAttributes)
{
    const auto table = expectedTable();
    // These are assertions that end the test, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ ((int) table.size(), 51);
    ASSERT_EQ (processor.getParameters().size(), 51);

    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& row = table[(size_t) i];
        const auto& p = parameterAt (processor, i);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p.paramID, juce::String (row.id));
        EXPECT_EQ (p.getName (100), juce::String (row.name));
        EXPECT_EQ (p.getLabel(), juce::String (row.label));
        EXPECT_EQ (p.getVersionHint(), 1);

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The default is stored normalised, so it is converted before the comparison: 440 Hz on
        // 415 to 466 is held as 25/51, about 0.49.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);

        // A row without a centre must be linear, which is a skew of 1. For the others the middle
        // of the control must land on the given value, such as 60 ms for speed instead of the
        // linear 200 ms.
        if (std::isnan (row.centre))
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        else
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.centre, 1e-3f);

        // A pointer cast yields null on a mismatch, so a wrong parameter type shows up as a failed
        // expectation and not as an exception.
        switch (row.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<const juce::AudioParameterFloat*> (&p), nullptr); break;
            case Kind::choice: EXPECT_NE (dynamic_cast<const juce::AudioParameterChoice*> (&p), nullptr); break;
            case Kind::boolean: EXPECT_NE (dynamic_cast<const juce::AudioParameterBool*> (&p), nullptr); break;
        }
    }
}

TEST_F (ParameterSet, SkewFactorsFollowFromTheirCentres)
{
    // The skew is log(0.5) / log((centre - start) / (end - start)). For speed that is log(0.5) /
    // log(60/400) = 0.365368, and for lowCut log(0.5) / log(80/380) = 0.444854.
    EXPECT_NEAR (parameter ("speed").getNormalisableRange().skew, 0.365368f, 1e-6f);
    EXPECT_NEAR (parameter ("noteTrans").getNormalisableRange().skew, 0.365368f, 1e-6f);
    EXPECT_NEAR (parameter ("lowCut").getNormalisableRange().skew, 0.444854f, 1e-6f);
    EXPECT_NEAR (parameter ("mechFreq").getNormalisableRange().skew, 0.289065f, 1e-6f);
}

// A choice parameter's value is an index, so reordering a list would change what a stored number
// means. That is why the full lists are compared in order.
TEST_F (ParameterSet, ChoiceListsHoldTheirTexts)
{
    // The reference cast throws std::bad_cast if the id does not belong to a choice parameter.
    auto choices = [this] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (parameter (id)).choices; };

    EXPECT_EQ (choices ("key").joinIntoString (","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ (choices ("scale").joinIntoString (","),
               "Chromatic,Major,Minor,Dorian,Phrygian,Lydian,Mixolydian,Pentatonic Major,Pentatonic Minor,Blues,Harmonic Minor,Custom");
    EXPECT_EQ (choices ("voiceType").joinIntoString (","), "Soprano,Alto,Tenor,Bass,Instrument");
    // Off sits at index 7, so the index less 7 is the number of steps: 0 gives -7 steps, 6 gives
    // -1 step and 14 gives +7 steps.
    EXPECT_EQ (choices ("harm2Interval").joinIntoString (","),
               "-7 steps,-6 steps,-5 steps,-4 steps,-3 steps,-2 steps,-1 step,Off,+1 step,+2 steps,+3 steps,+4 steps,+5 steps,+6 steps,+7 steps");
    EXPECT_EQ (choices ("hum").joinIntoString (","), "Off,50 Hz,60 Hz");
    EXPECT_EQ (choices ("vibShape").joinIntoString (","), "Sine,Triangle,Square");
    EXPECT_EQ (choices ("mechMode").joinIntoString (","), "Off,Robot,Ring,Comb");
}

TEST_F (ParameterSet, ValuesDisplayAsTheirTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // The formant rows pin the rounding: halves go away from zero in both directions, and a value
    // that rounds to zero shows no sign, so -0.4 must not read as "-0 st".
    const Case cases[] = {
        { "formant", 2.5f, "+3 st" },
        { "formant", -2.5f, "-3 st" },
        { "formant", 0.4f, "0 st" },
        { "formant", -0.4f, "0 st" },
        { "harm1Pan", -50, "-50" },
        { "harm2Pan", 50, "+50" },
        { "harm3Pan", 0, "0" },
        { "vibRate", 5.5f, "5.5 Hz" },
        { "vibRate", 10, "10.0 Hz" },
        { "reference", 440, "440 Hz" },
        { "mix", 100, "100%" },
        { "speed", 120, "120 ms" },
        { "vibrato", 12, "+12 ct" },
        { "vibrato", -12, "-12 ct" },
        { "flex", 15, "15 ct" },
        { "mechFreq", 110, "110 Hz" },
        { "key", 2, "D" },
        { "scale", 11, "Custom" },
        { "harm1Interval", 6, "-1 step" },
        { "bypass", 1, "On" },
        { "cleanOn", 0, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), juce::String (juce::CharPointer_UTF8 (c.text))) << c.id << " at " << c.value;
}

TEST_F (ParameterSet, TextsParseToSnappedValues)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };

    // Parsed values are snapped and held to the range: 441.6 becomes 442, 9999 stops at 466, and a
    // text without a number ends at the lower limit, 415. With a step of 0.1, 7.25 goes up to 7.3.
    const Case cases[] = {
        { "reference", "441.6", 442 },
        { "reference", "no digits", 415 },
        { "reference", "450 Hz", 450 },
        { "reference", "9999", 466 },
        { "formant", "+3 st", 3 },
        { "speed", "120 ms", 120 },
        { "vibRate", "7.25 Hz", 7.3f },
        { "mix", "50%", 50 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (plainFromText (c.id, c.text), c.value, 1e-4f) << c.id << " from " << c.text;
}

TEST_F (ParameterSet, ReferenceHasFiftyTwoWholeHertzSteps)
{
    auto& reference = parameter ("reference");
    std::set<float> reached;

    // Neighbouring points are 51 * 0.001 = 0.051 Hz apart, so the sweep cannot jump over a whole
    // hertz. The range 415 to 466 includes both ends, which makes 466 - 415 + 1 = 52 values.
    for (int i = 0; i <= 1000; ++i)
    {
        reference.setValueNotifyingHost ((float) i / 1000.0f);
        const float hz = processor.apvts.getRawParameterValue ("reference")->load();
        EXPECT_EQ (hz, std::round (hz)) << "normalised " << (float) i / 1000.0f;
        reached.insert (hz);
    }

    EXPECT_EQ (reached.size(), 52u);
    // The set is sorted, so its first and last elements are the lowest and highest values reached.
    EXPECT_EQ (*reached.begin(), 415.0f);
    EXPECT_EQ (*reached.rbegin(), 466.0f);
}

TEST (HarmonyIds, AreFormedFromTheVoiceNumber)
{
    // The argument counts from zero while the ids count from one.
    EXPECT_EQ (harmIntervalId (0), "harm1Interval");
    EXPECT_EQ (harmLevelId (1), "harm2Level");
    EXPECT_EQ (harmPanId (2), "harm3Pan");
}
