/*
 * Loads an LV2 plug-in bundle through a small test host and checks what a real host would see: its
 * metadata, parameters, presets, saved state, latency and sound. The fixture opens the bundle,
 * looks the plug-in up by URI and lists its presets anew for every test, so tests share no plug-in
 * state. Within a test, control changes go in first, then a block is processed, and only then are
 * the told values read. The sound tests render a synthetic voice, run it through an instance and
 * measure pitch, level or exact samples, allowing for the plug-in's delay where it matters.
 */
#include "Lv2Host.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace
{
// Instances run at this one rate, and the latency and window sizes below are sample counts that
// hold for it alone.
constexpr double rate = 48000.0;
// 1204 samples are about 25.1 ms at 48 kHz. The bypass test and the pitch windows both line output
// up with input by this number, so a changed delay in the plug-in has to be followed here.
constexpr int latencyAt48k = 1204;
constexpr int blockSize = 512;

// A musician hears pitch in short stretches: 1024 samples (21 ms), every 96
// samples (2 ms).
constexpr size_t pitchWindow = 1024;
// Neighbouring windows overlap by 928 samples, so even a short slip in pitch shows up in several
// of them.
constexpr size_t pitchHop = 96;
// Bound on the median error, in cents; a semitone is 100 cents.
constexpr double inTuneCents = 5.0;
// Half the 50 cents of a quarter tone: a window further off than this is closer to the
// neighbouring quarter tone than to the wanted note.
constexpr double quarterToneCents = 25.0;

// The macro comes from the build, as does the bundle's path, so neither is spelled out in the
// tests.
const std::string pluginUri = VOCALYNX_LV2_URI;

// Parameters are addressed by full URI, the plug-in's own followed by a colon and the short id.
// The short ids in the tables and tests have to pass through here before they reach the host.
std::string parameterUri (const std::string& id)
{
    return pluginUri + ":" + id;
}

// The position in each of these lists is the parameter's value, so their order matters as much as
// their text: a key of 2 is D, and a scale of 1 is Major.
const std::vector<std::string> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const std::vector<std::string> scaleNames { "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Lydian",
                                            "Mixolydian", "Pentatonic Major", "Pentatonic Minor", "Blues",
                                            "Harmonic Minor", "Custom" };
// The expected default of 2 selects Tenor here.
const std::vector<std::string> voiceTypeNames { "Soprano", "Alto", "Tenor", "Bass", "Instrument" };
// Steps are the index minus 7: index 7, the default, is Off, and the 9 expected from the Choir
// Stack preset is +2 steps. An entry added in front would shift each of these meanings.
const std::vector<std::string> intervalNames { "-7 steps", "-6 steps", "-5 steps", "-4 steps", "-3 steps", "-2 steps", "-1 step", "Off",
                                               "+1 step", "+2 steps", "+3 steps", "+4 steps", "+5 steps", "+6 steps", "+7 steps" };
const std::vector<std::string> humNames { "Off", "50 Hz", "60 Hz" };
const std::vector<std::string> shapeNames { "Sine", "Triangle", "Square" };
const std::vector<std::string> mechModeNames { "Off", "Robot", "Ring", "Comb" };

// One line of the published contract, checked against what the bundle declares. It holds bare
// pointers, so the strings and lists it refers to must outlive it; literals and the constant lists
// above do.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const std::vector<std::string>* choices; // the value list a host offers, if any
};

// Builds the full expected table, 39 rows written out and 12 added by the loop. Its size is
// compared too, so a parameter added to the plug-in needs a row here before the test passes.
std::vector<ParameterRow> expectedParameters()
{
    std::vector<ParameterRow> rows {
        { "key", "Key", 0, 11, 0, &noteNames },
        { "scale", "Scale", 0, 11, 0, &scaleNames },
        { "reference", "Reference", 415, 466, 440, nullptr },
        { "correction", "Correction", 0, 100, 100, nullptr },
        { "speed", "Speed", 0, 400, 0, nullptr },
        { "noteTrans", "Note Transition", 0, 400, 0, nullptr },
        { "flex", "Flex", 0, 100, 0, nullptr },
        { "human", "Human", 0, 100, 0, nullptr },
        { "formant", "Formant", -12, 12, 0, nullptr },
        { "vibrato", "Vibrato", -100, 100, 0, nullptr },
        { "mix", "Mix", 0, 100, 100, nullptr },
        { "bypass", "Bypass", 0, 1, 0, nullptr },
        { "cleanOn", "Clean", 0, 1, 0, nullptr },
        { "cleanup", "Cleanup", 0, 100, 0, nullptr },
        { "lowCut", "Low Cut", 20, 400, 20, nullptr },
        { "hum", "Hum", 0, 2, 0, &humNames },
        { "tighten", "Tighten", 0, 100, 0, nullptr },
        { "onset", "Onset", 0, 100, 0, nullptr },
        { "sensitivity", "Sensitivity", 0, 100, 60, nullptr },
        { "voiceType", "Voice Type", 0, 4, 2, &voiceTypeNames },
        { "formantPreserve", "Formant Preserve", 0, 1, 1, nullptr },
        { "vibRate", "Vibrato Rate", 1, 10, 5.5f, nullptr },
        { "vibDelay", "Vibrato Delay", 0, 1000, 200, nullptr },
        { "vibShape", "Vibrato Shape", 0, 2, 0, &shapeNames },
        { "harm1Interval", "Harmony 1 Interval", 0, 14, 7, &intervalNames },
        { "harm1Level", "Harmony 1 Level", 0, 100, 70, nullptr },
        { "harm1Pan", "Harmony 1 Pan", -100, 100, -50, nullptr },
        { "harm2Interval", "Harmony 2 Interval", 0, 14, 7, &intervalNames },
        { "harm2Level", "Harmony 2 Level", 0, 100, 70, nullptr },
        { "harm2Pan", "Harmony 2 Pan", -100, 100, 50, nullptr },
        { "harm3Interval", "Harmony 3 Interval", 0, 14, 7, &intervalNames },
        { "harm3Level", "Harmony 3 Level", 0, 100, 70, nullptr },
        { "harm3Pan", "Harmony 3 Pan", -100, 100, 0, nullptr },
        { "mechMode", "Mech Mode", 0, 3, 0, &mechModeNames },
        { "mechFreq", "Mech Freq", 20, 2000, 110, nullptr },
        { "mechMix", "Mech Mix", 0, 100, 100, nullptr },
        { "drive", "Drive", 0, 100, 0, nullptr },
        { "width", "Width", 0, 200, 100, nullptr },
        { "midiFollow", "MIDI Follow", 0, 1, 0, nullptr },
    };

    // The ids and labels are written out instead of being put together in the loop because a row
    // keeps only the pointer: text from a temporary string would be gone by the time the row is
    // read.
    static const char* noteIds[] = { "noteEn0", "noteEn1", "noteEn2", "noteEn3", "noteEn4", "noteEn5",
                                     "noteEn6", "noteEn7", "noteEn8", "noteEn9", "noteEn10", "noteEn11" };
    static const char* noteLabels[] = { "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F",
                                        "Note F#", "Note G", "Note G#", "Note A", "Note A#", "Note B" };
    // Both arrays run from C to B, so one index serves both: i = 4 gives noteEn4, labelled Note E.
    // These are switches from 0 to 1, on by default.
    for (int i = 0; i < 12; ++i)
        rows.push_back ({ noteIds[i], noteLabels[i], 0, 1, 1, nullptr });

    return rows;
}

// Every published parameter has been told to the host, at the value given
// for it in held, and at its default otherwise.
void expectEveryValueTold (const lv2host::Instance& instance, const std::vector<lv2host::Parameter>& published,
                           const std::map<std::string, float>& held, const char* when)
{
    // Iterates over what the plug-in published, so a new parameter is covered without a change
    // here.
    for (const auto& parameter : published)
    {
        // The check for a value has to come before it is dereferenced. A fatal failure leaves only
        // this helper, at the first parameter not told; the calling test carries on.
        const auto told = instance.reportedValue (parameter.uri);
        ASSERT_TRUE (told.has_value()) << parameter.uri << " was not told " << when;
        const auto found = held.find (parameter.uri);
        EXPECT_NEAR (*told, found != held.end() ? found->second : parameter.defaultValue, 1e-3f) << parameter.uri << " " << when;
    }
}

// The members depend on one another in the order they are declared: the plug-in is looked up in
// the bundle, and the presets need both. Moving a declaration would use a member before it is
// built.
class Lv2Plugin : public ::testing::Test
{
protected:
    Lv2Plugin()
        : bundle (VOCALYNX_LV2_BUNDLE),
          plugin (bundle.plugin (pluginUri))
    {
    }

    // Gives null both when the plug-in was not found and when the host could not make a valid
    // instance, so callers assert on the result before using it.
    std::unique_ptr<lv2host::Instance> instantiate()
    {
        if (plugin == nullptr)
            return nullptr;
        auto instance = std::make_unique<lv2host::Instance> (bundle, *plugin, rate);
        // The move is needed: as a named operand of the conditional the pointer would otherwise be
        // copied, which a unique_ptr does not allow.
        return instance->isValid() ? std::move (instance) : nullptr;
    }

    // The result points into the fixture's own list, so it stays usable for the whole test but
    // must not be kept beyond it. An unknown label gives null.
    const lv2host::Preset* presetNamed (const std::string& label) const
    {
        for (const auto& preset : presets)
            if (preset.label == label)
                return &preset;
        return nullptr;
    }

    lv2host::Bundle bundle;
    const LilvPlugin* plugin;
    // The guard lets the fixture be built even without the plug-in, so that a missing bundle shows
    // as a failed assertion in the test.
    std::vector<lv2host::Preset> presets = plugin != nullptr ? bundle.presets (*plugin) : std::vector<lv2host::Preset> {};
};

// A steady voice with a little breath noise.
voice::Style sungStyle()
{
    voice::Style style;
    style.breathLevel = 0.02f;
    return style;
}

// Every note of C major, each missed by 15 to 40 cents. The fundamentals'
// periods are not whole numbers of samples.
const std::vector<voice::Note>& detunedMelody()
{
    // Each entry is a MIDI note, its offset in cents and its length in seconds. The offsets stay
    // small enough for the intended note to remain the nearest in the scale: E sung 40 cents sharp
    // is still 60 cents below F.
    static const std::vector<voice::Note> notes {
        { 60, 25, 0.6 },
        { 62, -30, 0.5 },
        { 64, 40, 0.6 },
        { 65, -15, 0.5 },
        { 67, 35, 0.6 },
        { 69, -35, 0.5 },
        { 72, -40, 0.6 },
    };
    return notes;
}

// The error, in cents from the wanted note, of the output's pitch in every
// short window whose input lies wholly inside a note after its first 50 ms.
std::vector<double> centsOffInWindows (const std::vector<float>& output, const std::vector<voice::Note>& notes,
                                       const std::vector<float>& wantedNotes)
{
    // Leaves out the start of each note, where the pitch is still moving over from the note
    // before.
    constexpr double settleSeconds = 0.05;
    std::vector<double> cents;
    double noteStart = 0.0;

    // The wanted notes are read by the same index without a check, so there must be at least as
    // many of them as notes.
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const double noteEnd = noteStart + notes[i].seconds;
        const double wantedHz = voice::midiToHz (wantedNotes[i]);
        // The output lags the input, so both ends move by the latency. For a first note of 0.6 s
        // the range is 2400 + 1204 = 3604 to 28800 + 1204 = 30004.
        const auto first = (size_t) ((noteStart + settleSeconds) * rate) + latencyAt48k;
        const auto last = (size_t) (noteEnd * rate) + latencyAt48k;

        // A window must end within the note as well as within the output; a short output therefore
        // yields fewer windows and no read past its end.
        for (size_t start = first; start + pitchWindow <= last && start + pitchWindow <= output.size(); start += pitchHop)
        {
            // The search reaches about 386 cents to either side of the wanted pitch, as 0.8 is the
            // inverse of 1.25. That leaves room for a wrong neighbouring note but keeps octaves
            // out.
            const auto estimate = analysis::fundamental ({ output, start, pitchWindow }, rate, wantedHz * 0.8, wantedHz * 1.25);
            // A window in which no pitch is found counts as a full octave off. Dropping it instead
            // would let silence or noise improve the result.
            cents.push_back (estimate.hz > 0.0 ? std::abs (analysis::centsBetween (estimate.hz, wantedHz)) : 1200.0);
        }
        noteStart = noteEnd;
    }
    return cents;
}

// Takes the notes without their cents, which is the pitch a perfect correction would reach.
std::vector<float> intendedNotes (const std::vector<voice::Note>& notes)
{
    std::vector<float> wanted;
    wanted.reserve (notes.size());
    for (const auto& note : notes)
        wanted.push_back (note.midiNote);
    return wanted;
}

// Prints the figures whether or not the test passes, so a slow decline within the bounds can be
// seen in the log.
void reportCents (const char* what, const std::vector<double>& cents)
{
    std::printf ("%s: %zu windows, median %.2f cents, %.1f %% within 5, %.1f %% within 10, %.1f %% within 25 cents\n", what,
                 cents.size(), analysis::median (cents), 100.0 * analysis::shareAtMost (cents, 5.0),
                 100.0 * analysis::shareAtMost (cents, 10.0), 100.0 * analysis::shareAtMost (cents, quarterToneCents));
}

// In tune: the median window within the bound of the VST3 end-to-end check,
// and hardly a window nearer a neighbouring quarter tone than the note.
void expectInTune (const std::vector<double>& cents)
{
    // Without enough windows the two figures below would mean little. The melody gives about 1700
    // and the MIDI test about 730, so fewer than 300 points to output that was cut short.
    ASSERT_GT (cents.size(), 300u);
    EXPECT_LT (analysis::median (cents), inTuneCents);
    EXPECT_GE (analysis::shareAtMost (cents, quarterToneCents), 0.97);
}
} // namespace

TEST_F (Lv2Plugin, IsFoundByItsUriWithItsNameAndVendor)
{
    ASSERT_NE (plugin, nullptr) << pluginUri << " not found in " << VOCALYNX_LV2_BUNDLE;

    // Lilv hands over ownership of the name and author nodes, hence the two frees below. The
    // author may be null when the bundle names none, so it is checked before it is read.
    LilvNode* name = lilv_plugin_get_name (plugin);
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Vocalynx");
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "Ordwyn Sonics");
    lilv_node_free (name);
    lilv_node_free (author);

    // This asks the bundle's data for a latency port, without running the plug-in.
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));
    EXPECT_NE (instantiate(), nullptr);
}

TEST_F (Lv2Plugin, PublishesEveryParameterWithItsNameRangeDefaultAndValueList)
{
    ASSERT_NE (plugin, nullptr);
    const auto published = bundle.parameters (*plugin);

    // Looking up by URI makes the order of publication irrelevant. A URI published twice would
    // collapse into one entry here, but it would still upset the count compared below.
    std::map<std::string, lv2host::Parameter> byUri;
    for (const auto& parameter : published)
        byUri[parameter.uri] = parameter;

    const auto expected = expectedParameters();
    EXPECT_EQ (published.size(), expected.size());

    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.id);
        const auto found = byUri.find (parameterUri (row.id));
        ASSERT_NE (found, byUri.end());
        const auto& parameter = found->second;

        EXPECT_EQ (parameter.label, row.name);
        EXPECT_FLOAT_EQ (parameter.minimum, row.minimum);
        EXPECT_FLOAT_EQ (parameter.maximum, row.maximum);
        EXPECT_NEAR (parameter.defaultValue, row.defaultValue, 1e-4f);

        // Rows without a list make no demand on scale points, even if the plug-in should publish
        // some.
        if (row.choices == nullptr)
            continue;

        // A host's drop-down shows these labels and sends the value beside
        // the chosen one: the plain choice index.
        ASSERT_EQ (parameter.scalePoints.size(), row.choices->size());
        // Labels and values are compared position by position, so the right entries in another
        // order fail as well.
        for (size_t i = 0; i < row.choices->size(); ++i)
        {
            EXPECT_EQ (parameter.scalePoints[i].label, (*row.choices)[i]);
            EXPECT_NEAR (parameter.scalePoints[i].value, (float) i, 1e-4f) << parameter.scalePoints[i].label;
        }
    }
}

TEST_F (Lv2Plugin, ListsAndAppliesTheFactoryPresets)
{
    ASSERT_NE (plugin, nullptr);

    // A set, because the order in which the presets are found does not matter.
    std::set<std::string> labels;
    for (const auto& preset : presets)
        labels.insert (preset.label);
    EXPECT_EQ (labels, (std::set<std::string> { "Natural", "Hard Tune", "Robot Voice", "Soft Pop", "Choir Stack" }));

    struct Expectation
    {
        const char* preset;
        std::vector<std::pair<const char*, float>> values;
    };

    // Lists only telling values of each preset, not its whole content. Numbers for choice
    // parameters are indices: a mechMode of 1 is Robot.
    const Expectation table[] = {
        { "Natural", { { "correction", 75 }, { "speed", 60 }, { "noteTrans", 80 }, { "human", 40 }, { "flex", 15 } } },
        { "Hard Tune", { { "correction", 100 }, { "speed", 0 }, { "noteTrans", 0 }, { "tighten", 80 } } },
        { "Robot Voice", { { "mechMode", 1 }, { "mechMix", 100 }, { "drive", 15 }, { "correction", 100 } } },
        { "Soft Pop", { { "correction", 85 }, { "speed", 25 }, { "vibrato", 12 }, { "mechMode", 0 } } },
        { "Choir Stack", { { "harm1Interval", 9 }, { "harm2Pan", 60 }, { "harm3Level", 40 }, { "width", 140 } } },
    };

    // One instance takes all the presets in turn, so each has to undo the one before: Soft Pop
    // must bring mechMode back to 0 after Robot Voice set it to 1.
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    // D, because the default key is C: a preset that reset the key would otherwise go unnoticed.
    instance->setParameter (parameterUri ("key"), 2);
    instance->processSilence (blockSize, blockSize);

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.preset);
        const auto* preset = presetNamed (row.preset);
        ASSERT_NE (preset, nullptr);
        ASSERT_TRUE (instance->applyPreset (*preset));
        instance->processSilence (blockSize, blockSize);

        for (const auto& [id, value] : row.values)
        {
            const auto reported = instance->reportedValue (parameterUri (id));
            ASSERT_TRUE (reported.has_value()) << id;
            EXPECT_NEAR (*reported, value, 1e-3f) << id;
        }
        // The plug-in reports every value after a preset; the key the host
        // set stays.
        const auto key = instance->reportedValue (parameterUri ("key"));
        ASSERT_TRUE (key.has_value());
        EXPECT_EQ (*key, 2.0f) << "a preset keeps the key";
    }
}

TEST_F (Lv2Plugin, ReportsItsLatencyOnTheLatencyPort)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    // The latency port is an output that the plug-in writes while it runs, so a block has to pass
    // before it is read.
    instance->processSilence (blockSize, blockSize);
    EXPECT_EQ (instance->latency(), (float) latencyAt48k);
}

TEST_F (Lv2Plugin, HostBypassPassesTheInputDelayedByTheLatency)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    // Set before the first block, so the whole take runs through the bypassed path.
    instance->setEnabled (false);

    // This pitch lies 37 cents above A, so any correction still at work would alter the samples.
    const auto input = voice::steadyVoice (voice::midiToHz (57.37f), 1.0, sungStyle());
    const auto output = instance->process (input, blockSize);
    const int latency = (int) instance->latency();
    ASSERT_EQ (latency, latencyAt48k);

    // Starts at twice the latency, 2408 samples in, which passes over the beginning and keeps the
    // index into the input from going below zero.
    const auto settled = 2 * (size_t) latency;
    for (size_t n = settled; n < input.size(); ++n)
    {
        // Exact equality, since a bypass may delay the signal but not recompute it. The fatal form
        // stops at the first difference instead of reporting thousands.
        ASSERT_EQ (output[0][n], input[n - (size_t) latency]) << n;
        ASSERT_EQ (output[1][n], input[n - (size_t) latency]) << n;
    }
    EXPECT_GT (analysis::rms ({ output[0], settled, input.size() - settled }), 0.5 * sungStyle().rms) << "the voice came through";
}

TEST_F (Lv2Plugin, HardTuneLandsADetunedVoiceOnTheNotesOfTheKey)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto* hardTune = presetNamed ("Hard Tune");
    ASSERT_NE (hardTune, nullptr);
    ASSERT_TRUE (instance->applyPreset (*hardTune));
    // Key and scale follow the preset so that nothing in it can override them.
    instance->setParameter (parameterUri ("key"), 0);   // C
    instance->setParameter (parameterUri ("scale"), 1); // Major

    const auto& melody = detunedMelody();
    auto take = voice::render (voice::melodyTrack (melody, rate), sungStyle());
    // Silence as long as the latency pushes the end of the last note out of the plug-in; without
    // it that note's final 25 ms would be missing from the output.
    take.resize (take.size() + latencyAt48k);
    const auto output = instance->process (take, blockSize);

    const auto cents = centsOffInWindows (output[0], melody, intendedNotes (melody));
    reportCents ("LV2 hard tune", cents);
    expectInTune (cents);

    // The take itself is not delayed, yet it is measured with the same shifted windows, so the
    // last few of each note reach into the next one. They are too few to move the median, which
    // should lie near 35 cents.
    const auto uncorrected = centsOffInWindows (take, melody, intendedNotes (melody));
    EXPECT_GT (analysis::median (uncorrected), 15.0) << "the take really was out of tune";
}

TEST_F (Lv2Plugin, MidiFollowTakesTheTargetFromTheHeldNote)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto* hardTune = presetNamed ("Hard Tune");
    ASSERT_NE (hardTune, nullptr);
    ASSERT_TRUE (instance->applyPreset (*hardTune));
    instance->setParameter (parameterUri ("midiFollow"), 1);

    // One steady D, 30 cents sharp; the held E and then the held G set the
    // notes it is pulled to, and the nearest of each lies above it.
    const std::vector<voice::Note> sung { { 62, 30, 0.8 }, { 62, 30, 0.8 } };
    // What the output is measured against: the held notes, not the sung D.
    const std::vector<float> held { 64, 67 };
    auto take = voice::render (voice::melodyTrack (sung, rate), sungStyle());
    take.resize (take.size() + latencyAt48k);

    // 0.8 s is 38400 samples, exactly 75 blocks of 512, so the change of held note falls on the
    // very sample where the second sung note starts. Other lengths would round down to an earlier
    // block.
    const auto secondNoteBlock = (size_t) (sung[0].seconds * rate) / blockSize;
    std::vector<float> output;
    // The take goes in block by block so that MIDI can be sent between calls; the instance carries
    // its state from one chunk to the next.
    for (size_t block = 0; block * blockSize < take.size(); ++block)
    {
        if (block == 0)
            instance->sendMidi ({ 0x90, 64, 100 });
        if (block == secondNoteBlock)
        {
            // E is released before G is pressed, so at no time are two notes held. The G arrives
            // on the second MIDI channel (0x91) while the E used the first, so the test also
            // covers following across channels.
            instance->sendMidi ({ 0x80, 64, 0 });
            instance->sendMidi ({ 0x91, 67, 90 });
        }

        const auto start = block * blockSize;
        // The end is capped at the take's length, as the last chunk may be shorter than a block.
        const std::vector<float> chunk (take.begin() + (long) start, take.begin() + (long) std::min (take.size(), start + blockSize));
        const auto rendered = instance->process (chunk, blockSize);
        output.insert (output.end(), rendered[0].begin(), rendered[0].end());
    }

    const auto cents = centsOffInWindows (output, sung, held);
    reportCents ("LV2 MIDI follow", cents);
    expectInTune (cents);
}

TEST_F (Lv2Plugin, StateSavedByTheHostRestoresIntoANewInstance)
{
    auto first = instantiate();
    auto second = instantiate();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Each value differs from the parameter's default, so a restore that did nothing could not
    // pass.
    const std::pair<const char*, float> changes[] = {
        { "mix", 37 },
        { "key", 6 },
        { "scale", 2 },
        { "speed", 80 },
        { "noteEn4", 0 },
        { "harm2Pan", -20 },
        { "mechMode", 3 },
    };
    for (const auto& [id, value] : changes)
        first->setParameter (parameterUri (id), value);
    first->processSilence (blockSize, blockSize);

    const auto saved = first->saveState();
    ASSERT_FALSE (saved.empty());
    ASSERT_TRUE (second->restoreState (saved));
    // Besides letting the restored values take effect, this puts both instances at the same point:
    // each has now run one silent block, which the sample-for-sample comparison below relies on.
    second->processSilence (blockSize, blockSize);

    for (const auto& [id, value] : changes)
    {
        const auto restored = second->reportedValue (parameterUri (id));
        ASSERT_TRUE (restored.has_value()) << id;
        EXPECT_NEAR (*restored, value, 1e-3f) << id;
    }

    // Both now sound the same.
    const auto take = voice::steadyVoice (voice::midiToHz (57.37f), 0.5, sungStyle());
    const auto fromFirst = first->process (take, blockSize);
    const auto fromSecond = second->process (take, blockSize);
    EXPECT_EQ (fromFirst[0], fromSecond[0]);
    EXPECT_EQ (fromFirst[1], fromSecond[1]);
}

// Hosts sort plug-ins by the classes the bundle's data gives them.
TEST_F (Lv2Plugin, IsClassedAsAPitchPlugin)
{
    ASSERT_NE (plugin, nullptr);
    auto* world = bundle.world();
    auto* type = lilv_new_uri (world, LILV_NS_RDF "type");
    auto* pitchPlugin = lilv_new_uri (world, LILV_NS_LV2 "PitchPlugin");
    auto* plainPlugin = lilv_new_uri (world, LILV_NS_LV2 "Plugin");

    // Asks whether the loaded data holds this exact statement. The plug-in's URI node is borrowed
    // from Lilv and must not be freed, unlike the three nodes made above.
    EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), type, pitchPlugin));
    EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), type, plainPlugin));

    lilv_node_free (plainPlugin);
    lilv_node_free (pitchPlugin);
    lilv_node_free (type);
}

// A host shows a parameter's value only once the plug-in has told it: right
// after insertion and after a session is restored, every parameter is told,
// also those that kept their defaults.
TEST_F (Lv2Plugin, TellsTheHostEveryValueOnInsertionAndAfterARestore)
{
    ASSERT_NE (plugin, nullptr);
    const auto published = bundle.parameters (*plugin);
    ASSERT_FALSE (published.empty());

    auto inserted = instantiate();
    ASSERT_NE (inserted, nullptr);
    inserted->processSilence (blockSize, blockSize);
    expectEveryValueTold (*inserted, published, {}, "after insertion");

    // Two values away from their defaults show that the restore carries changes; all the others
    // are expected at their defaults.
    inserted->setParameter (parameterUri ("reference"), 432);
    inserted->setParameter (parameterUri ("formant"), -4);
    inserted->processSilence (blockSize, blockSize);
    const auto saved = inserted->saveState();
    ASSERT_FALSE (saved.empty());

    auto reopened = instantiate();
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopened->restoreState (saved));
    reopened->processSilence (blockSize, blockSize);
    expectEveryValueTold (*reopened, published, { { parameterUri ("reference"), 432.0f }, { parameterUri ("formant"), -4.0f } },
                          "after a restore");
}

// A host's generic controls ask for the values when they open (patch:Get),
// whenever that is: the plug-in answers with the values it holds, as
// atom:Float, whether they were set by the host (a Reference of 0 is held
// as 415 Hz, the lowest it takes) or kept since insertion; asked for one
// parameter, it answers for that one. Unasked it tells nothing the host
// knows: the bypass parameter, which follows the host's enabled port, is
// told when the port changes, not with every block.
TEST_F (Lv2Plugin, AnswersTheHostsRequestForTheValuesItHolds)
{
    ASSERT_NE (plugin, nullptr);
    const auto published = bundle.parameters (*plugin);
    ASSERT_FALSE (published.empty());

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->setParameter (parameterUri ("reference"), 0);
    instance->setParameter (parameterUri ("formant"), -4);
    instance->processSilence (blockSize, blockSize);

    // Collects the URIs told although they were not the one asked for. Returning names instead of
    // a count makes a failure say which parameters spoke up.
    auto toldBesides = [&] (const std::string& asked) {
        std::vector<std::string> told;
        for (const auto& parameter : published)
            if (parameter.uri != asked && instance->reportedValue (parameter.uri))
                told.push_back (parameter.uri);
        return told;
    };

    // Clears what the host has recorded so far, so anything found afterwards was told during the
    // four blocks that follow.
    instance->forgetReportedValues();
    instance->processSilence (4 * blockSize, blockSize);
    ASSERT_EQ (toldBesides (""), std::vector<std::string> {}) << "nothing is told unasked";

    instance->askForValues();
    instance->processSilence (blockSize, blockSize);
    expectEveryValueTold (*instance, published, { { parameterUri ("reference"), 415.0f }, { parameterUri ("formant"), -4.0f } },
                          "in answer to patch:Get");

    instance->forgetReportedValues();
    instance->askForValues (parameterUri ("speed"));
    instance->processSilence (blockSize, blockSize);
    EXPECT_TRUE (instance->reportedValue (parameterUri ("speed")).has_value());
    EXPECT_EQ (toldBesides (parameterUri ("speed")), std::vector<std::string> {});

    instance->forgetReportedValues();
    // Enabled and bypass are opposites: switching the port off must be told as a bypass of 1.
    instance->setEnabled (false);
    instance->processSilence (blockSize, blockSize);
    // Comparing whole optionals makes a value that was never told an ordinary failure, with no
    // dereference of an empty one.
    EXPECT_EQ (instance->reportedValue (parameterUri ("bypass")), std::optional<float> (1.0f));
    instance->forgetReportedValues();
    // The port stays off during these four blocks, so bypass must not be told again.
    instance->processSilence (4 * blockSize, blockSize);
    EXPECT_EQ (toldBesides (""), std::vector<std::string> {});
}

// On a mono track a host feeds the left input and leaves the right one
// silent: the voice comes out at the level it has when both inputs carry it,
// not 6 dB down, while a real stereo pair is still averaged.
TEST_F (Lv2Plugin, AMonoFeedOnTheLeftInputKeepsItsLevel)
{
    const auto take = voice::steadyVoice (voice::midiToHz (57.37f), 1.5, sungStyle());
    // Skips the latency and a further quarter second, 1204 + 12000 = 13204 samples, so that only
    // the settled level is measured.
    const auto settled = (size_t) latencyAt48k + (size_t) rate / 4;
    const analysis::Span steady { take, settled, take.size() - settled };

    // Each feed gets a fresh instance, so the first run cannot colour the second. A fatal
    // assertion cannot be used inside, as it returns without a value; the lambda reports the
    // failure and gives zero levels instead.
    auto levelOf = [&] (lv2host::Instance::Inputs inputs) {
        auto instance = instantiate();
        EXPECT_NE (instance, nullptr);
        if (instance == nullptr)
            return std::array<double, 2> {};
        const auto output = instance->process (take, blockSize, inputs);
        return std::array<double, 2> { analysis::rms ({ output[0], steady.start, steady.length }),
                                       analysis::rms ({ output[1], steady.start, steady.length }) };
    };

    const auto bothInputs = levelOf (lv2host::Instance::Inputs::both);
    const auto leftOnly = levelOf (lv2host::Instance::Inputs::leftOnly);
    std::printf ("LV2 output level, left input only against both inputs: %.2f dB left, %.2f dB right\n",
                 analysis::toDecibels (leftOnly[0] / bothInputs[0]), analysis::toDecibels (leftOnly[1] / bothInputs[1]));

    ASSERT_GT (bothInputs[0], 0.5 * analysis::rms (steady)) << "the voice came through";
    // Half a decibel of tolerance is far below the 6 dB that averaging with a silent right input
    // would cost.
    for (size_t side = 0; side < 2; ++side)
        EXPECT_NEAR (analysis::toDecibels (leftOnly[side] / bothInputs[side]), 0.0, 0.5) << "output side " << side;
}

// The state string as a damaged session may hand it back: the byte count in
// front of the text replaced. The framework's wrapper allocates that count
// before it reads the text, so a negative or huge one threw std::bad_alloc
// out of the restore and ended the host; now the restore is refused and
// the plug-in keeps its state.
TEST_F (Lv2Plugin, StateStringsClaimingImpossibleByteCountsChangeNothing)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->setParameter (parameterUri ("mix"), 37);
    instance->processSilence (blockSize, blockSize);

    const auto saved = instance->saveState();
    const auto key = saved.find ("StateString");
    ASSERT_NE (key, std::string::npos) << saved;
    // The count runs from the opening quote after the key up to the first full stop. In a string
    // such as "12.abcd" only the 12 is replaced, giving "-1.abcd", and the text behind it stays as
    // saved.
    const auto countStart = saved.find ('"', key) + 1;
    const auto countEnd = saved.find ('.', countStart);
    ASSERT_NE (countEnd, std::string::npos);

    // A negative count, the largest unsigned 32-bit number and the largest signed one.
    for (const char* count : { "-1", "4294967295", "2147483647" })
    {
        SCOPED_TRACE (count);
        auto damaged = saved;
        damaged.replace (countStart, countEnd - countStart, count);

        auto other = instantiate();
        ASSERT_NE (other, nullptr);
        // 12 differs from the saved 37 and from the default of 100, so both a partly applied
        // restore and a reset would be noticed.
        other->setParameter (parameterUri ("mix"), 12);
        other->processSilence (blockSize, blockSize);

        const auto before = other->saveState();
        // The result is not examined; what counts is that the state saved afterwards equals the
        // one from before.
        other->restoreState (damaged);
        other->processSilence (blockSize, blockSize);
        EXPECT_EQ (other->saveState(), before);
        // No report at all counts as unchanged here, hence the fallback of 12.
        EXPECT_NEAR (other->reportedValue (parameterUri ("mix")).value_or (12.0f), 12.0f, 1e-3f)
            << "the plug-in reported a changed mix";

        // The same instance then takes the intact state, which shows that the refused one did not
        // leave it unable to restore.
        ASSERT_TRUE (other->restoreState (saved));
        other->processSilence (blockSize, blockSize);
        const auto restored = other->reportedValue (parameterUri ("mix"));
        ASSERT_TRUE (restored.has_value()) << "a sound state still restores";
        EXPECT_NEAR (*restored, 37.0f, 1e-3f);
    }
}

// A host that stops the plug-in and starts it again (deactivate, activate)
// hears nothing of the loud voice before the stop in the quiet one after it:
// the output is a fresh instance's, sample for sample.
TEST_F (Lv2Plugin, DeactivatingAndActivatingLeavesNoTraceOfTheSignalBefore)
{
    auto used = instantiate();
    auto fresh = instantiate();
    ASSERT_NE (used, nullptr);
    ASSERT_NE (fresh, nullptr);

    auto loud = sungStyle();
    // Loud against quiet is 0.5 to 0.01, about 34 dB, so even a faint remainder of the first voice
    // would stand out in the second.
    loud.rms = 0.5f;
    used->process (voice::steadyVoice (voice::midiToHz (62.3f), 1.0, loud), blockSize);
    used->restart();

    auto quiet = sungStyle();
    quiet.rms = 0.01f;
    const auto after = voice::steadyVoice (voice::midiToHz (57.4f), 0.5, quiet);
    // The comparison is exact, so anything kept across the restart, be it delayed audio, a tracked
    // pitch or a smoothed gain, would break it.
    const auto fromUsed = used->process (after, blockSize);
    const auto fromFresh = fresh->process (after, blockSize);
    EXPECT_EQ (fromUsed[0], fromFresh[0]);
    EXPECT_EQ (fromUsed[1], fromFresh[1]);
}
