/*
 * Opens the plugin's editor in a real window on an X display while a second thread feeds audio to
 * the same instance, then captures the screen and checks size and background colour. The main
 * thread builds the window, resizes the editor and pumps messages; AudioFeeder loops a synthetic
 * take through processBlock. The order of declaration matters: the feeder is destroyed first,
 * which joins its thread before the window, the editor and the instance go away.
 */
#include "HostedPlugin.h"
#include "ScreenCapture.h"
#include "support/HostClosedEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A sung-sounding take: a few harmonics with vibrato gliding between notes.
std::vector<float> sungTake (double sampleRate, double seconds)
{
    // The phase is accumulated sample by sample, so the wave stays continuous when the pitch
    // changes. Notes are MIDI numbers with 69 at 440 Hz, which puts 57.3 at about 224 Hz. They
    // change every 0.8 s and wrap after 3.2 s.
    std::vector<float> take ((size_t) (sampleRate * seconds));
    const float notes[] = { 57.3f, 59.8f, 61.1f, 64.2f };
    double phase = 0.0;
    for (size_t n = 0; n < take.size(); ++n)
    {
        const double t = (double) n / sampleRate;
        const float note = notes[(size_t) (t / 0.8) % 4] + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t);
        const double hz = 440.0 * std::exp2 ((note - 69.0) / 12.0);
        phase += 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        take[n] = (float) (0.2 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
    }
    return take;
}

// Plays the take in a loop from its own thread until destroyed. The take must not be empty,
// because its size is the divisor of the wrap-around.
class AudioFeeder
{
public:
    AudioFeeder (juce::AudioPluginInstance& pluginToFeed, std::vector<float> takeToPlay)
        : plugin (pluginToFeed), take (std::move (takeToPlay)), thread ([this] { run(); }) {}

    ~AudioFeeder()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        size_t position = 0;
        while (running.load())
        {
            // The buffer is refilled for each block because processBlock writes its output over
            // the input.
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (c, n, take[(position + (size_t) n) % take.size()]);
            position += 512;
            plugin.processBlock (buffer, midi);
            // A block of 512 samples lasts about 10.7 ms at 48 kHz, so this pause keeps the feed
            // near real time.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<float> take;
    std::atomic<bool> running { true };
    // Declared last so that the take and the running flag are initialised before the thread starts
    // to read them.
    std::thread thread;
};

juce::File screenshotFolder()
{
    auto folder = juce::File (VOCALYNX_TEST_OUTPUT_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (HostedEditor, OpensInARealWindowAndShowsTheLiveVoice)
{
    if (! ScreenCapture::displayAvailable())
        GTEST_SKIP() << "no X display; this test runs under xvfb-run";

    auto instance = HostedPlugin::load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    HostClosedEditor<> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 830);

    ScreenCapture::tolerateXErrors();
    juce::DocumentWindow window ("Vocalynx", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    // The window does not take ownership of the editor, and the second argument makes it follow
    // the editor's size.
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);

    AudioFeeder feeder (*instance, sungTake (48000.0, 4.0));

    struct Shot
    {
        const char* name;
        int width, height;
    };

    // Each shot follows a resize by the host. JUCE 8's hosting code maps its
    // embedding window only when the size changes, so a shot at the size the
    // editor opened with would show the empty host window.
    for (const auto& shot : { Shot { "editor-75.png", 750, 622 }, Shot { "editor-100.png", 1000, 830 } })
    {
        editor->setSize (shot.width, shot.height);
        HostedPlugin::pumpMessages (2500);

        // The 1000 : 830 aspect ratio that the editor keeps cannot give
        // every size exactly; the framework may settle one pixel off.
        EXPECT_NEAR (editor->getWidth(), shot.width, 1) << shot.name;
        EXPECT_NEAR (editor->getHeight(), shot.height, 1) << shot.name;

        const auto image = ScreenCapture::grab (editor->getScreenBounds());
        ASSERT_TRUE (image.isValid()) << shot.name;
        EXPECT_EQ (image.getWidth(), editor->getWidth());

        const auto file = screenshotFolder().getChildFile (shot.name);
        // A FileOutputStream appends to an existing file, so an old picture would otherwise stay
        // in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << shot.name;

        // The window background is the red gradient, not black or empty.
        const auto background = image.getPixelAt (image.getWidth() / 2, image.getHeight() - 3);
        // Both limits are needed: white would pass the red one, and black the green one.
        EXPECT_GT (background.getRed(), 120) << shot.name;
        EXPECT_LT (background.getGreen(), 60) << shot.name;
    }

    // The window lets go of the editor before the editor is deleted, so it keeps no pointer to a
    // dead component.
    window.clearContentComponent();
    editor.reset();
}
