#include "SettingsCheck.h"

#include <plugin/SavedText.h>

namespace
{
// The framework's names in its settings files.
constexpr const char* settingsTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
constexpr const char* pluginStateName = "filterState";

constexpr const char* keptAsideSuffix = ".bad";

// Whether the saved plug-in state decodes, and holds text the plug-in's
// state restore accepts; one it refused would be replaced by the defaults
// at the next save.
bool isRestorable (const juce::String& base64Block)
{
    if (! hasSoundByteCount (base64Block.toStdString()))
        return false;

    juce::MemoryBlock state;
    state.fromBase64Encoding (base64Block);
    return isSafeHostState (state.getData(), (int) state.getSize());
}

// Why the text cannot be read, or nothing when it can.
juce::String problemWith (const juce::String& text)
{
    if (! isSafeToParse ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }))
        return "it is not UTF-8 XML that can be read safely";

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (settingsTag))
        return "it is not a settings file";

    for (const auto* value : xml->getChildWithTagNameIterator (valueTag))
        if (value->getStringAttribute (nameAttribute) == pluginStateName && ! isRestorable (value->getStringAttribute (valueAttribute)))
            return "its saved plug-in state is damaged";

    return {};
}
} // namespace

juce::String keepUnreadableSettingsAside (const juce::File& settingsFile)
{
    if (! settingsFile.existsAsFile() || settingsFile.getSize() == 0)
        return {};

    const auto problem = problemWith (settingsFile.loadFileAsString());

    if (problem.isEmpty())
        return {};

    const auto& path = settingsFile.getFullPathName();
    const juce::File keptAside (path + keptAsideSuffix);

    if (! (keptAside.deleteFile() && settingsFile.moveFileTo (keptAside)))
        return "the settings file " + path + " cannot be read (" + problem + ") nor kept aside as " + keptAside.getFullPathName()
               + "; starting with default settings";

    return "the settings file " + path + " cannot be read (" + problem + "); it is kept as " + keptAside.getFullPathName()
           + " and the program starts with default settings";
}
