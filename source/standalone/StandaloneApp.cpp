// The stand-alone program: the framework's stand-alone window (audio and MIDI
// device settings, JACK or ALSA) around the plug-in's editor. It differs from
// the framework's own application only in that it says in the window title
// when no audio device is open, so that a singer who starts it without a
// sound card or JACK server sees why nothing is heard.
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

#include <iostream>

namespace vocalynx
{
class StandaloneApp final : public juce::JUCEApplication, private juce::ChangeListener
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    // The const return types are the framework's signatures.
    const juce::String getApplicationName() override { return JucePlugin_Name; }             // NOLINT(readability-const-return-type)
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; } // NOLINT(readability-const-return-type)
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.getUserSettings(), false);
        window->getDeviceManager().addChangeListener (this);
        showDeviceStatus();
        window->setVisible (true);
    }

    void shutdown() override
    {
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

    void changeListenerCallback (juce::ChangeBroadcaster*) override { showDeviceStatus(); }

    void showDeviceStatus()
    {
        const bool hasDevice = window->getDeviceManager().getCurrentAudioDevice() != nullptr;
        window->setName (hasDevice ? getApplicationName() : getApplicationName() + noDeviceNotice);

        if (! hasDevice && ! toldOnTheConsole)
            std::cerr << getApplicationName() << ": no audio device could be opened; choose one under Options, Audio/MIDI Settings\n";
        toldOnTheConsole = toldOnTheConsole || ! hasDevice;
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    bool toldOnTheConsole = false;
};
} // namespace vocalynx

JUCE_CREATE_APPLICATION_DEFINE (vocalynx::StandaloneApp)
