// The stand-alone program: the framework's stand-alone window (audio and MIDI
// device settings, JACK or ALSA) around the plug-in's editor. It differs from
// the framework's own application in that it says in the window title when
// no audio device is open, so that a singer who starts it without a sound
// card or JACK server sees why nothing is heard; that it answers --help and
// --version, and explains a missing display, without opening a window; that
// a settings file it cannot read is kept aside instead of being overwritten;
// and that SIGTERM, SIGHUP and SIGINT save the settings as quitting does.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_MAJOR_VERSION >= 8
 #include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#else
 #include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#endif

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "SettingsCheck.h"
#include "StopSignals.h"

#include <dlfcn.h>
#include <iostream>

namespace vocalynx
{
namespace
{
constexpr int exitFailure = 1;

// Whether an X display can be opened. The framework's windowing dereferences
// the display it failed to open, so the program asks first, through the
// same library the framework loads at run time.
bool canOpenDisplay()
{
    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto* openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
    auto* closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (library, "XCloseDisplay"));
    auto* display = openDisplay != nullptr && closeDisplay != nullptr ? openDisplay (nullptr) : nullptr;

    if (display != nullptr)
        closeDisplay (display);

    ::dlclose (library);
    return display != nullptr;
}

juce::String usageText (const juce::String& name)
{
    return "Usage: " + name.toLowerCase() + " [--help | --version]\n"
           + "Starts " + name + " in a window of its own, with the audio and MIDI devices chosen under Options.\n"
           + "It needs a graphical session (an X display); settings are kept in ~/.config/" + name + ".settings.\n";
}
} // namespace

class StandaloneApp final : public juce::JUCEApplication, private juce::ChangeListener, private juce::Timer
{
public:
    StandaloneApp()
    {
        settingsOptions.applicationName = getApplicationName();
        settingsOptions.filenameSuffix = ".settings";
        settingsOptions.folderName = "~/.config";
        settings.setStorageParameters (settingsOptions);
    }

    // The const return types are the framework's signatures.
    const juce::String getApplicationName() override { return JucePlugin_Name; }             // NOLINT(readability-const-return-type)
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; } // NOLINT(readability-const-return-type)
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        if (answeredWithoutAWindow (commandLine))
            return;

        // Noted from the start, so that a stop asked for while the window
        // is still being made ends the program through the same save.
        StopSignals::install();

        if (const auto problem = keepUnreadableSettingsAside (settingsOptions.getDefaultFile()); problem.isNotEmpty())
            std::cerr << getApplicationName() << ": " << problem << "\n";

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.getUserSettings(), false);
        window->getDeviceManager().addChangeListener (this);
        showDeviceStatus();
        window->setVisible (true);

        startTimer (stopSignalPollMilliseconds);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener (this);
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        quit();
    }

private:
    static constexpr const char* noDeviceNotice = " - no audio device: choose one under Options, Audio/MIDI Settings";
    static constexpr int stopSignalPollMilliseconds = 100;

    // --help, --version and a missing display end the program before any
    // window or device is opened.
    bool answeredWithoutAWindow (const juce::String& commandLine)
    {
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);

        if (arguments.contains ("--help") || arguments.contains ("-h"))
            std::cout << usageText (getApplicationName());
        else if (arguments.contains ("--version"))
            std::cout << getApplicationName() << " " << getApplicationVersion() << "\n";
        else if (! canOpenDisplay())
        {
            const auto* display = std::getenv ("DISPLAY");
            std::cerr << getApplicationName() << ": cannot open the X display "
                      << (display != nullptr && *display != 0 ? "\"" + juce::String (display) + "\"" : juce::String ("(DISPLAY is not set)"))
                      << "; the stand-alone program needs a graphical session\n";
            setApplicationReturnValue (exitFailure);
        }
        else
            return false;

        quit();
        return true;
    }

    void timerCallback() override
    {
        if (StopSignals::received())
        {
            stopTimer();
            systemRequestedQuit();
        }
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { showDeviceStatus(); }

    void showDeviceStatus()
    {
        const bool hasDevice = window->getDeviceManager().getCurrentAudioDevice() != nullptr;
        window->setName (hasDevice ? getApplicationName() : getApplicationName() + noDeviceNotice);

        if (! hasDevice && ! toldOnTheConsole)
            std::cerr << getApplicationName() << ": no audio device could be opened; choose one under Options, Audio/MIDI Settings\n";
        toldOnTheConsole = toldOnTheConsole || ! hasDevice;
    }

    juce::PropertiesFile::Options settingsOptions;
    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    bool toldOnTheConsole = false;
};
} // namespace vocalynx

JUCE_CREATE_APPLICATION_DEFINE (vocalynx::StandaloneApp)
