/*
 * Synthesises voices of known pitch from sums of harmonics and filtered noise. onsets() and
 * lowSpeech() move a write position through the take: a gap, a lead reaching into the note, then
 * the voiced stretch, whose true pitch is stored beside the sound. The vowel sounds and the two
 * special voices share harmonicSum() and differ in the amplitudes they hand it. Within a take one
 * seeded generator is drawn from in a fixed order, so adding or moving a draw changes what
 * follows.
 */
#include "HardVoiceTakes.h"

#include <juce_core/juce_core.h>

#include <engine/Biquad.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace hardtakes
{
namespace
{
constexpr float voiceRms = 0.1f;
constexpr float noteBreath = 0.02f;
// Relative to voiceRms: a breath lead has an rms of about 0.033, a hiss 0.05.
constexpr float breathLeadLevel = 1.0f / 3.0f;
constexpr float fricativeLeadLevel = 0.5f;
constexpr double breathLowHz = 200.0, breathHighHz = 1500.0;
constexpr double hissLowHz = 3000.0;
constexpr double filterQ = 0.7071;
constexpr double leadOverlapSeconds = 0.01; // a consonant fades out under the start of its vowel
constexpr double releaseSeconds = 0.015;
constexpr double syllableAttackSeconds = 0.02;
constexpr double syllableReleaseSeconds = 0.03;
// Stays under half the sample rate, above which harmonics would fold back as false tones; at 48
// kHz the limit is 21600 Hz.
constexpr double highestHarmonicRatio = 0.45;
constexpr int amplitudeUpdateInterval = 32;

using Random = std::mt19937;

double uniform (Random& random, double low, double high)
{
    return std::uniform_real_distribution<double> (low, high) (random);
}

// The result is unsigned, so seconds must not be negative.
std::size_t samplesOf (double seconds, double sampleRate)
{
    return (std::size_t) std::lround (seconds * sampleRate);
}

// The close vowels put their first formant near the second or third
// harmonic of a low voice.
voice::Vowel vowelI() { return { { 270.0f, 2290.0f, 3010.0f, 3500.0f }, { 60.0f, 100.0f, 120.0f, 200.0f } }; }
voice::Vowel vowelU() { return { { 300.0f, 870.0f, 2240.0f, 3300.0f }, { 60.0f, 90.0f, 120.0f, 200.0f } }; }

voice::Vowel anyVowel (Random& random)
{
    switch (std::uniform_int_distribution<int> (0, 4) (random))
    {
        case 0: return voice::vowelA();
        case 1: return voice::vowelE();
        case 2: return voice::vowelO();
        case 3: return vowelI();
        default: return vowelU();
    }
}

// Gaussian noise through two filter sections, scaled to the given rms.
std::vector<float> shapedNoise (std::size_t length, Biquad::Kind kind, double hz, double secondHz, Biquad::Kind secondKind,
                                float rms, double sampleRate, Random& random)
{
    Biquad first, second;
    designBiquad (first, kind, sampleRate, hz, filterQ);
    designBiquad (second, secondKind, sampleRate, secondHz, filterQ);

    std::normal_distribution<float> gaussian (0.0f, 1.0f);
    std::vector<float> noise (length);
    double power = 0.0;
    for (auto& x : noise)
    {
        x = second.process (first.process (gaussian (random)));
        power += (double) x * x;
    }

    // Measured over the whole stretch, so the noise meets the rms before any fades are applied. An
    // empty or silent stretch gets gain 0 instead of a division by zero.
    const auto gain = power > 0.0 ? (float) (rms / std::sqrt (power / (double) length)) : 0.0f;
    for (auto& x : noise)
        x *= gain;
    return noise;
}

// Breath is the band between a high-pass at 200 Hz and a low-pass at 1500 Hz. The hiss passes the
// same 3000 Hz high-pass twice, which cuts the lows more steeply.
std::vector<float> leadNoise (Lead lead, std::size_t length, float rms, double sampleRate, Random& random)
{
    if (lead == Lead::breath)
        return shapedNoise (length, Biquad::Kind::highPass, breathLowHz, breathHighHz, Biquad::Kind::lowPass, breathLeadLevel * rms,
                            sampleRate, random);

    return shapedNoise (length, Biquad::Kind::highPass, hissLowHz, hissLowHz, Biquad::Kind::highPass, fricativeLeadLevel * rms,
                        sampleRate, random);
}

float raisedCosine (double position) // 0 at 0, 1 at 1
{
    // Half a cosine turn, level at both ends so that a fade starts and stops without a kink.
    return (float) (0.5 - 0.5 * std::cos (0.5 * juce::MathConstants<double>::twoPi * std::clamp (position, 0.0, 1.0)));
}

// Fades the first and last samples of a stretch in and out.
void applyEdges (std::vector<float>& x, std::size_t attack, std::size_t release)
{
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        float gain = 1.0f;
        if (n < attack)
            gain *= raisedCosine ((double) n / (double) attack);
        // With a release of 100 samples, the last sample has position 1/100 and so nearly no gain.
        // On a stretch shorter than both edges together the two gains multiply.
        if (n + release > x.size())
            gain *= raisedCosine ((double) (x.size() - n) / (double) release);
        x[n] *= gain;
    }
}

// Mixes instead of overwriting, so a lead's tail and the start of its note sound together. The
// destination grows with silence when it is too short.
void addAt (std::vector<float>& destination, std::size_t start, const std::vector<float>& source)
{
    if (destination.size() < start + source.size())
        destination.resize (start + source.size(), 0.0f);
    for (std::size_t n = 0; n < source.size(); ++n)
        destination[start + n] += source[n];
}

// Places a lead ending leadOverlapSeconds after the note's first sample.
void addLead (Take& take, Lead lead, std::size_t noteStart, double seconds, Random& random)
{
    if (lead == Lead::silence)
        return;

    const auto overlap = samplesOf (leadOverlapSeconds, take.sampleRate);
    auto noise = leadNoise (lead, samplesOf (seconds, take.sampleRate) + overlap, voiceRms, take.sampleRate, random);
    applyEdges (noise, overlap, overlap);
    // Worked back from the end: a 0.15 s lead at 48 kHz has 7200 + 480 samples, and runs from 7200
    // before the note to 480 into it. The note must start at least the lead's length into the
    // take, or the unsigned index wraps round.
    addAt (take.signal, noteStart + overlap - noise.size(), noise);
}

// The track is copied, not mixed, so voiced stretches must not overlap. Samples between them keep
// the 0 that marks them as unvoiced, even where a lead sounds.
void addVoiced (Take& take, std::size_t start, const voice::Track& track, const std::vector<float>& sound)
{
    addAt (take.signal, start, sound);
    if (take.sung.size() < start + track.size())
        take.sung.resize (start + track.size(), 0.0f);
    std::copy (track.begin(), track.end(), take.sung.begin() + (std::ptrdiff_t) start);
    take.onsets.push_back (start);
    take.ends.push_back (start + track.size());
}

void padTo (Take& take, std::size_t length)
{
    // Never shortens the signal; the pitch track then gets the same length, so one index serves
    // both.
    take.signal.resize (std::max (take.signal.size(), length), 0.0f);
    take.sung.resize (take.signal.size(), 0.0f);
}

// Cycle by cycle: each glottal cycle takes the contour's frequency at its
// start, moved by the jitter, and its own amplitude, moved by the shimmer;
// the amplitudes are joined linearly so that no step clicks.
struct IrregularCycles
{
    // Constant within a cycle, so the true pitch moves in steps from cycle to cycle.
    voice::Track track;
    // A factor around 1 for each sample, to be applied once the sound is rendered.
    std::vector<float> gain;
};

// The contour must hold at least one sample, since its first value is read before the loop.
IrregularCycles irregularCycles (const std::vector<double>& contourHz, const Irregularity& irregularity, double sampleRate, Random& random)
{
    std::normal_distribution<double> gaussian (0.0, 1.0);
    IrregularCycles cycles { voice::Track (contourHz.size()), std::vector<float> (contourHz.size()) };

    std::size_t cycleStart = 0;
    double cycleHz = contourHz[0] * (1.0 + irregularity.jitter * gaussian (random));
    double startGain = 1.0 + irregularity.shimmer * gaussian (random);
    double phase = 0.0;

    while (cycleStart < contourHz.size())
    {
        std::size_t end = cycleStart;
        // The first test lets a cycle take at least one sample whatever the phase, so the outer
        // loop always advances.
        while (end < contourHz.size() && (end == cycleStart || phase < juce::MathConstants<double>::twoPi))
        {
            cycles.track[end++] = (float) cycleHz;
            phase += juce::MathConstants<double>::twoPi * cycleHz / sampleRate;
        }
        // Keeps the remainder instead of restarting at 0: at 48 kHz a 110 Hz cycle lasts 436.36
        // samples, so the first takes 437 and the second 436, and the error does not build up.
        phase -= juce::MathConstants<double>::twoPi;

        const double endGain = 1.0 + irregularity.shimmer * gaussian (random);
        for (std::size_t n = cycleStart; n < end; ++n)
            cycles.gain[n] = (float) (startGain + (endGain - startGain) * (double) (n - cycleStart) / (double) (end - cycleStart));

        // The next cycle starts at the gain this one ended on, which makes the joins continuous.
        startGain = endGain;
        cycleStart = end;
        if (cycleStart < contourHz.size())
            cycleHz = contourHz[cycleStart] * (1.0 + irregularity.jitter * gaussian (random));
    }

    return cycles;
}

// Equal temperament with note 69 at 440 Hz: note 45 is two octaves lower, 110 Hz. Fractions of a
// note are allowed.
double noteHz (double midiNote)
{
    return 440.0 * std::exp2 ((midiNote - 69.0) / 12.0);
}

// Exactly 1 at the centre, whatever the bandwidth. For a formant at 270 Hz with a bandwidth of 60
// Hz, the value at 540 Hz is about 0.07.
double resonance (double hz, double centreHz, double bandwidthHz)
{
    const double x = hz * hz - centreHz * centreHz;
    const double y = hz * bandwidthHz;
    return centreHz * bandwidthHz / std::sqrt (x * x + y * y);
}

// Harmonic k of a source falling at 6 dB per octave, as a chest voice's
// does, through the vowel's formants: the harmonics near the first formant
// stand well above the fundamental of a low voice.
double formantHarmonic (const voice::Vowel& vowel, double f0, int k)
{
    double gain = 0.0;
    // Each formant is divided by its rank, so the second counts half and the fourth a quarter.
    // Magnitudes are added without phase, so none cancels another.
    for (size_t i = 0; i < vowel.formantHz.size(); ++i)
        gain += resonance (k * f0, vowel.formantHz[i], vowel.bandwidthHz[i]) / (double) (i + 1);
    return gain / (double) k;
}

// A sum of harmonics following the track, amplitude (f0, k) for harmonic k,
// scaled to the given rms; harmonics stay below 0.45 of the sample rate.
template <typename Amplitude>
std::vector<float> harmonicSum (const voice::Track& track, Amplitude amplitude, float rms, double sampleRate)
{
    std::vector<double> amplitudes;
    std::vector<float> out (track.size(), 0.0f);
    double phase = 0.0, power = 0.0;

    for (std::size_t n = 0; n < track.size(); ++n)
    {
        // The amplitudes are held for 32 samples at a time, while the phase below follows the
        // track sample by sample.
        if (n % amplitudeUpdateInterval == 0)
        {
            // At 48 kHz a 100 Hz voice gets 21600 / 100 = 216 harmonics. The track is a divisor
            // here, so its values must be above zero.
            const int count = std::max (1, (int) std::floor (highestHarmonicRatio * sampleRate / track[n]));
            amplitudes.resize ((size_t) count);
            for (int k = 1; k <= count; ++k)
                amplitudes[(size_t) k - 1] = amplitude (track[n], k);
        }

        // sin ((k + 1) p) = 2 cos (p) sin (k p) - sin ((k - 1) p), so one sine and one cosine
        // serve the whole sum. The recurrence starts from sin (0) = 0 and sin (p).
        const double twiceCos = 2.0 * std::cos (phase);
        double previous = 0.0, current = std::sin (phase), sum = 0.0;
        for (const double a : amplitudes)
        {
            sum += a * current;
            const double next = twiceCos * current - previous;
            previous = current;
            current = next;
        }

        out[n] = (float) sum;
        power += sum * sum;
        // Adding up the phase lets the frequency change without a jump in phase; wrapping it keeps
        // the value small and precise in long takes.
        phase = std::fmod (phase + juce::MathConstants<double>::twoPi * track[n] / sampleRate, juce::MathConstants<double>::twoPi);
    }

    // One gain for the whole track, so level differences between its pitches remain.
    const auto gain = power > 0.0 ? (float) (rms / std::sqrt (power / (double) out.size())) : 0.0f;
    for (auto& x : out)
        x *= gain;
    return out;
}

void addNoise (std::vector<float>& x, float rms, Random& random)
{
    std::normal_distribution<float> gaussian (0.0f, rms);
    for (auto& v : x)
        v += gaussian (random);
}

// The noise is added after the voice has been scaled, so the voice keeps its rms of 0.1; a breath
// of 0.02 adds noise of rms 0.002.
std::vector<float> vowelSound (const voice::Track& track, const voice::Vowel& vowel, float breath, double sampleRate, Random& random)
{
    auto sound = harmonicSum (
        track, [&vowel] (double f0, int k) { return formantHarmonic (vowel, f0, k); },
        voiceRms, sampleRate);
    addNoise (sound, breath * voiceRms, random);
    return sound;
}
} // namespace

Take onsets (Lead lead, int noteCount, float lowestHz, float highestHz, double sampleRate, uint32_t seed)
{
    // The standard fixes this engine's numbers but not how distributions and shuffle use them, so
    // a seed repeats a take only with the same standard library.
    Random random (seed);
    Take take;
    take.sampleRate = sampleRate;

    std::vector<double> frequencies;
    frequencies.reserve ((std::size_t) noteCount);
    // The half step takes the middle of equal parts in log frequency, so the limits themselves are
    // not sung: two notes from 100 to 400 Hz fall at about 141 and 283 Hz.
    for (int i = 0; i < noteCount; ++i)
        frequencies.push_back (lowestHz * std::pow ((double) highestHz / lowestHz, (i + 0.5) / noteCount));
    std::shuffle (frequencies.begin(), frequencies.end(), random);

    std::size_t position = samplesOf (0.1, sampleRate);

    for (const double hz : frequencies)
    {
        const double leadSeconds = lead == Lead::fricative ? uniform (random, 0.06, 0.12) : uniform (random, 0.15, 0.3);
        // A hiss gets 80 ms more than its own length, which leaves silence after the note before
        // it. A breath fills its gap completely. Moving the position first makes room for the
        // lead.
        position += samplesOf (lead == Lead::fricative ? leadSeconds + 0.08 : leadSeconds, sampleRate);
        addLead (take, lead, position, leadSeconds, random);

        const auto track = voice::steadyTrack ((float) hz, uniform (random, 0.25, 0.4), sampleRate);
        auto sound = vowelSound (track, anyVowel (random), noteBreath, sampleRate, random);
        // The fades shape the sound only; the track counts the whole stretch as voiced, from its
        // first faint sample to its last.
        applyEdges (sound, samplesOf (uniform (random, 0.005, 0.025), sampleRate), samplesOf (releaseSeconds, sampleRate));
        addVoiced (take, position, track, sound);
        position += track.size();
    }

    padTo (take, position + samplesOf (0.2, sampleRate));
    return take;
}

Take lowSpeech (double seconds, const Irregularity& irregularity, double sampleRate, uint32_t seed)
{
    constexpr int lowestNote = 42, highestNote = 47; // F#2 (92.5 Hz) ... B2 (123.5 Hz)
    constexpr double contourCents = 20.0;
    const Lead gaps[] = { Lead::silence, Lead::breath, Lead::fricative };

    Random random (seed);
    Take take;
    take.sampleRate = sampleRate;
    std::size_t position = samplesOf (0.1, sampleRate);

    // The given time is a lower limit: a syllable begun before it is sung to its end, and 0.2 s of
    // padding follows.
    while ((double) position < seconds * sampleRate)
    {
        const Lead lead = gaps[std::uniform_int_distribution<int> (0, 2) (random)];
        const double gapSeconds = uniform (random, 0.07, 0.2);
        position += samplesOf (gapSeconds, sampleRate);
        // 20 ms shorter than the gap, so a lead starts only after the previous syllable has ended
        // and a short silence has passed.
        addLead (take, lead, position, gapSeconds - 0.02, random);

        const int note = std::uniform_int_distribution<int> (lowestNote, highestNote) (random);
        const double fromCents = uniform (random, -contourCents, contourCents);
        const double toCents = uniform (random, -contourCents, contourCents);
        std::vector<double> contour (samplesOf (uniform (random, 0.12, 0.35), sampleRate));
        for (std::size_t n = 0; n < contour.size(); ++n)
            contour[n] = noteHz (note + (fromCents + (toCents - fromCents) * (double) n / (double) contour.size()) / 100.0);

        const auto cycles = irregularCycles (contour, irregularity, sampleRate, random);

        // Sung from the jittered track, not the smooth contour, and the same track is stored as
        // the truth. The shimmer below scales the breath noise along with the voice.
        auto sound = vowelSound (cycles.track, anyVowel (random), irregularity.breath, sampleRate, random);
        for (std::size_t n = 0; n < sound.size(); ++n)
            sound[n] *= cycles.gain[n];
        applyEdges (sound, samplesOf (syllableAttackSeconds, sampleRate), samplesOf (syllableReleaseSeconds, sampleRate));

        addVoiced (take, position, cycles.track, sound);
        position += contour.size();
    }

    padTo (take, position + samplesOf (0.2, sampleRate));
    return take;
}

// The border between notes lies halfway in log frequency: 452 Hz gives 69.47 and so 69, while 453
// Hz gives 69.50 and rounds to 70.
std::vector<int> nearestNotes (const voice::Track& sung)
{
    std::vector<int> notes (sung.size(), -1);
    for (std::size_t n = 0; n < sung.size(); ++n)
        if (sung[n] > 0.0f)
            notes[n] = (int) std::lround (69.0 + 12.0 * std::log2 (sung[n] / 440.0));
    return notes;
}

std::vector<float> strongHarmonicVoice (const voice::Track& track, int boostedHarmonic, float boostDb, float rms, double sampleRate)
{
    // Amplitude decibels: a boost of 6 dB gives about 2.0, against 1 for the fundamental.
    const double boost = std::pow (10.0, boostDb / 20.0);
    return harmonicSum (
        track, [=] (double, int k) { return k == boostedHarmonic ? boost : 1.0 / ((double) k * (double) k); },
        rms, sampleRate);
}

std::vector<float> weakFundamentalVoice (const voice::Track& track, float fundamentalDb, float breath, float rms, double sampleRate, uint32_t seed)
{
    constexpr double fourthHarmonic = 0.7071, thirdHarmonic = 0.1;
    // Relative to the second harmonic, which is 1, and signed: -20 gives 0.1, while a positive
    // figure would put the fundamental above it. Infinity or NaN removes it.
    const double fundamental = std::isfinite (fundamentalDb) ? std::pow (10.0, fundamentalDb / 20.0) : 0.0;
    auto sound = harmonicSum (
        track,
        [=] (double, int k) {
            if (k == 1)
                return fundamental;
            if (k == 2)
                return 1.0;
            // The factors 16 and 9 cancel the fall at harmonics 4 and 3, which come out at 0.7071
            // and 0.1. Further up, the fifth is 0.1 * 9 / 25 = 0.036 and the sixth 0.7071 * 16 /
            // 36, about 0.31.
            const double fall = 1.0 / ((double) k * (double) k);
            return k % 2 == 0 ? fourthHarmonic * 16.0 * fall : thirdHarmonic * 9.0 * fall;
        },
        rms, sampleRate);

    // Chance enters only through the breath, so the seed leaves the harmonics unchanged.
    Random random (seed);
    addNoise (sound, breath * rms, random);
    return sound;
}

voice::Track glideThereAndBack (float startHz, float endHz, double seconds, double sampleRate)
{
    voice::Track track (samplesOf (seconds, sampleRate));
    for (std::size_t n = 0; n < track.size(); ++n)
    {
        const double position = (double) n / (double) track.size();
        // Rises from 0 to 1 at the middle and falls back. From 100 to 400 Hz the track is at 200
        // Hz after a quarter and at 400 Hz halfway; the last sample stops just short of the start
        // frequency.
        const double travelled = 1.0 - std::abs (2.0 * position - 1.0);
        track[n] = (float) (startHz * std::pow ((double) endHz / startHz, travelled));
    }
    return track;
}
} // namespace hardtakes
