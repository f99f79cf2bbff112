/*
 * Carries one run from its options to finished files. run() applies the settings to the processor
 * member, then prints the parameter table or goes on to renderTake, which checks names and opens
 * all destinations before the slow render starts. The render fills a list of pitch frames, which
 * then feeds the melody file, the report and the outcome. Output files are staged and committed
 * together at the end, and an error on the way returns before any commit.
 */
#include "RenderSession.h"

#include "DemoTake.h"
#include "MelodyMidiFile.h"
#include "MidiSchedule.h"
#include "OfflineHost.h"
#include "ParameterSettings.h"
#include "ProgressBar.h"
#include "ReportPicture.h"
#include "StagedFile.h"

#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace render
{
namespace
{
constexpr double millisecondsPerSecond = 1000.0;

// The output is tracked down to the lowest note a voice sings.
constexpr float lowestOutputHz = 60.0f;

// Looks up the tracked output pitch at each frame's time and fills the frame's two output fields,
// which the report compares with the target note. The tracker has to have finished its analysis
// first.
void addOutputPitch (const OutputPitchTracker& tracker, std::vector<PitchFrame>& frames)
{
    for (auto& frame : frames)
    {
        const auto estimate = tracker.at (frame.seconds);
        frame.outputVoiced = estimate.voiced;
        frame.outputNote = estimate.note;
    }
}

juce::Result cannotWrite (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + reason);
}

// A side file (report, melody) staged beside its destination, opened before
// the render so that an unwritable destination stops the run before any work
// is done. It is closed once written, and committed only when every file of
// the run has been written whole.
struct StagedStream
{
    explicit StagedStream (const juce::File& destination)
        : file (destination), stream (file.createStream())
    {
    }

    juce::Result checkWritten() const { return file.checkWritten(); }

    juce::Result close()
    {
        // The stream is destroyed before the check, so that a failure while its last bytes go out
        // is also seen. Nothing may be written through this object afterwards.
        stream.reset();
        return file.checkWritten();
    }

    juce::Result commit() { return file.commit(); }

    // The order of these members matters: the constructor creates the stream from the file, and on
    // destruction the stream goes before the file it writes to.
    StagedFile file;
    std::unique_ptr<juce::OutputStream> stream;
};

juce::Result writeReport (const PitchReport& report, StagedStream& csv, StagedStream& picture)
{
    // writeCsv returns no result, so a failed write comes to light when the stream is closed
    // below. Both files are closed here but not committed.
    report.writeCsv (*csv.stream);

    if (! ReportPicture::writePng (report, *picture.stream))
        return cannotWrite (picture.file.getDestination(), "the picture could not be encoded");

    for (auto* staged : { &csv, &picture })
        if (auto result = staged->close(); result.failed())
            return result;

    return juce::Result::ok();
}

// The device and inode of an existing file.
std::optional<std::pair<dev_t, ino_t>> identityOf (const juce::File& file)
{
    struct stat info = {};

    // stat follows symbolic links, so a link and its target give the same pair. A path that cannot
    // be looked up, such as an output that does not exist yet, has no identity.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return std::make_pair (info.st_dev, info.st_ino);
}

// Whether both name one existing file, through whatever links or paths.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a);
    // Without the has_value test two missing files would compare as equal, since two empty
    // optionals are equal.
    return first.has_value() && first == identityOf (b);
}

juce::Result writeMelody (juce::AudioFormatReader& take, const std::vector<PitchFrame>& frames, bool withBends,
                          const juce::String& trackName, StagedStream& midi)
{
    // The update interval divided by the sample rate is the length of one frame in seconds.
    auto notes = heldNotes (frames, OfflineHost::updateInterval / take.sampleRate);

    // The levels are measured by reading the take again, so the reader has to stay open after the
    // render, and this step can fail with a read error of its own.
    if (! setVelocitiesFromLevel (take, notes))
        return juce::Result::fail ("reading the input failed while measuring the notes' levels");

    // A null pointer in place of the frames asks for a file without pitch bends.
    if (! MelodyMidiFile::write (MelodyMidiFile::build (notes, withBends ? &frames : nullptr, trackName), *midi.stream))
        return cannotWrite (midi.file.getDestination(), "the MIDI file could not be written");

    return midi.close();
}

juce::File reportFile (const juce::File& prefix, const char* extension)
{
    // The extension is appended, not swapped: the prefix "take.v2" gives "take.v2.csv", where
    // replacing the extension would give "take.csv".
    return juce::File (prefix.getFullPathName() + "." + extension);
}

juce::String channelName (unsigned int numChannels)
{
    return numChannels == 1 ? "mono" : "stereo";
}
} // namespace

// Neither pointer is owned, so both objects have to outlive the session when given. A null turn
// means that there is no batch to share cores with.
RenderSession::RenderSession (RenderOptions optionsToUse, SpareWorkers* spare, SharedCores::Turn* turn)
    : options (std::move (optionsToUse)), spareWorkers (spare), coreTurn (turn)
{
}

juce::Result RenderSession::run()
{
    if (options.help)
    {
        std::cout << usageText();
        return juce::Result::ok();
    }

    // Settings are applied even when only the table is wanted, so the table is made from the
    // processor as set up and a bad setting fails that run too.
    if (auto result = applySettings(); result.failed())
        return result;

    if (options.listParameters)
    {
        std::cout << parameterTable (processor);
        return juce::Result::ok();
    }

    // Has to come before renderTake, because it sets options.input to the demo take it has just
    // written.
    if (options.demo)
        if (auto result = writeDemoInput(); result.failed())
            return result;

    return renderTake();
}

// The demo's key and scale come first, so that everything else can change them.
juce::Result RenderSession::applySettings()
{
    const auto context = options.demo ? DemoTake::musicalContext() : juce::StringArray();

    for (const auto& setting : context)
        if (auto result = applySetting (processor, setting); result.failed())
            return result;

    // Each source is applied on top of the one before: demo context, preset, state file, then
    // single settings. A later one can therefore override an earlier one, and changing the order
    // changes which value wins. The first failure ends the run.
    if (options.preset.has_value())
        if (auto result = applyPreset (processor, *options.preset); result.failed())
            return result;

    if (options.hasState())
        if (auto result = applyStateFile (processor, options.stateFile); result.failed())
            return result;

    for (const auto& setting : options.settings)
        if (auto result = applySetting (processor, setting); result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result RenderSession::writeDemoInput()
{
    const auto demoInput = options.output.getSiblingFile (DemoTake::fileName);

    // The demo take is written beside the output, so an output of the same name would be the very
    // file that is read.
    if (demoInput == options.output)
        return juce::Result::fail ("with --demo the output needs a name other than " + juce::String (DemoTake::fileName));

    // The demo take is a WAV file, so the output is one too; checked here so
    // that a misnamed output stops the run before the demo take is written.
    if (! formats.wav().getFileExtensions().contains (options.output.getFileExtension(), true))
        return juce::Result::fail ("the demo is rendered as WAV, so " + options.output.getFileName() + " needs the extension .wav");

    if (auto result = DemoTake::write (demoInput); result.failed())
        return result;

    options.input = demoInput;
    std::cout << "Demo input: " << demoInput.getFullPathName() << "\n";
    return juce::Result::ok();
}

// Works in a fixed order: open and check everything, render, write the side files, commit. The
// early returns rely on the local objects to release what was opened so far.
juce::Result RenderSession::renderTake()
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto result = formats.openForReading (options.input, reader); result.failed())
        return result;

    MidiSchedule midi;

    // The schedule is loaded after the reader is open because it needs the take's sample rate.
    if (options.hasMidi())
        if (auto result = midi.load (options.midiFile, reader->sampleRate); result.failed())
            return result;

    if (options.output.isDirectory())
        return juce::Result::fail ("the output is a folder, not a file: " + options.output.getFullPathName());

    OutputEncoding encoding;

    if (auto result = formats.chooseEncoding (*reader, options.floatOutput, options.output, encoding); result.failed())
        return result;

    // Runs before the first staged file is made, so a clash of names stops the run with nothing
    // begun.
    if (auto result = checkNothingOverwritesTheInput(); result.failed())
        return result;

    const auto numChannels = (int) reader->numChannels;
    // Declared before the writer, so that on an early return the writer, which has taken over the
    // stream, is destroyed before the staged file.
    StagedFile output (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    auto outputStream = output.createStream();

    // Checked before the stream is handed to the writer, so a destination that cannot be opened is
    // reported with the file's own message.
    if (auto result = output.checkWritten(); result.failed())
        return result;

    if (auto result = formats.createWriter (encoding, std::move (outputStream), reader->sampleRate, numChannels, writer);
        result.failed())
        return cannotWrite (options.output, result.getErrorMessage());

    // These stay null unless asked for, and the commit loop at the end skips the null ones.
    std::unique_ptr<StagedStream> csv, picture, melody;

    if (options.hasReport())
    {
        csv = std::make_unique<StagedStream> (csvFile());
        picture = std::make_unique<StagedStream> (pictureFile());

        for (auto* staged : { csv.get(), picture.get() })
            if (auto result = staged->checkWritten(); result.failed())
                return result;
    }

    if (options.hasMidiOut())
    {
        melody = std::make_unique<StagedStream> (options.midiOut);

        if (auto result = melody->checkWritten(); result.failed())
            return result;
    }

    const auto measuresOutput = options.hasReport() || options.measureTuning;
    // A melody needs the frames but not the output's pitch. With only a MIDI output asked for,
    // frames are collected while the render gets no tracker.
    const auto needsFrames = measuresOutput || options.hasMidiOut();
    OfflineHost host (processor, reader->sampleRate, numChannels, options.blockSize);

    if (auto result = host.configureBuses(); result.failed())
        return result;

    host.prepare();

    std::vector<PitchFrame> frames;
    // With the latency kept, the output starts that much before the take on the frames' time
    // scale: 480 samples at 48000 Hz give -0.01 s. The offset lets the tracker be asked with a
    // frame's own time.
    const auto outputStart = options.keepLatency ? -host.getLatency() / reader->sampleRate : 0.0;
    OutputPitchTracker outputTracker (reader->sampleRate, lowestOutputHz, outputStart, spareWorkers);
    ProgressBar progress (! options.quiet);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Unwanted parts are passed as null. The callback drives the progress bar and, in a batch,
    // also reports to the core turn. A failure is kept in rendered and looked at only after the
    // files are closed.
    auto rendered = host.render ({ *reader, *writer, options.hasMidi() ? &midi : nullptr, options.keepLatency,
                                   needsFrames ? &frames : nullptr,
                                   [this, &progress] (double fraction) {
                                       progress.show (fraction);
                                       if (coreTurn != nullptr)
                                           coreTurn->progress (fraction);
                                   },
                                   measuresOutput ? &outputTracker : nullptr });
    // Comes before the turn is given back, since the rest of the analysis is still computing. It
    // is called even when the tracker was not handed to the render.
    outputTracker.finish();

    // What is left is mostly waiting for the disk, which leaves the core to
    // the other takes of a batch.
    if (coreTurn != nullptr)
        coreTurn->end();

    // Destroying the writer completes the audio file and closes its stream, so this has to precede
    // the check of the output below. The measured time includes the analysis and this step, but
    // not the melody or the report.
    writer.reset();
    progress.finish();
    const auto renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / millisecondsPerSecond;

    // A failed write also fails the render; what the file said is the better message.
    if (auto written = output.checkWritten(); written.failed())
        return written;

    if (rendered.failed())
        return rendered;

    // The melody has to be written before the report is built, because the frames are moved into
    // the report and the list is not usable afterwards.
    if (options.hasMidiOut())
        if (auto result = writeMelody (*reader, frames, options.midiBends, options.input.getFileNameWithoutExtension(), *melody);
            result.failed())
            return result;

    if (measuresOutput)
    {
        // The output's pitch is filled in before the move, as the report does not change its
        // frames.
        addOutputPitch (outputTracker, frames);
        const PitchReport report (reportHeading (*reader), std::move (frames));

        // With nothing voiced the share stays empty, which tells "nothing to measure" apart from a
        // real share of 0.
        if (report.hasVoicedFrames())
            outcome.shareOnTheNote = report.shareOfVoicedTimeMeasuredOnTheNote();

        if (options.hasReport())
        {
            if (auto result = writeReport (report, *csv, *picture); result.failed())
                return result;

            // Only stored here; printSummary prints it after the commits, so a run that fails
            // later does not announce a report.
            reportLine = "Report: " + picture->file.getDestination().getFullPathName() + " and "
                         + csv->file.getDestination().getFileName() + " (" + ReportPicture::summary (report) + ")";
        }
    }

    // By now each side file has been written, closed and checked. The audio output is committed
    // last, after the files that go with it.
    for (auto* staged : { melody.get(), csv.get(), picture.get() })
        if (staged != nullptr)
            if (auto result = staged->commit(); result.failed())
                return result;

    if (auto result = output.commit(); result.failed())
        return result;

    // Filled in before the quiet check, so a batch gets these values from quiet runs too. A run
    // that failed earlier leaves the duration and render time at 0.
    outcome.durationSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    outcome.renderSeconds = renderSeconds;
    outcome.keyName = processor.apvts.getParameter (ParamID::key)->getCurrentValueAsText() + " "
                      + processor.apvts.getParameter (ParamID::scale)->getCurrentValueAsText();

    if (options.quiet)
        return juce::Result::ok();

    printSummary (*reader, renderSeconds);
    return juce::Result::ok();
}

juce::File RenderSession::csvFile() const
{
    return reportFile (options.reportPrefix, "csv");
}

juce::File RenderSession::pictureFile() const
{
    return reportFile (options.reportPrefix, "png");
}

// A render that wrote over a file it reads would destroy the take, the
// saved state or the MIDI part it was given.
juce::Result RenderSession::checkNothingOverwritesTheInput() const
{
    // Lists what this run will write. The side files join only when asked for, since their names
    // mean nothing otherwise.
    juce::Array<juce::File> written { options.output };

    if (options.hasReport())
        written.addArray ({ csvFile(), pictureFile() });

    if (options.hasMidiOut())
        written.add (options.midiOut);

    // A source that was not given is an empty juce::File and is skipped below. The others are
    // compared by file identity, so an output that is a link to the input is caught although the
    // names differ.
    const std::pair<juce::File, const char*> read[] = {
        { options.input, "the input" },
        { options.stateFile, "the state file" },
        { options.midiFile, "the MIDI file" },
    };

    for (const auto& file : written)
        for (const auto& [source, role] : read)
            if (source != juce::File() && isSameFile (file, source))
                return juce::Result::fail ("writing " + file.getFullPathName() + " would overwrite " + role + " "
                                           + source.getFullPathName() + "; choose another name, so that it is kept");

    return juce::Result::ok();
}

// Reads key, scale and mask from the processor as they stand when called, which is after the
// render.
ReportHeading RenderSession::reportHeading (const juce::AudioFormatReader& reader)
{
    ReportHeading heading;
    heading.takeName = options.input.getFileName();
    heading.keyName = processor.apvts.getParameter (ParamID::key)->getCurrentValueAsText();
    heading.scaleName = processor.apvts.getParameter (ParamID::scale)->getCurrentValueAsText();
    heading.scaleMask = processor.computeScaleMask();
    // The raw value of a switch is a float, 0 for off and 1 for on, so it is tested against the
    // midpoint.
    heading.midiFollow = processor.apvts.getRawParameterValue (ParamID::midiFollow)->load() > 0.5f;
    heading.durationSeconds = (double) reader.lengthInSamples / reader.sampleRate;
    return heading;
}

void RenderSession::printSummary (const juce::AudioFormatReader& reader, double renderSeconds) const
{
    if (reportLine.isNotEmpty())
        std::cout << reportLine << "\n";

    // Taken from the length of the input, so a kept latency does not count as audio.
    const auto audioSeconds = (double) reader.lengthInSamples / reader.sampleRate;
    std::cout << "Rendered " << options.input.getFileName() << " to " << options.output.getFullPathName() << ": "
              << juce::String (audioSeconds, 2) << " s of " << juce::String (reader.sampleRate, 0) << " Hz "
              << channelName (reader.numChannels) << " audio in " << juce::String (renderSeconds, 2) << " s";

    // Guards both divisions, as an empty take has no length. A 10 s take rendered in 0.5 s gives a
    // factor of 0.0500 and "20.0x faster".
    if (audioSeconds > 0.0 && renderSeconds > 0.0)
        std::cout << ", real-time factor " << juce::String (renderSeconds / audioSeconds, 4) << " ("
                  << juce::String (audioSeconds / renderSeconds, 1) << "x faster than real time)";

    std::cout << "\n";
}
} // namespace render
