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

// Why the text cannot be read, or nothing when it can.
juce::String problemWith (const juce::String& text)
{
    if (! isSafeToParse ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }))
        return "it is not UTF-8 XML of nesting the program reads";

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (settingsTag))
        return "it is not a settings file";

    for (const auto* value : xml->getChildWithTagNameIterator (valueTag))
        if (value->getStringAttribute (nameAttribute) == pluginStateName
            && ! hasSoundByteCount (value->getStringAttribute (valueAttribute).toStdString()))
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
