#include "ReferencePitch.h"

#include "ExternalTools.h"

#include <mutex>

namespace reference
{
namespace
{
// Praat's standard settings, spelled out: 15 candidates, silence threshold
// 0.03, voicing threshold 0.45, octave cost 0.01, octave-jump cost 0.35,
// voiced/unvoiced cost 0.14; harmonicity with silence threshold 0.1 and one
// period per window; jitter between periods of 0.1 and 20 ms whose
// neighbours differ by at most a factor of 1.3.
constexpr const char* script = R"(form Track
    sentence file
    sentence report
    real floor 60
    real ceiling 800
    real step 0.01
endform
sound = Read from file: file$
duration = Get total duration
frames = floor (duration / step)
pitch = To Pitch (ac): step, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
writeFileLine: report$, "frames ", frames
for k from 0 to frames - 1
    f = Get value at time: (k + 0.5) * step, "Hertz", "nearest"
    if f = undefined
        f = 0
    endif
    appendFileLine: report$, fixed$ (f, 4)
endfor
selectObject: sound
harmonicity = To Harmonicity (cc): step, floor, 0.1, 1.0
for k from 0 to frames - 1
    h = Get value at time: (k + 0.5) * step, "nearest"
    if h = undefined
        h = -200
    endif
    appendFileLine: report$, fixed$ (h, 3)
endfor
selectObject: sound
points = To PointProcess (periodic, cc): floor, ceiling
jitter = Get jitter (local): 0, 0, 0.0001, 0.02, 1.3
if jitter = undefined
    jitter = -1
endif
appendFileLine: report$, "jitter ", fixed$ (jitter, 6)
)";

juce::File scriptFile()
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard (lock);
    static const auto file = [] {
        auto written = externaltools::scratchFile ("reference-pitch", ".praat");
        written.replaceWithText (script);
        return written;
    }();
    return file;
}

Track notInstalled (const juce::String& why)
{
    Track track;
    track.missing = why.toStdString();
    return track;
}

Track failed (const juce::String& why)
{
    Track track;
    track.failure = why.toStdString();
    return track;
}

// The script's report: "frames N", N pitches, N harmonicities, "jitter J".
Track parse (const juce::String& report)
{
    const auto lines = juce::StringArray::fromLines (report.trim());
    if (lines.isEmpty() || ! lines[0].startsWith ("frames "))
        return failed ("praat gave no frames: " + report.substring (0, 200));

    const auto frames = lines[0].fromFirstOccurrenceOf (" ", false, false).getIntValue();
    if (frames < 0 || lines.size() != 2 * frames + 2 || ! lines[lines.size() - 1].startsWith ("jitter "))
        return failed ("praat's report is incomplete: " + juce::String (lines.size()) + " lines for " + juce::String (frames) + " frames");

    Track track;
    for (int k = 0; k < frames; ++k)
    {
        track.hz.push_back (lines[1 + k].getDoubleValue());
        track.hnrDb.push_back (lines[1 + frames + k].getDoubleValue());
    }
    track.jitter = lines[lines.size() - 1].fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
    return track;
}
} // namespace

Track analyse (const std::vector<float>& signal, double sampleRate, Range range)
{
    if (const auto missing = externaltools::missingProgram ("praat", "praat"); missing.isNotEmpty())
        return notInstalled (missing);

    const auto wav = externaltools::scratchFile ("reference-input", ".wav");
    if (! externaltools::writeWav (wav, signal, sampleRate))
        return failed ("cannot write " + wav.getFullPathName());

    // The figures go to a file of their own, so that whatever Praat says on
    // its output streams cannot mix with them.
    const auto report = externaltools::scratchFile ("reference-report", ".txt");
    const auto run = externaltools::run ({ "praat", "--run", scriptFile().getFullPathName(), wav.getFullPathName(), report.getFullPathName(),
                                           juce::String (range.lowHz), juce::String (range.highHz), juce::String (frameSeconds) });
    wav.deleteFile();
    const auto text = report.loadFileAsString();
    report.deleteFile();
    if (! run.succeeded)
        return failed (run.problem);

    return parse (text);
}
} // namespace reference
