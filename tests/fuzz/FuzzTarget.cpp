#include "FuzzTarget.h"

#include "support/ProcessorChecks.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing
{
// Never shut down: libFuzzer ends the process with exit(), and the
// framework's own statics may be gone before a static of ours would be.
void initialiseFramework()
{
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
}

void abortUnlessSound (VocalynxProcessor& processor, const char* afterWhat)
{
    if (const auto problem = checks::firstProblem (processor); problem.isNotEmpty())
    {
        std::fprintf (stderr, "after %s: %s\n", afterWhat, problem.toRawUTF8());
        std::abort();
    }
}
} // namespace fuzzing
