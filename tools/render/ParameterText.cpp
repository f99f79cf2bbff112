/*
 * Converts the text given for a plugin parameter into a plain value, and builds the range and
 * default texts shown for it. parsePlainValue picks a parser by the parameter's JUCE class, and
 * each parser writes plainValue only when it succeeds, so the caller's variable is unchanged after
 * a failure. Refused text ends in notAccepted when it cannot be read as a value, and in
 * outsideRange when it is a number the parameter does not allow. outsideRange builds on
 * describeRange, so error messages and range listings use the same wording.
 */
#include "ParameterText.h"

#include <cmath>
#include <cstdlib>

namespace render
{
namespace
{
constexpr int longestValueText = 1024;
constexpr int decimalsShown = 4;

// The number at the start of the text and what follows it. False when the
// text does not start with a finite number.
bool splitLeadingNumber (const juce::String& text, double& number, juce::String& rest)
{
    // Kept in a local because strtod sets end to point into this buffer, which has to live until
    // the rest is copied out. For "20 ms" the number is 20 and the rest is "ms".
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    number = std::strtod (utf8.c_str(), &end);

    // strtod leaves end at the start when it reads no number. It also accepts "inf" and "nan" and
    // turns overflow into infinity, which the finite check refuses. The number is already
    // overwritten by then, so callers may use it only after a true result.
    if (end == utf8.c_str() || ! std::isfinite (number))
        return false;

    rest = juce::String::fromUTF8 (end).trim();
    return true;
}

bool isPlainNumber (const juce::String& text, double& number)
{
    juce::String rest;
    return splitLeadingNumber (text, number, rest) && rest.isEmpty();
}

bool isWholeNumber (double number)
{
    // Subtracting the floor leaves a fraction from 0 up to 1 for negative numbers too: 2.5 gives
    // 0.5, and -1.5 gives -1.5 - (-2) = 0.5.
    return number - std::floor (number) <= 0.0;
}

juce::String formatNumber (double value)
{
    // Rounding to a few decimals hides float noise, so 0.1f reads "0.1".
    auto text = juce::String (value, decimalsShown);

    // Zeros are trimmed only after a decimal point, so "400.0000" becomes "400." and then "400";
    // without the check a plain "400" would shrink to "4".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A tiny negative value such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
    return text == "-0" ? "0" : text;
}

juce::Result outsideRange (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    auto range = describeRange (parameter);

    // Choices and switches can also be given as numbers, so the allowed indices go before the
    // names: 12 choices give "0 to 11 (...)".
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        range = "0 to " + juce::String (choice->choices.size() - 1) + " (" + range + ")";
    else if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        range = "0 or 1 (" + range + ")";

    return juce::Result::fail ("value " + text.trim() + " for " + parameter.paramID + " is outside its range " + range);
}

juce::Result notAccepted (const juce::RangedAudioParameter& parameter, const juce::String& text, const juce::String& accepted)
{
    return juce::Result::fail ("\"" + text + "\" is not a value " + parameter.paramID + " accepts: " + accepted);
}

juce::Result parseFloat (const juce::AudioParameterFloat& parameter, const juce::String& text, float& plainValue)
{
    const auto label = parameter.getLabel();
    double number = 0.0;
    juce::String rest;

    // The only text allowed after the number is the parameter's own unit, in any case. With an
    // empty label the comparison fails for any leftover text, so such a parameter takes a bare
    // number.
    if (! splitLeadingNumber (text, number, rest) || ! (rest.isEmpty() || rest.equalsIgnoreCase (label)))
        return notAccepted (parameter, text, label.isEmpty() ? "give a number" : "give a number in " + label);

    const auto& range = parameter.getNormalisableRange();

    if (number < (double) range.start || number > (double) range.end)
        return outsideRange (parameter, text);

    // The value is not snapped to the range's interval, so a number between two steps is passed on
    // as given.
    plainValue = (float) number;
    return juce::Result::ok();
}

bool isSigned (const juce::String& text)
{
    return text.startsWithChar ('+') || text.startsWithChar ('-');
}

// The choice whose text starts with the given word, as "+3" names "+3 steps".
int indexOfChoiceStartingWith (const juce::AudioParameterChoice& parameter, const juce::String& word)
{
    // The whole first word has to match, so "+1" does not pick "+12 steps". When several choices
    // share a first word, the first in the list wins.
    for (int i = 0; i < parameter.choices.size(); ++i)
        if (parameter.choices[i].upToFirstOccurrenceOf (" ", false, false) == word)
            return i;

    return -1;
}

// A signed number names the choice that starts with it, such as a harmony
// interval of "+3 steps"; only an unsigned number is an index into the list.
juce::Result parseChoice (const juce::AudioParameterChoice& parameter, const juce::String& text, float& plainValue)
{
    const auto word = text.trim();
    // Names are tried before numbers, so a choice whose text is itself a number is found by that
    // text and not taken as an index.
    auto index = parameter.choices.indexOf (word, true);

    if (index < 0 && isSigned (word))
        index = indexOfChoiceStartingWith (parameter, word);

    if (index >= 0)
    {
        plainValue = (float) index;
        return juce::Result::ok();
    }

    double number = 0.0;

    // A signed number that names no choice stops here; otherwise "+3" would go on to be read as
    // index 3. The message therefore does not offer an index.
    if (isSigned (word) && isPlainNumber (word, number))
        return notAccepted (parameter, text, "one of " + parameter.choices.joinIntoString (", "));

    if (! isPlainNumber (text, number))
        return notAccepted (parameter, text, "one of " + parameter.choices.joinIntoString (", ") + " or an index 0 to " + juce::String (parameter.choices.size() - 1));

    // With 12 choices, 11 and "11.0" pass while 12 and 2.5 fail, so the cast below yields a valid
    // index.
    if (! isWholeNumber (number) || number < 0.0 || number >= (double) parameter.choices.size())
        return outsideRange (parameter, text);

    plainValue = (float) number;
    return juce::Result::ok();
}

juce::Result parseBool (const juce::AudioParameterBool& parameter, const juce::String& text, float& plainValue)
{
    static const juce::StringArray onWords { "on", "yes", "true" };
    static const juce::StringArray offWords { "off", "no", "false" };

    const auto word = text.trim();
    double number = 0.0;

    // The words are compared without regard to case. Of the numbers only 0 and 1 pass: "0.5" and
    // "2" are reported as outside the range, while "maybe" is reported as not accepted.
    if (onWords.contains (word, true))
        plainValue = 1.0f;
    else if (offWords.contains (word, true))
        plainValue = 0.0f;
    else if (! isPlainNumber (word, number))
        return notAccepted (parameter, text, "On or Off");
    else if (isWholeNumber (number) && (number >= 0.0 && number <= 1.0))
        plainValue = (float) number;
    else
        return outsideRange (parameter, text);

    return juce::Result::ok();
}
} // namespace

juce::Result parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& plainValue)
{
    // Caught here so that an empty value gets its own message instead of a parser's list of
    // accepted texts.
    if (text.trim().isEmpty())
        return juce::Result::fail ("no value given for " + parameter.paramID);

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return parseChoice (*choice, text, plainValue);

    if (auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (&parameter))
        return parseBool (*toggle, text, plainValue);

    if (auto* number = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return parseFloat (*number, text, plainValue);

    // Other parameter classes, such as juce::AudioParameterInt, end here; supporting one takes a
    // parser above and, if its range reads differently, a case in describeRange.
    return juce::Result::fail (parameter.paramID + " cannot be set from the command line");
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (", ");

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "Off, On";

    const auto& range = parameter.getNormalisableRange();
    const auto label = parameter.getLabel();
    auto text = formatNumber (range.start) + " to " + formatNumber (range.end) + (label.isEmpty() ? "" : " " + label);

    // An interval of 0 means a continuous range in JUCE, so no step is mentioned.
    if (range.interval > 0.0f)
        text << ", step " << formatNumber (range.interval);

    return text;
}

juce::String defaultValueText (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue and getText both work on the normalised 0 to 1 value, so no conversion to
    // plain units is needed here.
    return parameter.getText (parameter.getDefaultValue(), longestValueText);
}
} // namespace render
