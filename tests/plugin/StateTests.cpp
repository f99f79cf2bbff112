/*
 * Checks the ways a full set of parameter values is saved, restored or replaced: host state
 * blocks, preset files, factory programs, the two comparison slots and a reset. Most tests change
 * a processor, take a snapshot of its values, run one operation and compare snapshots, so a
 * refused input must leave the values exactly as they were. Helpers build state blocks by hand,
 * which lets a test combine good text with a wrong header or length. Host state and preset files
 * hold the same XML, and the tests cross between the two.
 */
#include "support/ScratchFolder.h"

#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
// Returns the plain value, such as 37 for mix, whereas allValues returns normalised ones.
float valueOf (VocalynxProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

std::vector<float> allValues (VocalynxProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock stateOf (VocalynxProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Builds a state block as four magic bytes, a 32-bit length, the text and a closing zero. The
// length is passed separately from the text so that a test can state a wrong one.
juce::MemoryBlock hostState (const juce::String& text, uint32_t length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores the low byte first, so this number becomes the bytes 0x56 0x43 0x32 0x21,
    // which read "VC2!".
    out.writeInt (0x21324356);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

juce::MemoryBlock bytes (std::initializer_list<uint8_t> values)
{
    juce::MemoryBlock block;
    for (auto b : values)
        block.append (&b, 1);
    return block;
}

// A state of the plug-in's type with elements nested the given number of
// levels below its root.
juce::String deeplyNested (const juce::String& root, int levels)
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">" + juce::String::repeatedString ("<a>", levels)
           + juce::String::repeatedString ("</a>", levels) + "</" + root + ">";
}

// A processor whose parameters all differ from their defaults somewhere.
void makeDistinctive (VocalynxProcessor& processor)
{
    // Each value here differs from its default, such as mix at 37 instead of 100 and noteEn3 off
    // instead of on. A restore that did nothing would therefore be caught when compared with a
    // fresh processor.
    processor.setParameterPlain ("key", 2);
    processor.setParameterPlain ("scale", 2);
    processor.setParameterPlain ("mix", 37);
    processor.setParameterPlain ("speed", 123);
    processor.setParameterPlain ("bypass", 1);
    processor.setParameterPlain ("noteEn3", 0);
    processor.setParameterPlain ("harm2Pan", -20);
}

} // namespace

TEST (HostState, HasTheBinaryXmlLayout)
{
    VocalynxProcessor processor;
    const auto block = stateOf (processor);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    // The size is asserted first because the lines below read at fixed offsets and subtract 9 from
    // an unsigned size.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (data + 4);
    // The length covers the text alone: 4 magic bytes, 4 length bytes and the closing zero make up
    // the other 9.
    EXPECT_EQ ((size_t) length, size - 9);
    EXPECT_EQ (data[size - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) data + 8, (int) length);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VOCALYNX"));
    // There is one child per parameter, so values still at their defaults are written too.
    EXPECT_EQ (xml->getNumChildElements(), 51);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST (HostState, RoundTripsBetweenInstances)
{
    VocalynxProcessor source, fresh, restored;
    // The temporary block lives until the end of the statement, so its pointer stays valid during
    // the call. The size comes from a second block, which is equally long because nothing changes
    // in between.
    restored.setStateInformation (stateOf (fresh).getData(), (int) stateOf (fresh).getSize());
    EXPECT_EQ (allValues (restored), allValues (fresh));

    makeDistinctive (source);
    const auto block = stateOf (source);
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FLOAT_EQ (valueOf (restored, "bypass"), 1.0f);

    // The state carried bypass along as on. A program does not list it and so puts it back to its
    // default, off.
    restored.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (valueOf (restored, "bypass"), 0.0f);
}

TEST (HostState, RestoringTouchesNeitherProgramNorABSlots)
{
    VocalynxProcessor source, target;
    makeDistinctive (source);
    // The program and the slot are both moved off their starting value of 0, so a restore that
    // reset either of them would be seen.
    target.setCurrentProgram (3);
    target.toggleAB();
    const auto block = stateOf (source);
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (target.getCurrentProgram(), 3);
    EXPECT_EQ (target.getABIndex(), 1);
}

TEST (HostState, IgnoresDataItCannotUse)
{
    const auto validBody = stateOf (*std::make_unique<VocalynxProcessor>());
    // The text begins after the 8 header bytes, and taking 9 off the size also drops the closing
    // zero.
    const auto validText = juce::String::fromUTF8 ((const char*) validBody.getData() + 8, (int) validBody.getSize() - 9);

    // The fixed seed produces the same noise in each run.
    std::mt19937 random (7);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xFF);

    // The length and text stay valid, so the changed first byte is the one reason to refuse this
    // block.
    auto withWrongMagic = hostState (validText, (uint32_t) validText.getNumBytesAsUTF8());
    withWrongMagic[0] = 'X';

    juce::MemoryBlock garbageAfterHugeLength = hostState ("this is not XML at all <<<", 0x7FFFFFF0);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    // The zero and sign bit cases carry valid text, so the length alone must cause the refusal.
    // 0x80000010 is negative when read as a signed 32-bit number.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", bytes ({ 'V', 'C', '2', '!', 1, 0, 0, 0 }) },
        { "wrong magic", withWrongMagic },
        { "zero length", hostState (validText, 0) },
        { "sign bit length", hostState (validText, 0x80000010u) },
        { "text that is not XML", hostState ("hello world", 11) },
        { "another root element", hostState ("<?xml version=\"1.0\"?><OTHERPLUGIN><PARAM id=\"mix\" value=\"5\"/></OTHERPLUGIN>", 80) },
        { "random bytes", noise },
        { "huge length before garbage", garbageAfterHugeLength },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps a wrongly accepted block from affecting the cases
        // after it.
        VocalynxProcessor processor;
        makeDistinctive (processor);
        const auto before = allValues (processor);
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (allValues (processor), before) << c.name;
    }
}

TEST (HostState, LengthBeyondTheDataIsCutToWhatIsPresent)
{
    VocalynxProcessor source, target;
    makeDistinctive (source);
    const auto block = stateOf (source);
    const auto text = juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);

    // This is the same huge length that goes with garbage in the test above, but here the text is
    // valid. A length that is too large is therefore no reason to refuse a state; the text that is
    // present decides.
    const auto stretched = hostState (text, 0x7FFFFFF0);
    target.setStateInformation (stretched.getData(), (int) stretched.getSize());
    EXPECT_EQ (allValues (target), allValues (source));
}

TEST (PresetFiles, SaveAndLoadInterchangeablyWithHostState)
{
    ScratchFolder temp;
    const auto file = temp.file ("take1.vlynx");

    VocalynxProcessor source;
    makeDistinctive (source);
    ASSERT_TRUE (source.savePresetFile (file));

    const auto text = file.loadFileAsString();
    // The file is written with line breaks and indentation, unlike the single line of the host
    // state, so loading must accept both forms.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM"));

    VocalynxProcessor fromFile, fromHostState;
    EXPECT_TRUE (fromFile.loadPresetFile (file));
    EXPECT_EQ (allValues (fromFile), allValues (source));

    // First direction: the XML from the preset file is wrapped as a binary block and restored as
    // host state.
    const auto xml = juce::parseXML (file);
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
    fromHostState.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    EXPECT_EQ (allValues (fromHostState), allValues (source));

    // Second direction: the XML is taken out of a host block, written to a file and loaded as a
    // preset.
    const auto hostBlock = stateOf (source);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    const auto fromHostFile = temp.file ("from-host.vlynx");
    ASSERT_TRUE (hostXml->writeTo (fromHostFile));
    VocalynxProcessor loaded;
    EXPECT_TRUE (loaded.loadPresetFile (fromHostFile));
    EXPECT_EQ (allValues (loaded), allValues (source));
}

TEST (PresetFiles, BadFilesChangeNothing)
{
    ScratchFolder temp;
    const auto notXml = temp.file ("notxml.vlynx");
    notXml.replaceWithText ("just some words");
    const auto otherRoot = temp.file ("other.vlynx");
    otherRoot.replaceWithText ("<?xml version=\"1.0\"?>\n<SOMETHING><PARAM id=\"mix\" value=\"3\"/></SOMETHING>");
    // This file is never created, so loading has to cope with a path that does not exist.
    const auto missing = temp.file ("missing.vlynx");
    const auto deep = temp.file ("deep.vlynx");
    // The root element is the right one, so the depth of nesting is what must lead to the refusal.
    deep.replaceWithText (deeplyNested ("VOCALYNX", 50000));

    for (const auto& file : { notXml, otherRoot, missing, deep })
    {
        VocalynxProcessor processor;
        makeDistinctive (processor);
        const auto before = allValues (processor);
        EXPECT_FALSE (processor.loadPresetFile (file)) << file.getFileName();
        EXPECT_EQ (allValues (processor), before) << file.getFileName();
    }
}

TEST (PresetFiles, FailedWriteReportsFalse)
{
    VocalynxProcessor processor;
    // On Linux, /proc is provided by the kernel and does not let programs create folders in it, so
    // the write must fail.
    const auto impossible = juce::File ("/proc/vocalynx-cannot-write-here/preset.vlynx");
    EXPECT_FALSE (processor.savePresetFile (impossible));
}

TEST (FactoryPresets, KeepTheMusicalContextAndResetTheRest)
{
    VocalynxProcessor processor;
    // Key, scale, reference and the note switches are expected to survive the program change. The
    // values set after them, from mix to cleanOn, are expected to be lost.
    processor.setParameterPlain ("key", 2);
    processor.setParameterPlain ("scale", 2);
    processor.setParameterPlain ("reference", 432);
    processor.setParameterPlain ("noteEn1", 0);
    processor.setParameterPlain ("noteEn6", 0);
    processor.setParameterPlain ("mix", 20);
    processor.setParameterPlain ("midiFollow", 1);
    processor.setParameterPlain ("harm1Interval", 3);
    processor.setParameterPlain ("cleanOn", 1);

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    // Holds the five kept values and the three that program 2 sets itself. A parameter missing
    // from this map must be at its default, so mix has to return to 100 and not stay at 20.
    const std::map<juce::String, float> expected { { "key", 2 }, { "scale", 2 }, { "reference", 432 }, { "noteEn1", 0 }, { "noteEn6", 0 }, { "mechMode", 1 }, { "mechMix", 100 }, { "drive", 15 } };

    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto id = ranged.paramID;
        const auto it = expected.find (id);
        const float want = it != expected.end() ? it->second : ranged.convertFrom0to1 (ranged.getDefaultValue());
        EXPECT_FLOAT_EQ (valueOf (processor, id), want) << id;
    }
}

TEST (FactoryPresets, SetTheirListedValues)
{
    struct Case
    {
        int index;
        std::vector<std::pair<const char*, float>> values;
    };

    // Program 2 is left out because the test above compares it in full.
    const Case cases[] = {
        { 0, { { "correction", 75 }, { "speed", 60 }, { "noteTrans", 80 }, { "human", 40 }, { "flex", 15 } } },
        { 1, { { "correction", 100 }, { "speed", 0 }, { "noteTrans", 0 }, { "tighten", 80 } } },
        { 3, { { "correction", 85 }, { "speed", 25 }, { "noteTrans", 40 }, { "human", 20 }, { "vibrato", 12 } } },
        { 4, { { "correction", 90 }, { "speed", 20 }, { "harm1Interval", 9 }, { "harm1Level", 60 }, { "harm1Pan", -60 }, { "harm2Interval", 11 }, { "harm2Level", 50 }, { "harm2Pan", 60 }, { "harm3Interval", 4 }, { "harm3Level", 40 }, { "harm3Pan", 0 }, { "width", 140 } } },
    };

    for (const auto& c : cases)
    {
        VocalynxProcessor processor;
        processor.setCurrentProgram (c.index);
        for (const auto& [id, value] : c.values)
            EXPECT_NEAR (valueOf (processor, id), value, 1e-3f) << "preset " << c.index << " " << id;
    }

    VocalynxProcessor choir;
    choir.setCurrentProgram (4);
    // Program 4 stores index 4 for this interval. Off is index 7, so 4 - 7 gives -3 steps, and the
    // text confirms that the index was meant that way.
    auto* interval = dynamic_cast<juce::AudioParameterChoice*> (choir.apvts.getParameter ("harm3Interval"));
    ASSERT_NE (interval, nullptr);
    EXPECT_EQ (interval->getCurrentChoiceName(), "-3 steps");
}

TEST (ABComparison, StoresAndRestoresBothSlots)
{
    VocalynxProcessor processor;
    const auto defaults = allValues (processor);

    // Both slots start with the defaults, so the first switch changes the index and none of the
    // values.
    processor.toggleAB();
    EXPECT_EQ (allValues (processor), defaults);
    EXPECT_EQ (processor.getABIndex(), 1);

    processor.setParameterPlain ("mix", 50);
    // Leaving slot 1 stores its mix of 50, and slot 0 brings back 100.
    processor.toggleAB();
    EXPECT_FLOAT_EQ (valueOf (processor, "mix"), 100.0f);
    EXPECT_EQ (processor.getABIndex(), 0);

    processor.setParameterPlain ("speed", 200);
    // Now slot 0 keeps its speed of 200, while slot 1 returns with mix at 50 and speed still at 0.
    processor.toggleAB();
    EXPECT_FLOAT_EQ (valueOf (processor, "mix"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "speed"), 0.0f);

    processor.setParameterPlain ("mix", 60);
    processor.toggleAB();
    EXPECT_FLOAT_EQ (valueOf (processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "speed"), 200.0f);

    // The edit to 60 was stored when slot 1 was left, so it replaces the earlier 50.
    processor.toggleAB();
    EXPECT_FLOAT_EQ (valueOf (processor, "mix"), 60.0f) << "the stored slot must not follow later edits";
}

TEST (ResetAllParameters, AlsoResetsTheMusicalContext)
{
    VocalynxProcessor processor, fresh;
    makeDistinctive (processor);
    processor.setParameterPlain ("reference", 450);
    // Unlike a program change, the reset also returns key, scale, reference and the note switches
    // to their defaults.
    processor.resetAllParameters();
    EXPECT_EQ (allValues (processor), allValues (fresh));
}

TEST (SetParameterPlain, SnapsToTheRangeAndIgnoresUnknownIds)
{
    VocalynxProcessor processor;
    // Plain values are snapped to the step and held to the range: 441.6 becomes 442, 250 stops at
    // 100, and a scale index of 20 stops at 11, the last entry.
    processor.setParameterPlain ("reference", 441.6f);
    EXPECT_FLOAT_EQ (valueOf (processor, "reference"), 442.0f);
    processor.setParameterPlain ("mix", 250.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "mix"), 100.0f);
    processor.setParameterPlain ("scale", 20.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "scale"), 11.0f);

    const auto before = allValues (processor);
    // An unknown id has no effect on the existing parameters.
    processor.setParameterPlain ("noSuchParameter", 1.0f);
    EXPECT_EQ (allValues (processor), before);
}

// The framework's parser recurses once per level of nesting, so such a state
// from a damaged session would overflow the host's stack; it is refused and
// the plug-in keeps what it had.
TEST (HostState, DeeplyNestedStateChangesNothing)
{
    const auto text = deeplyNested ("VOCALYNX", 50000);
    // The magic, length and root element are all correct, so the depth is the one thing that sets
    // this block apart from a usable state.
    const auto block = hostState (text, (uint32_t) text.getNumBytesAsUTF8());

    VocalynxProcessor processor;
    makeDistinctive (processor);
    const auto before = allValues (processor);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (allValues (processor), before);
}
