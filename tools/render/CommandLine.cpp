/*
 * Turns the argument list into RenderOptions, or into a failed result whose message tells the user
 * what to change. One pass stores options as it meets them and keeps the paths aside, since what a
 * path means depends on switches that may come after it. Checks on combinations follow, and then
 * the paths go through the rules for a batch or a single take. No file is looked for here. After a
 * failure the options may be partly filled.
 */
#include "CommandLine.h"

namespace render
{
namespace
{
// An absolute path comes back as it is, because getChildFile then ignores the folder it is called
// on.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Signs, spaces and decimals such as "-1" or "1.5" are refused. The empty text needs its own test,
// as containsOnly is true for it.
bool isWholeNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

juce::Result parseBlockSize (const juce::String& text, int& blockSize)
{
    // The length is compared because getIntValue cannot report an overflow: 65536 has five digits,
    // so a ten-digit text is refused unread, while 99999 still fits an int and falls to the range
    // test.
    const auto tooLarge = text.length() > juce::String (largestBlockSize).length();

    if (! isWholeNumber (text) || tooLarge || text.getIntValue() < 1 || text.getIntValue() > largestBlockSize)
        return juce::Result::fail ("--block needs a whole number of samples from 1 to " + juce::String (largestBlockSize)
                                   + ", got \"" + text + "\"");

    blockSize = text.getIntValue();
    return juce::Result::ok();
}

constexpr int mostJobs = 256;

juce::Result parseJobs (const juce::String& text, int& jobs)
{
    // At most 999 reaches getIntValue, so raising mostJobs past that means raising the 3 too. Zero
    // is refused because RenderOptions uses 0 for no --jobs given, which parseCommandLine relies
    // on.
    if (! isWholeNumber (text) || text.length() > 3 || text.getIntValue() < 1 || text.getIntValue() > mostJobs)
        return juce::Result::fail ("--jobs needs a whole number from 1 to " + juce::String (mostJobs) + ", got \"" + text + "\"");

    jobs = text.getIntValue();
    return juce::Result::ok();
}

// The per-file outputs of a batch are named after the inputs, so the options
// that name one output file have no place there.
juce::Result checkBatch (const juce::StringArray& positionals, RenderOptions& options)
{
    if (options.demo || options.listParameters)
        return juce::Result::fail ("--out-dir renders the inputs given; it does not go with --demo or --list-params");

    if (options.hasReport() || options.hasMidiOut())
        return juce::Result::fail ("--report and --midi-out name one file each, so they render one take: vocalynx-render IN OUT");

    if (positionals.isEmpty())
        return juce::Result::fail ("--out-dir needs at least one input file or folder: vocalynx-render IN... --out-dir DIR");

    // Files and folders go in alike; BatchRender::collectItems tells them apart.
    for (const auto& path : positionals)
        options.inputs.add (fileFromArgument (path));

    return juce::Result::ok();
}

bool takesValue (const juce::String& argument)
{
    // This list and the branches of applyValueOption must name the same options. One listed only
    // here would have its value dropped with an ok result; one handled only there would be
    // reported as unknown.
    static const juce::StringArray valueOptions { "--preset", "--state", "--set", "--midi", "--report", "--block", "--midi-out", "--out-dir", "--jobs" };
    return valueOptions.contains (argument);
}

juce::Result applyValueOption (const juce::String& option, const juce::String& value, RenderOptions& options)
{
    // The two numeric options return at once because their values can be refused; the others are
    // stored unchecked. A repeated option replaces its earlier value, except --set, which collects
    // them in order.
    if (option == "--block")
        return parseBlockSize (value, options.blockSize);

    if (option == "--jobs")
        return parseJobs (value, options.jobs);

    if (option == "--preset")
        options.preset = value;
    else if (option == "--set")
        options.settings.add (value);
    else if (option == "--state")
        options.stateFile = fileFromArgument (value);
    else if (option == "--midi")
        options.midiFile = fileFromArgument (value);
    else if (option == "--report")
        options.reportPrefix = fileFromArgument (value);
    else if (option == "--midi-out")
        options.midiOut = fileFromArgument (value);
    else if (option == "--out-dir")
        options.outDir = fileFromArgument (value);

    return juce::Result::ok();
}

// Returns false when the argument is not one of the switches.
bool applyFlag (const juce::String& argument, RenderOptions& options)
{
    if (argument == "--help" || argument == "-h")
        options.help = true;
    else if (argument == "--demo")
        options.demo = true;
    else if (argument == "--list-params")
        options.listParameters = true;
    else if (argument == "--float")
        options.floatOutput = true;
    else if (argument == "--keep-latency")
        options.keepLatency = true;
    else if (argument == "--midi-bends")
        options.midiBends = true;
    else if (argument == "--recursive")
        options.recursive = true;
    else
        return false;

    return true;
}

juce::Result checkPositionals (const juce::StringArray& positionals, RenderOptions& options)
{
    // Tested before the demo, so with both switches given the parameters are listed and a path is
    // an error.
    if (options.listParameters)
    {
        if (! positionals.isEmpty())
            return juce::Result::fail ("--list-params takes no input or output file");

        return juce::Result::ok();
    }

    if (options.demo)
    {
        if (positionals.size() != 1)
            return juce::Result::fail ("--demo takes exactly one file, the output: vocalynx-render --demo OUT [options]");

        options.output = fileFromArgument (positionals[0]);
        return juce::Result::ok();
    }

    if (positionals.size() != 2)
        return juce::Result::fail ("expected an input and an output file: vocalynx-render IN OUT [options] (see --help)");

    options.input = fileFromArgument (positionals[0]);
    options.output = fileFromArgument (positionals[1]);
    return juce::Result::ok();
}
} // namespace

juce::Result parseCommandLine (const juce::StringArray& arguments, RenderOptions& options)
{
    juce::StringArray positionals;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (takesValue (argument))
        {
            if (i + 1 >= arguments.size())
                return juce::Result::fail (argument + " needs a value");

            // The value is consumed whatever it looks like: in "--preset --float" the second word
            // becomes the preset's name, not a switch.
            if (auto result = applyValueOption (argument, arguments[++i], options); result.failed())
                return result;
        }
        else if (! applyFlag (argument, options))
        {
            // Only a double dash marks an unknown option; "-take.wav" counts as a path.
            if (argument.startsWith ("--"))
                return juce::Result::fail ("unknown option " + argument + " (see --help)");

            positionals.add (argument);
        }
    }

    // Help skips the checks below, so it needs no files, but a bad value or unknown option met in
    // the loop still fails first.
    if (options.help)
        return juce::Result::ok();

    // Holds for both modes. In a batch, adding --midi-out to satisfy it is refused by checkBatch,
    // which leaves --midi-bends to single takes.
    if (options.midiBends && ! options.hasMidiOut())
        return juce::Result::fail ("--midi-bends adds bends to the melody file, so it needs --midi-out FILE.mid");

    if (options.isBatch())
        return checkBatch (positionals, options);

    if (options.recursive || options.jobs != 0)
        return juce::Result::fail ("--recursive and --jobs are for many inputs, with --out-dir DIR");

    return checkPositionals (positionals, options);
}

juce::String usageText()
{
    // Written out by hand: the 512 repeats defaultBlockSize and the options repeat those in
    // takesValue and applyFlag, so a change there belongs here as well.
    return "Usage:\n"
           "  vocalynx-render IN OUT [options]      correct a WAV, AIFF or FLAC take\n"
           "  vocalynx-render --demo OUT [options]  synthesise a demo take beside OUT and correct it\n"
           "  vocalynx-render IN... --out-dir DIR   correct many takes (files or folders) into DIR\n"
           "  vocalynx-render --list-params [settings]\n"
           "\n"
           "Settings, applied in this order:\n"
           "  --preset NAME|INDEX   factory preset: Natural, Hard Tune, Robot Voice, Soft Pop, Choir Stack (0-4)\n"
           "  --state FILE          a preset file saved by the plug-in\n"
           "  --set ID=VALUE        one parameter by ID, in its units or as its text (repeatable)\n"
           "\n"
           "Rendering:\n"
           "  --midi FILE.mid       MIDI notes for MIDI follow, delivered at their times\n"
           "  --block N             samples per processing block (default 512)\n"
           "  --float               write 32-bit float WAV instead of the input's format\n"
           "  --keep-latency        write the raw stream, delayed by the plug-in's latency\n"
           "  --report PREFIX       write PREFIX.csv (pitch per correction update) and PREFIX.png\n"
           "  --midi-out FILE.mid   write the corrected melody as a standard MIDI file\n"
           "  --midi-bends          with --midi-out, add pitch bends for the output's deviation from each note\n"
           "\n"
           "Many takes:\n"
           "  --out-dir DIR         write each corrected take into DIR under its own name\n"
           "  --recursive           also take the audio files in the folders' subfolders\n"
           "  --jobs N              cores the takes share (default: every core)\n"
           "\n"
           "  --list-params         print every parameter with its range, default and current value\n"
           "  --help                print this text\n";
}
} // namespace render
