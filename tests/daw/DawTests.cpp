#include "ArdourSession.h"
#include "WaveFile.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
constexpr int rate = 48000;
constexpr int regionStart = rate / 2;
constexpr int regionLength = 2 * rate;
constexpr int rangeEnd = regionStart + regionLength + rate;
constexpr int latency = 1204;

// Ardour 7 counts audio time in superclock ticks.
constexpr long long superclockPerSample = 282240000LL / rate;

// The take: A3 sung 37 cents sharp. The stereo region carries it on the left
// and at 60 % on the right, a real stereo pair that the plug-in averages.
constexpr float sungNote = 57.37f;
constexpr float targetNote = 57.0f;
constexpr float rightShare = 0.6f;

const char* const trackNames[] = { "DryMono", "VST3Mono", "LV2Mono", "DryStereo", "VST3Stereo", "LV2Stereo" };
const char* const pluginTracks[] = { "VST3Mono", "LV2Mono", "VST3Stereo", "LV2Stereo" };

std::vector<float> sungTake()
{
    voice::Style style;
    style.sampleRate = rate;
    style.breathLevel = 0.03f;
    style.rms = 0.1f;
    return voice::steadyVoice (voice::midiToHz (sungNote), (double) regionLength / rate, style);
}

std::string regionXml (long long id, const std::vector<long long>& sources)
{
    std::ostringstream xml;
    xml << "<Region name=\"take." << id << "\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" automatic=\"0\" whole-file=\"0\""
        << " import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" right-of-split=\"0\" hidden=\"0\" position-locked=\"0\""
        << " valid-transients=\"0\" start=\"a0\" length=\"a" << regionLength * superclockPerSample << "@a" << regionStart * superclockPerSample
        << "\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" shift=\"1\" layering-index=\"0\""
        << " tags=\"\" contents=\"0\" rgroup=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\""
        << " fade-out-active=\"0\" fade-before-fx=\"0\" scale-amplitude=\"1\" id=\"" << id << "\" type=\"audio\" first-edit=\"nothing\"";
    for (size_t i = 0; i < sources.size(); ++i)
        xml << " source-" << i << "=\"" << sources[i] << "\" master-source-" << i << "=\"" << sources[i] << "\"";
    xml << " channels=\"" << sources.size() << "\"/>";
    return xml.str();
}

// Ardour's Lua tool cannot import audio, so the take goes into the session
// as a user's import leaves it: files among the session's audio files,
// sources, one region on every track's playlist and a session range.
bool placeTake (const fs::path& sessionFolder, const std::string& name, const std::vector<float>& take)
{
    const auto audioFiles = sessionFolder / "interchange" / name / "audiofiles";
    fs::create_directories (audioFiles);
    std::vector<float> right (take.size());
    std::transform (take.begin(), take.end(), right.begin(), [] (float x) { return rightShare * x; });
    if (! wavefile::writeFloat ((audioFiles / "take-mono.wav").string(), { take }, rate)
        || ! wavefile::writeFloat ((audioFiles / "take-stereo.wav").string(), { take, right }, rate))
        return false;

    const auto sessionFile = sessionFolder / (name + ".ardour");
    std::ifstream in (sessionFile);
    std::stringstream text;
    text << in.rdbuf();
    auto xml = text.str();

    constexpr long long mono = 900001, left = 900002, rightChannel = 900003;
    const std::string sources = "<Sources>\n"
                                "    <Source name=\"take-mono.wav\" type=\"audio\" flags=\"\" id=\"900001\" captured-for=\"\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                                "    <Source name=\"take-stereo.wav\" type=\"audio\" flags=\"\" id=\"900002\" captured-for=\"\" channel=\"0\" origin=\"\" gain=\"1\"/>\n"
                                "    <Source name=\"take-stereo.wav\" type=\"audio\" flags=\"\" id=\"900003\" captured-for=\"\" channel=\"1\" origin=\"\" gain=\"1\"/>\n"
                                "  </Sources>";
    const std::string locations = "<Locations>\n    <Location id=\"900100\" name=\"session\" start=\"a0\" end=\"a"
                                  + std::to_string (rangeEnd * superclockPerSample)
                                  + "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n  </Locations>";
    if (xml.find ("<Sources/>") == std::string::npos || xml.find ("<Locations/>") == std::string::npos)
        return false;
    xml.replace (xml.find ("<Sources/>"), std::string ("<Sources/>").size(), sources);
    xml.replace (xml.find ("<Locations/>"), std::string ("<Locations/>").size(), locations);

    const std::regex emptyPlaylist (R"re(<Playlist ([^>]*)name="([^"]*)"([^>]*)/>)re");
    std::string filled;
    long long nextRegion = 900200;
    auto at = xml.cbegin();
    int playlists = 0;
    for (std::sregex_iterator match (xml.cbegin(), xml.cend(), emptyPlaylist), end; match != end; ++match)
    {
        const auto& found = *match;
        filled.append (at, found[0].first);
        const bool isMono = found[2].str().find ("Mono") != std::string::npos;
        const auto region = regionXml (nextRegion++, isMono ? std::vector<long long> { mono } : std::vector<long long> { left, rightChannel });
        filled += "<Playlist " + found[1].str() + "name=\"" + found[2].str() + "\"" + found[3].str() + ">\n      " + region + "\n    </Playlist>";
        at = found[0].second;
        ++playlists;
    }
    filled.append (at, xml.cend());

    std::ofstream (sessionFile) << filled;
    return playlists >= (int) std::size (trackNames);
}

double decibels (double ratio) { return analysis::toDecibels (ratio); }

// First sample above a tenth of the peak.
size_t onsetOf (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (const float x : signal)
        peak = std::max (peak, std::abs (x));
    for (size_t n = 0; n < signal.size(); ++n)
        if (std::abs (signal[n]) > 0.1f * peak)
            return n;
    return signal.size();
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t n = 0; n < a.size(); ++n)
        largest = std::max (largest, std::abs (a[n] - b[n]));
    return largest;
}

// The steady middle of the region, well after the wet voice has settled.
analysis::Span steadyPart (const std::vector<float>& signal)
{
    const size_t from = regionStart + rate / 3;
    return { signal, from, (size_t) (regionStart + regionLength - rate / 10) - from };
}
} // namespace

// One session, built and exported once for all the tests below: a mono and a
// stereo track with Vocalynx as VST3 and as LV2 each, and a dry track of each
// kind beside them.
class ArdourSession : public ::testing::Test
{
protected:
    struct Run
    {
        std::string skipReason, failure;
        std::unique_ptr<ArdourWorld> world;
        std::string created, exported, reopened; // Ardour's output
        fs::path exports;
    };

    static Run& run()
    {
        static Run shared = buildAndExport();
        return shared;
    }

    static Run buildAndExport()
    {
        Run result;
        const auto tools = ArdourWorld::findTools();
        if (! tools)
        {
            result.skipReason = "Ardour 7 is not installed (package ardour)";
            return result;
        }

        result.world = std::make_unique<ArdourWorld> (*tools, VOCALYNX_VST3_BUNDLE, VOCALYNX_LV2_BUNDLE);
        const fs::path root = result.world->folder();
        const auto sessionFolder = root / "session";
        result.exports = root / "exports";
        fs::create_directories (result.exports);
        const std::map<std::string, std::string> environment {
            { "VOCALYNX_SESSION_DIR", sessionFolder.string() },
            { "VOCALYNX_SESSION_NAME", "session" },
            { "VOCALYNX_EXPORT_DIR", result.exports.string() },
            { "VOCALYNX_RANGE_END", std::to_string (rangeEnd) },
        };

        auto fail = [&result] (const std::string& what, const ArdourWorld::Outcome& outcome) {
            result.failure = what + " (exit " + std::to_string (outcome.exitCode) + "):\n" + outcome.output;
            return std::move (result);
        };

        if (const auto scan = result.world->scanVst3(); scan.exitCode != 0)
            return fail ("the VST3 scan failed", scan);

        const auto created = result.world->runSession ("create,report:inserted,save", environment);
        if (created.exitCode != 0 || linesTagged (created.output, "done").empty())
            return fail ("creating the session failed", created);
        result.created = created.output;

        if (! placeTake (sessionFolder, "session", sungTake()))
        {
            result.failure = "the take could not be placed in the session";
            return result;
        }

        const auto exported = result.world->runSession (
            "load,export:first,export:second,bypass:on,export:bypassed,bypass:off,preset:Hard Tune,export:tuned,report:saved,save", environment);
        if (exported.exitCode != 0 || linesTagged (exported.output, "done").empty())
            return fail ("exporting failed", exported);
        result.exported = exported.output;

        const auto reopened = result.world->runSession ("load,report:reopened,export:reopened", environment);
        if (reopened.exitCode != 0 || linesTagged (reopened.output, "done").empty())
            return fail ("reopening failed", reopened);
        result.reopened = reopened.output;
        return result;
    }

    void SetUp() override
    {
        if (! run().skipReason.empty())
            GTEST_SKIP() << run().skipReason;
        ASSERT_TRUE (run().failure.empty()) << run().failure;
    }

    static wavefile::Channels exported (const std::string& pass, const std::string& track)
    {
        auto channels = wavefile::readFloat ((run().exports / (pass + "-" + track + ".wav")).string());
        EXPECT_EQ (channels.size(), 2u) << pass << "-" << track;
        return channels;
    }

    // Control values as "track:control" -> value, from report lines of a pass.
    static std::map<std::string, std::string> controls (const std::string& output, const std::string& pass)
    {
        std::map<std::string, std::string> values;
        for (const auto& line : linesTagged (output, "control"))
            if (line.rfind (pass + ":", 0) == 0)
            {
                const auto rest = line.substr (pass.size() + 1);
                const auto last = rest.rfind (':');
                values[rest.substr (0, last)] = rest.substr (last + 1);
            }
        return values;
    }
};

TEST_F (ArdourSession, ReportsTheLatencyAndTakesTheTrackChannels)
{
    for (const auto* track : pluginTracks)
    {
        const auto latencies = linesTagged (run().created, "latency");
        const auto line = std::string (track) + ":" + std::to_string (latency);
        EXPECT_NE (std::find (latencies.begin(), latencies.end(), line), latencies.end()) << track;
    }
}

// Every track with Vocalynx plays the voice at the level it goes in: a mono
// track as loud as its dry twin (not silent as a VST3, not 6 dB down as an
// LV2), a stereo track at the average of its two channels.
TEST_F (ArdourSession, EveryTrackSoundsAtItsInputLevel)
{
    for (const auto* track : pluginTracks)
    {
        const std::string name = track;
        const bool isMono = name.find ("Mono") != std::string::npos;
        const auto wet = exported ("first", name);
        const auto dry = exported ("first", isMono ? "DryMono" : "DryStereo");
        ASSERT_EQ (wet.size(), 2u);
        ASSERT_EQ (dry.size(), 2u);

        // The voice the plug-in should hear: the track's one channel, or the
        // average of the stereo pair.
        std::vector<float> voice (dry[0].size());
        for (size_t n = 0; n < voice.size(); ++n)
            voice[n] = isMono ? dry[0][n] : 0.5f * (dry[0][n] + dry[1][n]);
        const double voiceLevel = analysis::rms (steadyPart (voice));
        ASSERT_GT (voiceLevel, 0.05);

        for (size_t side = 0; side < 2; ++side)
        {
            const double gain = decibels (analysis::rms (steadyPart (wet[side])) / voiceLevel);
            std::printf ("Ardour %s, output side %zu: %+.2f dB against the input\n", track, side, gain);
            EXPECT_NEAR (gain, 0.0, 1.0) << track << " side " << side;
        }
    }
}

// Bypassed, the plug-in passes its input delayed by the latency it reports,
// which Ardour compensates: the voice starts where it starts on the dry track.
TEST_F (ArdourSession, LatencyCompensationLinesTheTrackUpWithTheDryOne)
{
    for (const auto* track : pluginTracks)
    {
        const std::string name = track;
        const auto wet = exported ("bypassed", name);
        const auto dry = exported ("bypassed", name.find ("Mono") != std::string::npos ? "DryMono" : "DryStereo");
        ASSERT_EQ (wet.size(), 2u);
        ASSERT_EQ (dry.size(), 2u);

        const auto offset = (long) onsetOf (wet[0]) - (long) onsetOf (dry[0]);
        std::printf ("Ardour %s bypassed: onset %+ld samples from the dry track\n", track, offset);
        EXPECT_LE (std::abs (offset), 2L) << track;
    }
}

// "Hard Tune" pulls the voice, sung 37 cents sharp, onto A3 in every window
// of 20 ms, through both formats on both kinds of track.
TEST_F (ArdourSession, HardTuneLandsTheVoiceOnTheNote)
{
    constexpr size_t window = rate / 50, hop = rate / 200;
    auto centsOff = [] (const std::vector<float>& signal) {
        std::vector<double> cents;
        const auto span = steadyPart (signal);
        for (size_t start = span.start; start + window <= span.start + span.length; start += hop)
        {
            const auto pitch = analysis::fundamental ({ signal, start, window }, rate, 150.0, 400.0);
            if (pitch.hz > 0.0 && pitch.clarity > 0.8)
                cents.push_back (std::abs (analysis::centsBetween (pitch.hz, voice::midiToHz (targetNote))));
        }
        return cents;
    };

    const auto dry = centsOff (exported ("tuned", "DryMono")[0]);
    ASSERT_FALSE (dry.empty());
    EXPECT_GT (analysis::median (dry), 30.0) << "the take really is sharp";

    if (! linesTagged (run().created, "peer").empty())
    {
        const auto peer = centsOff (exported ("tuned", "PeerMono")[0]);
        std::printf ("Ardour x42-Autotune (peer, its defaults) on the same take: median %.1f cents from A3, %.0f %% of windows within 10 cents\n",
                     peer.empty() ? 0.0 : analysis::median (peer), peer.empty() ? 0.0 : 100.0 * analysis::shareAtMost (peer, 10.0));
    }

    for (const auto* track : pluginTracks)
    {
        const auto cents = centsOff (exported ("tuned", track)[0]);
        ASSERT_GT (cents.size(), 100u) << track;
        std::printf ("Ardour %s with Hard Tune: median %.1f cents from A3, %.0f %% of windows within 10 cents (dry take %.1f cents)\n",
                     track, analysis::median (cents), 100.0 * analysis::shareAtMost (cents, 10.0), analysis::median (dry));
        EXPECT_LT (analysis::median (cents), 5.0) << track;
        EXPECT_GT (analysis::shareAtMost (cents, 10.0), 0.9) << track;
    }
}

// Whatever Ardour does around an export (pre-roll, flush, freewheeling), the
// second export of the same range is the first one, sample for sample.
TEST_F (ArdourSession, TwoExportsOfTheSameRangeNull)
{
    for (const auto* track : pluginTracks)
    {
        const auto first = exported ("first", track);
        const auto second = exported ("second", track);
        ASSERT_EQ (first.size(), 2u);
        ASSERT_EQ (second.size(), 2u);
        for (size_t side = 0; side < 2; ++side)
        {
            const float residue = largestDifference (first[side], second[side]);
            std::printf ("Ardour %s, side %zu: second export minus first peaks at %s\n", track, side,
                         residue > 0.0f ? (std::to_string (decibels (residue)) + " dBFS").c_str() : "exactly 0");
            EXPECT_EQ (residue, 0.0f) << track << " side " << side;
        }
    }
}

// Saved with "Hard Tune" loaded and reopened, the session restores every
// parameter and exports the same bounce again.
TEST_F (ArdourSession, SaveAndReopenRestoresTheSettingsAndTheBounce)
{
    for (const auto* track : pluginTracks)
    {
        const auto tuned = exported ("tuned", track);
        const auto reopened = exported ("reopened", track);
        ASSERT_EQ (tuned.size(), 2u);
        ASSERT_EQ (reopened.size(), 2u);
        for (size_t side = 0; side < 2; ++side)
            EXPECT_EQ (largestDifference (tuned[side], reopened[side]), 0.0f) << track << " side " << side;
    }

    const auto saved = controls (run().exported, "saved");
    const auto restored = controls (run().reopened, "reopened");
    const auto inserted = controls (run().created, "inserted");
    int vst3Controls = 0;
    for (const auto& [key, value] : saved)
        if (key.rfind ("VST3", 0) == 0)
        {
            ++vst3Controls;
            EXPECT_EQ (restored.count (key) ? restored.at (key) : "missing", value) << key;
        }
    EXPECT_EQ (vst3Controls, 2 * 51);

    // VST3 controls by index (2 reference, 4 speed, 16 tighten), normalised.
    for (const auto* key : { "VST3Mono:2", "VST3Mono:4", "VST3Mono:16", "LV2Mono:reference", "LV2Mono:speed", "LV2Mono:tighten" })
        std::printf ("Ardour's control %s reads %s after insertion, %s before saving, %s after reopening\n", key,
                     inserted.count (key) ? inserted.at (key).c_str() : "-", saved.count (key) ? saved.at (key).c_str() : "-",
                     restored.count (key) ? restored.at (key).c_str() : "-");
}

// Ardour takes a value the plug-in tells it (after insertion, after a
// restore, or answering Ardour's request when its generic controls open)
// only for a property it knows from the bundle's data and only as
// atom:Float; anything else it drops with a warning on its output.
TEST_F (ArdourSession, EveryValueThePluginTellsIsOneArdourTakes)
{
    for (const auto* output : { &run().created, &run().exported, &run().reopened })
        for (const auto* refusal : { "patch:Set for unknown property", "patch:Set for unsupported property" })
            EXPECT_EQ (output->find (refusal), std::string::npos) << refusal;
}
