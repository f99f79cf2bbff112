/*
 * Turns command line text into parameter changes and lists the parameters as a text table. The
 * apply functions look up or parse their text first and reach the processor's setter only once
 * that succeeded; for a state file, the final judgement is left to the processor's loader.
 * Failures come back as a Result whose message quotes the offending text or path, and where
 * possible names the valid choices or a similar ID.
 */
#include "ParameterSettings.h"

#include "ParameterText.h"

namespace render
{
namespace
{
// Builds the ending of the error message; programs A, B and C give "A, B, C or an index 0 to 2".
juce::String presetChoices (VocalynxProcessor& processor)
{
    juce::StringArray names;

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add (processor.getProgramName (i));

    return names.joinIntoString (", ") + " or an index 0 to " + juce::String (processor.getNumPrograms() - 1);
}

int findPresetIndex (VocalynxProcessor& processor, const juce::String& nameOrIndex)
{
    const auto text = nameOrIndex.trim();

    // Name and index are tested together, so the lowest program matching either way wins: a
    // program named "2" at index 0 would hide index 2. Indices are compared as text, so "02"
    // matches no index, and a number out of range simply finds nothing.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (text.equalsIgnoreCase (processor.getProgramName (i)) || text == juce::String (i))
            return i;

    return -1;
}

// The parameter whose ID matches when letter case is ignored, so that an
// error can suggest the intended spelling.
juce::RangedAudioParameter* findByIdIgnoringCase (VocalynxProcessor& processor, const juce::String& id)
{
    // Parameters that are not ranged have no paramID to compare here and are passed over.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID.equalsIgnoreCase (id))
                return ranged;

    return nullptr;
}

juce::Result unknownParameter (VocalynxProcessor& processor, const juce::String& id)
{
    auto message = "unknown parameter ID \"" + id + "\"";

    // The exact lookup has already failed by now, so a match here differs in letter case.
    if (auto* similar = findByIdIgnoringCase (processor, id))
        message << " (did you mean " << similar->paramID << "?)";

    return juce::Result::fail (message + "; --list-params shows them all");
}

// At least two spaces between columns, so that a value with a space in it
// ("Harmonic Minor") still reads as one.
constexpr int columnGap = 2;

juce::String padded (const juce::String& text, int width)
{
    // At width 17, a text of 4 characters gets 13 spaces. One of 16 still gets 2, which makes the
    // cell 18 wide and shifts the rest of that line by one.
    return text + juce::String::repeatedString (" ", juce::jmax (columnGap, width - text.length()));
}

// The width includes the gap to the next column. The range comes last and needs no width, so it
// has only a heading.
struct Column
{
    const char* heading;
    int width;
};

constexpr Column idColumn { "ID", 17 };
constexpr Column nameColumn { "Name", 21 };
constexpr Column defaultColumn { "Default", 18 };
constexpr Column currentColumn { "Current", 18 };
constexpr const char* rangeHeading = "Range";

juce::String tableLine (const juce::String& id, const juce::String& name, const juce::String& defaultText,
                        const juce::String& currentText, const juce::String& range)
{
    return padded (id, idColumn.width) + padded (name, nameColumn.width) + padded (defaultText, defaultColumn.width)
           + padded (currentText, currentColumn.width) + range + "\n";
}
} // namespace

juce::Result applyPreset (VocalynxProcessor& processor, const juce::String& nameOrIndex)
{
    const auto index = findPresetIndex (processor, nameOrIndex);

    if (index < 0)
        return juce::Result::fail ("unknown preset \"" + nameOrIndex + "\": choose " + presetChoices (processor));

    // The program index must be a valid one, which the check above guarantees.
    processor.setCurrentProgram (index);
    return juce::Result::ok();
}

juce::Result applyStateFile (VocalynxProcessor& processor, const juce::File& file)
{
    if (! file.exists())
        return juce::Result::fail ("state file not found: " + file.getFullPathName());

    // A directory passes the existence check, so it is ruled out here. The stream is a temporary
    // that closes the file again before the processor loads it.
    if (file.isDirectory() || ! juce::FileInputStream (file).openedOk())
        return juce::Result::fail ("cannot read state file: " + file.getFullPathName());

    if (! processor.loadPresetFile (file))
        return juce::Result::fail ("not a preset file saved by the plug-in: " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result applySetting (VocalynxProcessor& processor, const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        return juce::Result::fail ("--set needs ID=VALUE, got \"" + assignment + "\"");

    // Splitting at the first equals sign leaves later ones in the value: "a = b = c" gives the ID
    // "a" and the value "b = c".
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.apvts.getParameter (id);

    if (parameter == nullptr)
        return unknownParameter (processor, id);

    // Used only after parsing succeeded; on failure the parser's own message is returned and the
    // parameter keeps its value.
    float plainValue = 0.0f;

    if (auto result = parsePlainValue (*parameter, value, plainValue); result.failed())
        return result;

    processor.setParameterPlain (id, plainValue);
    return juce::Result::ok();
}

juce::String parameterTable (VocalynxProcessor& processor)
{
    auto table = tableLine (idColumn.heading, nameColumn.heading, defaultColumn.heading, currentColumn.heading, rangeHeading);

    // Names may run to 42 characters, twice their column, so a long one pushes its line to the
    // right before it is cut short.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            table << tableLine (ranged->paramID, ranged->getName (nameColumn.width * 2), defaultValueText (*ranged),
                                ranged->getCurrentValueAsText(), describeRange (*ranged));

    return table;
}
} // namespace render
