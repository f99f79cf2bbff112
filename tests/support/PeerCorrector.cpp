/*
 * Runs a take through the fat1 plug-in and hands back its output cut to line up with the input.
 * The run goes from the bundle on disk to the plug-in, an instance and its controls, then streams
 * the take with its silent tail and reads the latency. Only an absent bundle counts as missing;
 * once it is found, each problem caught on the way is reported as a failure.
 */
#include "PeerCorrector.h"

#include <Lv2Host.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <filesystem>

namespace peer
{
namespace
{
constexpr int pitchClasses = 12;
constexpr float autoMode = 0.0f;

const char* const noteSymbols[pitchClasses] = { "m00", "m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m09", "m10", "m11" };

Render notInstalled (std::string why)
{
    Render render;
    render.missing = std::move (why);
    return render;
}

Render failed (std::string why)
{
    Render render;
    render.failure = std::move (why);
    return render;
}

// fat1's FFT library keeps its plans until the process ends. With the
// plug-in's library held mapped for the life of the process, the leak
// checker of the sanitizer builds names that library (whose suppression
// then applies) instead of a module already unloaded.
void keepLibraryMapped (const LilvPlugin& plugin)
{
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (&plugin)), nullptr);
    // The handle is dropped on purpose: RTLD_NODELETE keeps the library mapped even after the
    // plug-in instance has closed its own handle.
    if (path != nullptr)
        dlopen (path, RTLD_NOW | RTLD_NODELETE);
    lilv_free (path);
}
} // namespace

std::vector<float> withTail (const std::vector<float>& input)
{
    auto padded = input;
    padded.resize (input.size() + (size_t) tailSamples, 0.0f);
    return padded;
}

std::vector<float> linedUp (const std::vector<float>& output, int latency, std::size_t length)
{
    // Needs latency + length to be at most output.size(), which is not checked here. With latency
    // 3 and length 4 the result is output[3] to output[6].
    const auto first = output.begin() + latency;
    return { first, first + (std::ptrdiff_t) length };
}

Render fat1 (const std::vector<float>& input, double sampleRate, const Fat1Settings& settings)
{
    if (! std::filesystem::exists (std::filesystem::path (fat1Bundle) / "manifest.ttl"))
        return notInstalled (std::string (fat1Bundle) + " not found (Debian package x42-plugins)");

    lv2host::Bundle bundle (fat1Bundle);
    const auto* plugin = bundle.plugin (fat1Uri);
    if (plugin == nullptr)
        return failed (std::string (fat1Uri) + " is not in " + fat1Bundle);
    keepLibraryMapped (*plugin);

    lv2host::PortInstance instance (bundle, *plugin, sampleRate, blockSize);
    if (! instance.isValid())
        return failed ("fat1 did not instantiate at " + std::to_string (sampleRate) + " Hz");

    bool allSet = instance.setControl ("mode", autoMode) && instance.setControl ("filter", settings.filter)
                  && instance.setControl ("corr", settings.correction) && instance.setControl ("bias", settings.bias)
                  && instance.setControl ("fastmode", settings.fastMode ? 1.0f : 0.0f);
    // The call stands before && allSet, so each note switch is set even after an earlier one was
    // refused. With the mask 0xAB5, bit 1 is 0 and m01 is switched off, while bit 2 is 1 and m02
    // is on.
    for (int pitchClass = 0; pitchClass < pitchClasses; ++pitchClass)
        allSet = instance.setControl (noteSymbols[pitchClass], (settings.scaleMask >> pitchClass) & 1 ? 1.0f : 0.0f) && allSet;
    if (! allSet)
        return failed ("fat1 lacks one of the controls mode, filter, corr, bias, fastmode, m00 ... m11");

    const auto output = instance.process (withTail (input));
    const auto latency = instance.latency();
    // The upper bound keeps linedUp inside the padded output, which has just tailSamples more than
    // the input.
    if (! latency.has_value() || *latency < 0.0f || *latency > (float) tailSamples)
        return failed ("fat1 reported no usable latency");

    Render render;
    render.latency = (int) std::lround (*latency);
    render.output = linedUp (output, render.latency, input.size());
    return render;
}

} // namespace peer
