#include "support/ExternalTools.h"
#include "support/ReferencePitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The plumbing under the recorded-voice tests: a program that is not
// installed is told apart from one that fails, files never collide, and
// audio survives the trip through a file.
namespace
{
TEST (ExternalTools, AMissingProgramNamesItsPackageAndAPresentOneNothing)
{
    const auto missing = externaltools::missingProgram ("vocalynx-no-such-program", "vocalynx-no-such-package");
    EXPECT_TRUE (missing.contains ("vocalynx-no-such-program"));
    EXPECT_TRUE (missing.contains ("vocalynx-no-such-package"));
    EXPECT_TRUE (externaltools::missingProgram ("sh", "dash").isEmpty());
}

TEST (ExternalTools, AProgramThatFailsReportsItsExitCodeAndOutput)
{
    const auto failed = externaltools::run ({ "sh", "-c", "echo broken >&2; exit 3" });
    EXPECT_FALSE (failed.succeeded);
    EXPECT_TRUE (failed.problem.contains ("3"));
    EXPECT_TRUE (failed.problem.contains ("broken"));

    const auto succeeded = externaltools::run ({ "sh", "-c", "echo fine" });
    EXPECT_TRUE (succeeded.succeeded) << succeeded.problem;
    EXPECT_EQ (succeeded.output.trim(), "fine");
}

TEST (ExternalTools, ScratchFilesAreUniqueAndInsideTheProcessFolder)
{
    const auto folder = externaltools::scratchFolder();
    ASSERT_TRUE (folder.isDirectory());
    const auto first = externaltools::scratchFile ("take", ".wav");
    const auto second = externaltools::scratchFile ("take", ".wav");
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.isAChildOf (folder));
    EXPECT_TRUE (second.isAChildOf (folder));
}

TEST (ExternalTools, AudioComesBackFromAFileAsItWasWritten)
{
    std::vector<float> samples (4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * (float) std::sin (0.01 * (double) i * (double) i);
    const auto file = externaltools::scratchFile ("round-trip", ".wav");
    ASSERT_TRUE (externaltools::writeWav (file, samples, 44100.0));

    const auto audio = externaltools::readWav (file);
    EXPECT_EQ (audio.sampleRate, 44100.0);
    EXPECT_EQ (audio.samples, samples);

    EXPECT_TRUE (externaltools::readWav (externaltools::scratchFile ("absent", ".wav")).samples.empty());
}

// Praat refuses a take with no samples: that is a failure of the run, not a
// missing package, so a test fails on it instead of skipping.
TEST (ExternalTools, AnAnalysisThatGoesWrongIsAFailureNotAMissingPackage)
{
    const auto track = reference::analyse ({}, 48000.0);
    if (! track.missing.empty())
        GTEST_SKIP() << track.missing;
    EXPECT_FALSE (track.available());
    EXPECT_NE (track.failure.find ("praat failed"), std::string::npos) << track.failure;
}
} // namespace
