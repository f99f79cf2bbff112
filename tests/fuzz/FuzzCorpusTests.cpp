#include "support/ProcessorChecks.h"

#include <plugin/SavedText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

// The seed corpus and the findings of the fuzz targets, replayed in every
// build.
namespace
{
constexpr uint32_t hostStateMagic = 0x21324356;
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A plain value after its way through the normalised range.
constexpr float plainTolerance = 1.0e-4f;

juce::File fuzzFolder (const char* path)
{
    return juce::File (VOCALYNX_FUZZ_DIR).getChildFile (path);
}

juce::Array<juce::File> filesIn (const char* path)
{
    auto files = fuzzFolder (path).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

bool differsFromTheDefaults (VocalynxProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (std::abs (parameter->getValue() - parameter->getDefaultValue()) > 1e-6f)
            return true;
    return false;
}

// Saved text, byte for byte, in the host-state layout: magic, length, text,
// terminating 0.
juce::MemoryBlock asHostState (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) hostStateMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

// Both ways in for saved text: as host state bytes and as a preset file.
struct Route
{
    const char* name;
    std::function<void (VocalynxProcessor&, const std::string&)> restore;
};

const std::vector<Route>& routes()
{
    static const std::vector<Route> both {
        { "host state",
          [] (VocalynxProcessor& processor, const std::string& text) {
              const auto bytes = asHostState (text);
              processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
          } },
        { "preset file",
          [] (VocalynxProcessor& processor, const std::string& text) {
              const juce::TemporaryFile file (".vlynx");
              file.getFile().replaceWithData (text.data(), text.size());
              processor.loadPresetFile (file.getFile());
          } },
    };
    return both;
}

float mixOf (VocalynxProcessor& processor)
{
    return processor.apvts.getRawParameterValue ("mix")->load();
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A state whose mix is 10, with elements nested the given number of levels
// below the root beside it, opened and closed by the texts given.
std::string stateNesting (int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    return std::string (declaration) + "<VOCALYNX><PARAM id=\"mix\" value=\"10.0\"/>" + repeated (open, levels)
           + repeated (close, levels) + "</VOCALYNX>";
}

std::string textOf (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}
} // namespace

// The seeds are real saved states of this version: each restores, passes the
// checks the fuzzers apply after every input, and saves back to exactly its
// own bytes. A change of the state format shows here, as a reminder to renew
// the corpus.
TEST (FuzzCorpus, HostStateSeedsAreSavedStates)
{
    const auto seeds = filesIn ("corpus/state");
    ASSERT_FALSE (seeds.isEmpty());

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto bytes = contentOf (seed);

        VocalynxProcessor processor;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (differsFromTheDefaults (processor), seed.getFileNameWithoutExtension() != "defaults");

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_TRUE (saved == bytes);
        EXPECT_EQ (checks::firstProblem (processor), juce::String());
    }
}

TEST (FuzzCorpus, PresetFileSeedsAreSavedPresets)
{
    const auto seeds = filesIn ("corpus/preset");
    ASSERT_FALSE (seeds.isEmpty());
    const juce::TemporaryFile resaved (".vlynx");

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());

        VocalynxProcessor processor;
        ASSERT_TRUE (processor.loadPresetFile (seed));
        EXPECT_EQ (differsFromTheDefaults (processor), seed.getFileNameWithoutExtension() != "defaults");

        ASSERT_TRUE (processor.savePresetFile (resaved.getFile()));
        EXPECT_TRUE (contentOf (resaved.getFile()) == contentOf (seed));
        EXPECT_EQ (checks::firstProblem (processor), juce::String());
    }
}

// Inputs on which a fuzz target once failed, kept as they were found.
TEST (FuzzFindings, RecordedInputsLeaveTheProcessorSound)
{
    const auto states = filesIn ("regressions/state");
    const auto presets = filesIn ("regressions/preset");
    ASSERT_FALSE (states.isEmpty() || presets.isEmpty());

    for (const auto& input : states)
    {
        SCOPED_TRACE (input.getFileName().toStdString());
        const auto bytes = contentOf (input);
        VocalynxProcessor processor;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (checks::firstProblem (processor), juce::String());
    }

    for (const auto& input : presets)
    {
        SCOPED_TRACE (input.getFileName().toStdString());
        VocalynxProcessor processor;
        processor.loadPresetFile (input);
        EXPECT_EQ (checks::firstProblem (processor), juce::String());
    }
}

// After a processing instruction inside an element the framework's parser
// never returns. Saved states hold none there, so such text is refused
// whole; comments and the declaration in front are fine.
TEST (FuzzFindings, ProcessingInstructionsInsideTheRootAreRefused)
{
    struct Case
    {
        const char* name;
        std::string body;
        bool accepted;
    };

    const std::string mix10 = "<PARAM id=\"mix\" value=\"10.0\"/>";
    const std::vector<Case> cases {
        { "text after an instruction", "<VOCALYNX><?x?>text" + mix10 + "</VOCALYNX>", false },
        { "text after an instruction in a parameter", "<VOCALYNX><PARAM id=\"mix\" value=\"10.0\"><?x?>t</PARAM></VOCALYNX>", false },
        { "an instruction between parameters", "<VOCALYNX>" + mix10 + "<?x?><PARAM id=\"drive\" value=\"5.0\"/></VOCALYNX>", false },
        { "a comment inside", "<VOCALYNX><!-- note -->" + mix10 + "</VOCALYNX>", true },
        { "the declaration only", "<VOCALYNX>" + mix10 + "</VOCALYNX>", true },
    };

    for (const auto& route : routes())
        for (const auto& c : cases)
        {
            VocalynxProcessor processor;
            route.restore (processor, std::string (declaration) + c.body);
            EXPECT_NEAR (mixOf (processor), c.accepted ? 10.0f : 100.0f, plainTolerance) << route.name << ": " << c.name;
        }
}

// The framework's parser takes host-state text as UTF-8 without checking it:
// it steps past the end of text whose last sequence is cut short, and it
// writes overlong forms back otherwise than it read them. The format is
// UTF-8, so anything else is refused. (Preset files are read as
// text first, where a file that is not UTF-8 counts as Windows-1252.)
TEST (FuzzFindings, HostStateTextMustBeUtf8)
{
    struct Case
    {
        const char* name;
        std::string body;
        bool accepted;
    };

    const std::string mix10 = "<PARAM id=\"mix\" value=\"10.0\"/>";
    const std::vector<Case> cases {
        { "a sequence cut short at the end", "<VOCALYNX>" + mix10 + "</VOCALYNX>\xd2", false },
        { "a lone continuation byte", "<VOCALYNX note=\"\xb7\">" + mix10 + "</VOCALYNX>", false },
        { "a byte no UTF-8 has", "<VOCALYNX>" + mix10 + "\xff</VOCALYNX>", false },
        { "an overlong form", "<VOCALYNX note=\"\xc0\xaf\">" + mix10 + "</VOCALYNX>", false },
        { "a surrogate", "<VOCALYNX note=\"\xed\xa0\x80\">" + mix10 + "</VOCALYNX>", false },
        { "characters beyond ASCII", "<VOCALYNX note=\"Gr\xc3\xbc\xc3\x9f \xe2\x99\xaa\">" + mix10 + "</VOCALYNX>", true },
    };

    const auto& hostState = routes().front();
    for (const auto& c : cases)
    {
        VocalynxProcessor processor;
        hostState.restore (processor, std::string (declaration) + c.body);
        EXPECT_NEAR (mixOf (processor), c.accepted ? 10.0f : 100.0f, plainTolerance) << c.name;
    }
}

// Of two equal attribute names the framework applies the first; a restored
// state saves just that, so a reload changes nothing.
TEST (FuzzFindings, RestoredStatesSaveAsTheyRun)
{
    struct Case
    {
        const char* name;
        const char* param;
        float mix;
    };

    const std::vector<Case> cases {
        { "value twice", "<PARAM id=\"mix\" value=\"30.0\" value=\"70.0\"/>", 30.0f },
        { "id twice", "<PARAM id=\"mix\" id=\"drive\" value=\"30.0\"/>", 30.0f },
        { "trailing letters", "<PARAM id=\"mix\" value=\"30.0to\"/>", 30.0f },
        { "an exponent", "<PARAM id=\"mix\" value=\"3e1\"/>", 30.0f },
    };

    for (const auto& route : routes())
        for (const auto& c : cases)
        {
            VocalynxProcessor processor;
            route.restore (processor, std::string (declaration) + "<VOCALYNX>" + c.param + "</VOCALYNX>");
            EXPECT_NEAR (mixOf (processor), c.mix, plainTolerance) << route.name << ": " << c.name;
            EXPECT_EQ (processor.apvts.getRawParameterValue ("drive")->load(), 0.0f) << route.name << ": " << c.name;
            EXPECT_EQ (checks::roundTripProblem (processor), juce::String()) << route.name << ": " << c.name;
        }
}

// The LV2 seeds are the host-state seeds as the framework's wrapper stores
// them in a session: a byte count, a dot and the framework's base-64 text.
TEST (FuzzCorpus, Lv2StateSeedsAreTheHostStateSeeds)
{
    const auto seeds = filesIn ("corpus/lv2-state");
    ASSERT_FALSE (seeds.isEmpty());

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto text = textOf (seed);
        EXPECT_TRUE (hasSoundByteCount (text));

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (juce::String (text)));
        EXPECT_TRUE (decoded == contentOf (fuzzFolder ("corpus/state").getChildFile (seed.getFileNameWithoutExtension() + ".state")));
    }
}

// The framework's decoder allocates the byte count in front of the text
// before it reads the text: a negative count, or one beyond 2^31, throws
// std::bad_alloc out of the host's state restore. Only counts the text can
// fill pass.
TEST (FuzzFindings, Lv2StateStringsClaimNoMoreBytesThanTheyHold)
{
    const auto findings = filesIn ("regressions/lv2-state");
    ASSERT_FALSE (findings.isEmpty());

    for (const auto& finding : findings)
        EXPECT_FALSE (hasSoundByteCount (textOf (finding))) << finding.getFileName();

    struct Case
    {
        std::string_view text;
        bool sound;
    };

    const Case cases[] = {
        { "-1.", false },
        { "4294967295.AAAA", false },
        { "4.AAAAAA", true },
        { "5.AAAAAA", true },
        { "6.AAAAAA", false },
        { "+4.AAAAAA", false },
        { " 4.AAAAAA", false },
        { ".AAAA", false },
        { "12345678901.A", false },
        { "0.", true },
        { "no dot at all", true },
        { std::string_view ("3.AA\0AAAA", 9), false }, // the framework reads up to the 0 byte
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasSoundByteCount (c.text), c.sound) << c.text;
}

// The framework's XML parser recurses once per level of nesting; some
// 50 000 levels (150 KB of text) overflow the stack of a host's thread. Text
// nested deeper than any saved state is refused before it is parsed, and
// markup inside quotes or comments neither hides levels nor adds them.
TEST (FuzzFindings, DeeplyNestedTextIsRefused)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };

    const std::vector<Case> cases {
        { "50 000 levels", stateNesting (50000), false },
        { "just beyond the deepest accepted", stateNesting (deepestSavedNesting), false },
        { "as deep as accepted", stateNesting (deepestSavedNesting - 2), true },
        { "levels with a quoted closing", stateNesting (50000, "<a t=\"/>\">"), false },
        { "levels with a quoted end of tag", stateNesting (50000, "<a t='>'>"), false },
        { "levels with closings inside comments", stateNesting (50000, "<a><!-- </a></a> -->"), false },
        { "empty elements side by side", stateNesting (5000, "<a/>", ""), true },
        { "a document type", std::string (declaration) + "<!DOCTYPE x><VOCALYNX><PARAM id=\"mix\" value=\"10.0\"/></VOCALYNX>", false },
    };

    for (const auto& route : routes())
        for (const auto& c : cases)
        {
            VocalynxProcessor processor;
            route.restore (processor, c.text);
            EXPECT_NEAR (mixOf (processor), c.accepted ? 10.0f : 100.0f, plainTolerance) << route.name << ": " << c.name;
        }
}
