// vocalynx-lv2-cost: what Vocalynx costs in an LV2 host next to the free
// pitch correctors, measured the same way in the same process. See --help.

#include "PluginHost.h"
#include "ThreadActivity.h"
#include "VoiceTake.h"

#include <samplerate.h>
#include <sndfile.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string vocalynxUri = VOCALYNX_LV2_URI;
const std::string fat1Uri = "http://gareus.org/oss/lv2/fat1";
const std::string hardTunePreset = "Hard Tune";

// Takes are cut to a whole number of these, so every block size divides them
// and a plug-in's own analysis hop (up to this length) falls on the same
// block in every round.
constexpr size_t takeGranule = 16384;
// An odd number of rounds makes the median one of the measured passes instead of the mean of two.
constexpr int defaultRounds = 7;
constexpr double defaultIdleSeconds = 10.0;

struct Setting
{
    const char* id;
    const char* value; // a number, or the label of an entry of the parameter's list
};

// Every optional stage at work on top of Hard Tune: formant preservation,
// three harmony voices, the comb (the costliest mechanical mode that runs per
// sample), the clean-up chain with gate and hum notches, vibrato, drive and
// width.
const std::vector<Setting>& everythingOn()
{
    // gatherContenders joins each id to the plug-in's URI with a colon and refuses to measure when
    // the bundle does not declare the parameter or the text is neither a number nor one of its
    // labels. A renamed parameter or entry therefore stops the run instead of quietly making this
    // setting cheaper.
    static const std::vector<Setting> settings {
        { "formantPreserve", "1" },
        { "scale", "Major" },
        { "harm1Interval", "+2 steps" },
        { "harm1Level", "60" },
        { "harm1Pan", "-60" },
        { "harm2Interval", "+4 steps" },
        { "harm2Level", "50" },
        { "harm2Pan", "60" },
        { "harm3Interval", "-3 steps" },
        { "harm3Level", "40" },
        { "harm3Pan", "0" },
        { "mechMode", "Comb" },
        { "mechFreq", "180" },
        { "mechMix", "50" },
        { "cleanOn", "1" },
        { "lowCut", "80" },
        { "hum", "50 Hz" },
        { "cleanup", "50" },
        { "vibrato", "30" },
        { "drive", "30" },
        { "width", "140" },
    };
    return settings;
}

// An empty cpu leaves the core to CorePinning, an empty input selects the generated phrase, and a
// value in idleSeconds switches from the timed run to the idle report. The first rate and the
// first block size have a second role: the idle report uses just those, and the table's last
// column compares against them.
struct Options
{
    std::vector<double> rates { 48000.0 };
    std::vector<int> blocks { 512 };
    int rounds = defaultRounds;
    std::optional<int> cpu;
    std::string bundle = VOCALYNX_LV2_BUNDLE;
    std::vector<std::string> peers;
    bool withFat1 = true;
    bool withHardTune = true, withEverythingOn = true;
    std::optional<double> idleSeconds;
    std::string input;
};

void printUsage()
{
    std::printf (
        "Usage: vocalynx-lv2-cost [options] [INPUT]\n"
        "\n"
        "Runs Vocalynx (\"Hard Tune\", and everything on) and x42 fat1, when installed,\n"
        "in one LV2 host on one core, alternating over several rounds, and prints the\n"
        "seconds of CPU each spends per second of audio, its worst block as a share of\n"
        "the block's duration, and the ratios. INPUT is an audio file (mixed to mono,\n"
        "resampled to each rate); without one, a generated sung phrase is used.\n"
        "\n"
        "  --rate R[,R...]    sample rates in Hz (default 48000)\n"
        "  --block N[,N...]   block sizes in samples (default 512)\n"
        "  --rounds N         timed rounds after one warm-up pass (default %d)\n"
        "  --cpu N            the core to run on (default: the last one allowed)\n"
        "  --bundle PATH      the Vocalynx.lv2 to measure (default: the build tree's)\n"
        "  --peer URI         another LV2 pitch corrector, at its defaults (repeatable)\n"
        "  --no-fat1          leave x42 fat1 out\n"
        "  --only-hard-tune, --only-everything-on\n"
        "                     run Vocalynx with one of its two settings (for profiling)\n"
        "  --idle [SECONDS]   instead: load and activate each plug-in, process nothing\n"
        "                     for SECONDS (default %.0f) and count each thread's wake-ups\n"
        "  --help             this text\n",
        defaultRounds, defaultIdleSeconds);
}

// Refuses the whole list when one item is not a positive number to its last character:
// "44100,48000" gives two values, while "512x", "0" and "44100,,48000" give none. Reaching the end
// of the item's stream is what proves that nothing follows the number.
template <typename Number>
std::optional<std::vector<Number>> parseList (const std::string& text)
{
    std::vector<Number> values;
    std::istringstream items (text);
    for (std::string item; std::getline (items, item, ',');)
    {
        std::istringstream parser (item);
        Number value {};
        if (! (parser >> value) || ! parser.eof() || value <= 0)
            return std::nullopt;
        values.push_back (value);
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

// Accepts 0, unlike parseList, because cores are numbered from zero. The upper bound keeps the
// later CPU_SET inside the fixed-size mask.
std::optional<int> parseCore (const std::string& text)
{
    std::istringstream parser (text);
    int core = -1;
    if (! (parser >> core) || ! parser.eof() || core < 0 || core >= CPU_SETSIZE)
        return std::nullopt;
    return core;
}

// A failure has already been explained on stderr when this returns nothing, so main only has to
// exit. A repeated option replaces the earlier value, except --peer, which collects them.
std::optional<Options> parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto fail = [&] {
            std::fprintf (stderr, "vocalynx-lv2-cost: bad or missing value for %s\n", argument.c_str());
            return std::nullopt;
        };

        if (argument == "--rate" || argument == "--block" || argument == "--rounds")
        {
            if (! hasValue)
                return fail();
            const std::string value = argv[++i];
            if (argument == "--rate")
            {
                auto rates = parseList<double> (value);
                if (! rates)
                    return fail();
                options.rates = *rates;
                continue;
            }

            // Both options take whole numbers and share the list parser, so --rounds needs its own
            // check that it got exactly one.
            auto numbers = parseList<int> (value);
            if (! numbers || (argument == "--rounds" && numbers->size() != 1))
                return fail();
            if (argument == "--block")
                options.blocks = *numbers;
            else
                options.rounds = numbers->front();
        }
        else if (argument == "--cpu")
        {
            if (! hasValue)
                return fail();
            options.cpu = parseCore (argv[++i]);
            if (! options.cpu)
                return fail();
        }
        else if (argument == "--bundle" || argument == "--peer")
        {
            // The assignment below picks its target first: the single bundle path, or a new empty
            // string appended to the peers, which is how --peer can be repeated.
            if (! hasValue)
                return fail();
            (argument == "--bundle" ? options.bundle : options.peers.emplace_back()) = argv[++i];
        }
        else if (argument == "--no-fat1")
            options.withFat1 = false;
        else if (argument == "--only-hard-tune")
            options.withEverythingOn = false;
        else if (argument == "--only-everything-on")
            options.withHardTune = false;
        else if (argument == "--idle")
        {
            options.idleSeconds = defaultIdleSeconds;
            // The seconds are optional, so the next argument is read as the value unless it starts
            // with a dash. "--idle 5" waits 5 s, "--idle --no-fat1" keeps the default, and an
            // input file placed right after --idle is reported as a bad value.
            if (hasValue && argv[i + 1][0] != '-')
            {
                auto seconds = parseList<double> (argv[++i]);
                if (! seconds || seconds->size() != 1)
                    return fail();
                options.idleSeconds = seconds->front();
            }
        }
        else if (argument == "--help")
        {
            printUsage();
            std::exit (0);
        }
        else if (! argument.empty() && argument[0] != '-' && options.input.empty())
            options.input = argument;
        else
        {
            // A second input file ends up here too, since only the first argument without a dash
            // is taken as the input.
            std::fprintf (stderr, "vocalynx-lv2-cost: unknown argument %s (see --help)\n", argument.c_str());
            return std::nullopt;
        }
    }
    return options;
}

// The take as the plug-ins hear it at one rate: mono, cut to whole granules.
std::optional<std::vector<float>> loadTake (const std::string& path, double rate)
{
    std::vector<float> mono;
    if (path.empty())
        mono = sungPhrase (rate);
    else
    {
        SF_INFO info {};
        SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
        if (file == nullptr)
        {
            std::fprintf (stderr, "vocalynx-lv2-cost: cannot read %s: %s\n", path.c_str(), sf_strerror (nullptr));
            return std::nullopt;
        }

        std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
        // The number of frames actually read may be lower than the header promised, so everything
        // after this uses the returned count.
        const auto frames = (size_t) sf_readf_float (file, interleaved.data(), info.frames);
        sf_close (file);

        mono.resize (frames);
        for (size_t frame = 0; frame < frames; ++frame)
        {
            float sum = 0.0f;
            for (int channel = 0; channel < info.channels; ++channel)
                sum += interleaved[frame * (size_t) info.channels + (size_t) channel];
            // The mean, not the sum, keeps a take with the same signal in both channels at its
            // original level.
            mono[frame] = sum / (float) info.channels;
        }

        if (info.samplerate != (int) rate)
        {
            // The product is cut to a whole number, so one more sample leaves room for the
            // fraction: 100000 frames from 44100 to 48000 Hz make 108843.5, which gives a buffer
            // of 108844.
            std::vector<float> resampled ((size_t) ((double) frames * rate / info.samplerate) + 1);
            SRC_DATA conversion {};
            conversion.data_in = mono.data();
            conversion.input_frames = (long) frames;
            conversion.data_out = resampled.data();
            conversion.output_frames = (long) resampled.size();
            conversion.src_ratio = rate / info.samplerate;
            if (const int error = src_simple (&conversion, SRC_SINC_MEDIUM_QUALITY, 1); error != 0)
            {
                std::fprintf (stderr, "vocalynx-lv2-cost: cannot resample %s: %s\n", path.c_str(), src_strerror (error));
                return std::nullopt;
            }
            // The converter reports how many samples it made. Cutting to that count keeps unused
            // zeros at the end of the buffer out of the take.
            resampled.resize ((size_t) conversion.output_frames_gen);
            mono = std::move (resampled);
        }
    }

    // The integer division rounds down: 240000 samples hold 14 granules, so 229376 are kept. A
    // take shorter than one granule becomes empty and is refused below.
    mono.resize (mono.size() / takeGranule * takeGranule);
    if (mono.empty())
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: the take is shorter than %zu samples\n", takeGranule);
        return std::nullopt;
    }
    return mono;
}

// One plug-in with the settings it runs with.
struct Contender
{
    // The world and the plug-in are only referenced, so both worlds must outlive the contenders;
    // main declares them first for that reason. The preset node is shared because both Vocalynx
    // settings start from the same one, and the last owner frees it. A null preset marks a peer,
    // and printTable finds its peer column by that.
    std::string label;
    costhost::World& world;
    const LilvPlugin& plugin;
    std::shared_ptr<LilvNode> preset;
    std::vector<std::pair<std::string, float>> parameters; // parameter URI, plain value
};

// A number must use up the whole text; anything else is looked up as a label. "60" is taken as it
// is, while "50 Hz" and "+2 steps" begin with a number but have text left over and so go to the
// parameter's list of labels.
std::optional<float> plainValue (const costhost::World& world, const std::string& parameterUri, const std::string& text)
{
    char* end = nullptr;
    const float number = std::strtof (text.c_str(), &end);
    if (end != text.c_str() && *end == '\0')
        return number;

    float value = 0.0f;
    if (world.scalePointValue (parameterUri, text, value))
        return value;
    return std::nullopt;
}

// Vocalynx comes from the world that holds the chosen bundle and the peers from the other one, so
// --bundle has no effect on which peers are found. The order of the result matters: printTable
// compares every row with the first contender and takes the first one without a preset as the
// peer.
std::optional<std::vector<Contender>> gatherContenders (const Options& options, costhost::World& build, costhost::World& system)
{
    std::vector<Contender> contenders;

    const LilvPlugin* vocalynx = build.plugin (vocalynxUri);
    if (vocalynx == nullptr)
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: no %s in %s\n", vocalynxUri.c_str(), options.bundle.c_str());
        return std::nullopt;
    }

    // Looked up even when only the everything-on setting is wanted, since that setting is this
    // preset with further parameters on top.
    std::shared_ptr<LilvNode> hardTune (build.findPreset (*vocalynx, hardTunePreset), lilv_node_free);
    if (hardTune == nullptr)
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: the bundle has no preset \"%s\"\n", hardTunePreset.c_str());
        return std::nullopt;
    }
    // The idle report lists Vocalynx once, with Hard Tune, whichever of the two --only options was
    // given.
    if (options.withHardTune || options.idleSeconds)
        contenders.push_back ({ "Vocalynx, Hard Tune", build, *vocalynx, hardTune, {} });

    if (options.withEverythingOn && ! options.idleSeconds)
    {
        Contender full { "Vocalynx, everything on", build, *vocalynx, hardTune, {} };
        for (const auto& setting : everythingOn())
        {
            const auto uri = vocalynxUri + ":" + setting.id;
            const auto value = plainValue (build, uri, setting.value);
            if (! build.declaresParameter (*vocalynx, uri) || ! value)
            {
                std::fprintf (stderr, "vocalynx-lv2-cost: the bundle has no parameter %s taking \"%s\"\n", setting.id, setting.value);
                return std::nullopt;
            }
            full.parameters.emplace_back (uri, *value);
        }
        contenders.push_back (std::move (full));
    }

    auto peerUris = options.peers;
    // A fat1 already named with --peer is not added twice. It is also treated more strictly then:
    // by default a missing fat1 only prints a note, while a missing plug-in that was asked for
    // ends the run in the loop below.
    if (options.withFat1 && std::find (peerUris.begin(), peerUris.end(), fat1Uri) == peerUris.end())
    {
        if (system.plugin (fat1Uri) != nullptr)
            peerUris.insert (peerUris.begin(), fat1Uri);
        else
            std::fprintf (stderr, "vocalynx-lv2-cost: x42 fat1 is not installed (Debian package x42-plugins); measuring without it\n");
    }

    for (const auto& uri : peerUris)
    {
        const LilvPlugin* peer = system.plugin (uri);
        if (peer == nullptr)
        {
            std::fprintf (stderr, "vocalynx-lv2-cost: no installed LV2 plug-in %s\n", uri.c_str());
            return std::nullopt;
        }
        contenders.push_back ({ uri == fat1Uri ? "x42 fat1" : system.pluginName (*peer), system, *peer, nullptr, {} });
    }
    return contenders;
}

// Returns null after printing the reason. For measure that ends the whole run, while in the idle
// report only the child process for this plug-in gives up.
std::unique_ptr<costhost::Instance> instantiate (const Contender& contender, double rate, int block)
{
    auto instance = std::make_unique<costhost::Instance> (contender.world, contender.plugin, rate, block);
    if (! instance->isValid())
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: %s cannot be instantiated at %.0f Hz\n", contender.label.c_str(), rate);
        return nullptr;
    }
    if (contender.preset != nullptr && ! instance->applyPreset (*contender.preset))
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: %s did not take its preset\n", contender.label.c_str());
        return nullptr;
    }
    // These go in after the preset so that they win over the values it sets; the other way round,
    // the preset could undo them.
    for (const auto& [uri, value] : contender.parameters)
        instance->setParameter (uri, value);
    return instance;
}

// A reading means something only as a difference from another reading of the same clock.
double secondsOn (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Where the timed rounds run. Threads a plug-in starts while it is
// instantiated inherit the mask of the thread that instantiates it, so the
// host's own thread is pinned only around the rounds.
class CorePinning
{
public:
    // Remembers the mask at construction, so the object has to be made before anything pins the
    // thread; otherwise release would restore the narrowed mask.
    CorePinning() { sched_getaffinity (0, sizeof (allowed), &allowed); }

    // Searches from the top and returns the highest core in the remembered mask, or 0 when the
    // mask is empty, as it stays if reading it failed.
    int lastAllowedCore() const
    {
        for (int core = CPU_SETSIZE - 1; core >= 0; --core)
            if (CPU_ISSET ((size_t) core, &allowed))
                return core;
        return 0;
    }

    // A process id of 0 means the calling thread alone, so threads that a plug-in already runs
    // keep their own masks. The result is false when the system refuses the core.
    bool pin (int core) const
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET ((size_t) core, &one);
        return sched_setaffinity (0, sizeof (one), &one) == 0;
    }

    void release() const { sched_setaffinity (0, sizeof (allowed), &allowed); }

private:
    cpu_set_t allowed {};
};

struct Measurement
{
    size_t condition; // its place in the list of rates and block sizes
    double rate;
    int block;
    std::string label;
    double cpuPerSecond;    // median over the rounds
    double worstBlockShare; // of the block's duration
};

struct Run
{
    std::unique_ptr<costhost::Instance> instance;
    std::vector<double> passCpuSeconds;
    std::vector<double> leastBlockSeconds; // per block position, the least over the rounds
};

// One pass of the whole take. Thread CPU time for the pass is exact and
// leaves out the time other programs hold the core; each block's duration is
// read from the monotonic clock, which is cheap enough to read per block.
void timedPass (Run& run, const std::vector<float>& take)
{
    const auto block = (size_t) run.instance->blockSize();
    const double cpuStart = secondsOn (CLOCK_THREAD_CPUTIME_ID);
    for (size_t start = 0, index = 0; start < take.size(); start += block, ++index)
    {
        const double blockStart = secondsOn (CLOCK_MONOTONIC);
        run.instance->runBlock (take.data() + start);
        // The least time over the passes drops chance interruptions: a block that takes 0.20, 3.00
        // and 0.21 ms counts as 0.20 ms. A block that is costly every time stays costly, because
        // the same index covers the same stretch of the take in each pass.
        run.leastBlockSeconds[index] = std::min (run.leastBlockSeconds[index], secondsOn (CLOCK_MONOTONIC) - blockStart);
    }
    // This clock counts the calling thread only, so work that a plug-in hands to threads of its
    // own is not in the figure.
    run.passCpuSeconds.push_back (secondsOn (CLOCK_THREAD_CPUTIME_ID) - cpuStart);
}

// Takes a copy because it sorts, and needs at least one value, which parseList ensures by refusing
// zero rounds. Three values 3, 1, 2 give 2, and four values 4, 1, 2, 3 give 2.5.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// A rate and block size, with the take at that rate.
struct Condition
{
    double rate;
    int block;
    const std::vector<float>& take;
};

// Every plug-in under every condition is instantiated first and all of them
// take turns in every round, so the ratios between rates and block sizes are
// as fair as those between plug-ins.
std::optional<std::vector<Measurement>> measure (const std::vector<Contender>& contenders, const std::vector<Condition>& conditions, int rounds,
                                                 const CorePinning& pinning, int core)
{
    // Refers to elements of the caller's two lists, which must stay in place until the results are
    // built; the condition's index is later worked out from its address in that list.
    struct Entry
    {
        const Condition& condition;
        const Contender& contender;
        Run run;
    };
    std::vector<Entry> entries;

    pinning.release();
    for (const auto& condition : conditions)
        for (const auto& contender : contenders)
        {
            auto instance = instantiate (contender, condition.rate, condition.block);
            if (instance == nullptr)
                return std::nullopt;
            const auto blocks = condition.take.size() / (size_t) condition.block;
            // One slot per block of the take, each starting far above a real duration so that the
            // first pass replaces it.
            entries.push_back ({ condition, contender, { std::move (instance), {}, std::vector<double> (blocks, 1.0e9) } });
        }

    if (! pinning.pin (core))
    {
        std::fprintf (stderr, "vocalynx-lv2-cost: cannot run on core %d\n", core);
        return std::nullopt;
    }

    // The warm-up pass delivers the settings and lets the smoothers settle.
    for (auto& entry : entries)
        timedPass (entry.run, entry.condition.take);

    // Each round runs everything once, in the opposite order to the round
    // before, so a slow drift of the machine's load falls on all alike.
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // With three entries the warm-up runs 0, 1, 2, the first round 2, 1, 0 and the second
            // 0, 1, 2 again.
            auto& entry = entries[round % 2 == 0 ? entries.size() - 1 - i : i];
            timedPass (entry.run, entry.condition.take);
        }

    pinning.release();

    std::vector<Measurement> results;
    for (auto& entry : entries)
    {
        const double rate = entry.condition.rate;
        const double takeSeconds = (double) entry.condition.take.size() / rate;
        const double blockSeconds = entry.condition.block / rate;
        auto& passes = entry.run.passCpuSeconds;
        passes.erase (passes.begin()); // the warm-up pass
        const auto& least = entry.run.leastBlockSeconds;
        // The costliest position of the take once chance delays are gone. At 48 kHz a block of 512
        // lasts 10.67 ms, so a worst block of 0.32 ms gives a share of 0.03, printed as 3 %.
        const double worst = *std::max_element (least.begin(), least.end());
        const auto conditionIndex = (size_t) (&entry.condition - conditions.data());
        results.push_back ({ conditionIndex, rate, entry.condition.block, entry.contender.label, median (passes) / takeSeconds, worst / blockSeconds });
    }
    return results;
}

std::string ratio (double value, double reference)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value / reference);
    return text;
}

void printTable (const std::vector<Measurement>& results, const std::vector<Contender>& contenders)
{
    // The results follow the order of the conditions and, within one, that of the contenders, so
    // the first row belongs to the first rate and block size.
    const auto& reference = results.front();
    const auto firstPeer = std::find_if (contenders.begin(), contenders.end(), [] (const Contender& c) { return c.preset == nullptr; });
    const std::string peerLabel = firstPeer != contenders.end() ? firstPeer->label : "";

    std::printf ("\n| rate | block | plug-in | CPU s per s of audio | worst block | vs %s | vs %s | vs own at %.0f Hz, %d |\n",
                 contenders.front().label.c_str(), peerLabel.empty() ? "peer" : peerLabel.c_str(), reference.rate, reference.block);
    std::printf ("|---|---|---|---|---|---|---|---|\n");

    for (const auto& row : results)
    {
        // Every contender was measured under every condition, so the lookups for the first
        // contender and for the row's own label find a row. Only the peer can be absent, and its
        // column then shows a dash.
        const auto findRow = [&] (size_t condition, const std::string& label) -> const Measurement* {
            for (const auto& other : results)
                if (other.condition == condition && other.label == label)
                    return &other;
            return nullptr;
        };
        // The first contender is Hard Tune unless --only-everything-on left it out; the column's
        // heading uses the same label, so the two agree.
        const auto* hardTune = findRow (row.condition, contenders.front().label);
        const auto* peer = peerLabel.empty() ? nullptr : findRow (row.condition, peerLabel);
        const auto* own = findRow (reference.condition, row.label);

        std::printf ("| %.0f Hz | %d | %s | %.5f | %.2f %% | %s | %s | %s |\n", row.rate, row.block, row.label.c_str(), row.cpuPerSecond,
                     100.0 * row.worstBlockShare, ratio (row.cpuPerSecond, hardTune->cpuPerSecond).c_str(),
                     peer != nullptr ? ratio (row.cpuPerSecond, peer->cpuPerSecond).c_str() : "-",
                     ratio (row.cpuPerSecond, own->cpuPerSecond).c_str());
    }
}

void sleepFor (double seconds)
{
    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    const auto whole = (time_t) seconds;
    deadline.tv_sec += whole;
    deadline.tv_nsec += (long) ((seconds - (double) whole) * 1.0e9);
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
}

// In a child process of its own, so that no other plug-in's threads are
// counted and the framework starts afresh for each.
void reportIdle (const Contender& contender, double rate, int block, double seconds)
{
    // fork copies the unwritten output buffer as well, so without this the text printed so far
    // could appear once more from the child.
    std::fflush (stdout);
    const pid_t child = fork();
    if (child != 0)
    {
        // Waiting here runs the children one after another, which keeps their table rows in order.
        // The status is not used, so a plug-in that fails does not stop the ones after it.
        int status = 0;
        waitpid (child, &status, 0);
        return;
    }

    const auto instance = instantiate (contender, rate, block);
    if (instance == nullptr)
        _exit (1);

    // Taken after the plug-in is activated, so the cost of starting up is left out of the
    // differences.
    const auto before = costhost::threadsOfThisProcess();
    sleepFor (seconds);
    const auto after = costhost::threadsOfThisProcess();

    int threadsShown = 0;
    for (const auto& thread : after)
    {
        // On Linux the main thread's id equals the process id, and fork leaves the child with just
        // that one thread, so any other was started by the plug-in.
        if (thread.threadId == getpid())
            continue; // the host's own thread, asleep
        // A thread that appeared during the sleep has no earlier reading and is compared with this
        // default one.
        costhost::ThreadActivity start;
        for (const auto& earlier : before)
            if (earlier.threadId == thread.threadId)
                start = earlier;
        // Context switches stand for wake-ups: 300 of them in 10 s print as 30.0. The time is in
        // nanoseconds, so 5000000 over 10 s print as 0.050 %.
        std::printf ("| %s | %s (%d) | %.1f | %.3f %% |\n", contender.label.c_str(), thread.name.c_str(), thread.threadId,
                     (double) (thread.contextSwitches - start.contextSwitches) / seconds,
                     100.0 * 1.0e-9 * (double) (thread.cpuNanoseconds - start.cpuNanoseconds) / seconds);
        ++threadsShown;
    }
    if (threadsShown == 0)
        std::printf ("| %s | no thread of its own | 0 | 0 %% |\n", contender.label.c_str());
    // _exit does not flush the standard streams, so the rows would be lost without this. It also
    // skips the exit handlers and static destructors that the child inherited from the parent.
    std::fflush (stdout);
    _exit (0);
}
} // namespace

// Exits with 2 for bad arguments, 1 when a plug-in, a take or the core cannot be used, and 0
// otherwise.
int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    if (! options)
        return 2;

    costhost::World build (options->bundle);
    costhost::World system;
    const auto contenders = gatherContenders (*options, build, system);
    if (! contenders)
        return 1;

    const double firstRate = options->rates.front();
    const int firstBlock = options->blocks.front();

    // Returns before a take is loaded or a core chosen, so the input file, --cpu and --rounds have
    // no effect on the idle report.
    if (options->idleSeconds)
    {
        std::printf ("Idle: each plug-in instantiated and activated at %.0f Hz, then %.0f s with no block processed.\n\n", firstRate,
                     *options->idleSeconds);
        std::printf ("| plug-in | thread | wake-ups per s | CPU |\n|---|---|---|---|\n");
        for (const auto& contender : *contenders)
            reportIdle (contender, firstRate, firstBlock, *options->idleSeconds);
        return 0;
    }

    const CorePinning pinning;
    const int core = options->cpu.value_or (pinning.lastAllowedCore());
    std::vector<std::vector<float>> takes;
    for (const double rate : options->rates)
    {
        // One take per rate, shared by all block sizes at that rate.
        auto take = loadTake (options->input, rate);
        if (! take)
            return 1;
        takes.push_back (std::move (*take));
    }

    // Built only once takes is complete: each condition refers to an element of it, and adding
    // another take could move them all.
    std::vector<Condition> conditions;
    for (size_t i = 0; i < options->rates.size(); ++i)
        for (const int block : options->blocks)
            conditions.push_back ({ options->rates[i], block, takes[i] });

    // Progress goes to stderr, so that stdout holds only the report and can be redirected to a
    // file.
    std::fprintf (stderr, "measuring...\n");
    const auto results = measure (*contenders, conditions, options->rounds, pinning, core);
    if (! results)
        return 1;

    // The length at the first rate. Takes at other rates may differ a little, as each is cut to
    // whole granules at its own rate.
    const double takeSeconds = (double) takes.front().size() / firstRate;
    std::printf ("Input: %s, %.2f s. Core %d only; %d rounds after a warm-up pass, all plug-ins at all rates and block sizes taking turns.\n",
                 options->input.empty() ? "generated sung phrase" : options->input.c_str(), takeSeconds, core, options->rounds);
    std::printf ("CPU: the host thread's CPU time over a pass of the take (median of the rounds) per second of audio.\n");
    std::printf ("Worst block: for each block the least time over the rounds, the largest of those, as a share of a block's duration.\n");
    printTable (*results, *contenders);
    return 0;
}
