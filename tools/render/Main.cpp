/*
 * Turns the command line into render options, runs either a batch or a single session with them,
 * and reports the outcome as the exit code: 0 for success, 1 for a failed run, 2 for arguments
 * that do not parse.
 */
#include "BatchRender.h"
#include "InterruptCleanup.h"
#include "CommandLine.h"
#include "RenderSession.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

int fail (const juce::String& message, int exitCode)
{
    std::cerr << "vocalynx-render: " << message << std::endl;
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree expects the framework's message system.
    juce::ScopedJuceInitialiser_GUI framework;
    render::InterruptCleanup::installHandlers();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    render::RenderOptions options;

    if (auto parsed = render::parseCommandLine (arguments, options); parsed.failed())
        return fail (parsed.getErrorMessage(), exitUsage);

    // A request for help goes to the session even when the options describe a batch.
    if (options.isBatch() && ! options.help)
    {
        // The options are moved away here, so nothing in this branch may read them afterwards.
        render::BatchRender batch (std::move (options));

        if (auto result = batch.run(); result.failed())
            return fail (result.getErrorMessage(), exitFailure);

        return 0;
    }

    render::RenderSession session (std::move (options));

    if (auto result = session.run(); result.failed())
        return fail (result.getErrorMessage(), exitFailure);

    return 0;
}
