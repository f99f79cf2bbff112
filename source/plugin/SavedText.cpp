#include "SavedText.h"

#include <algorithm>
#include <cstdint>

namespace
{
using std::string_view;

// A UTF-8 sequence as the standard allows it after its first byte: how many
// bytes it has in all (0: no sequence starts so), and the range of its second
// byte, which rules out overlong forms, surrogates and code points above
// U+10FFFF.
struct Utf8Sequence
{
    int length;
    uint8_t secondLowest, secondHighest;
};

Utf8Sequence utf8SequenceFrom (uint8_t first)
{
    if (first < 0x80)
        return { 1, 0, 0 };
    if (first >= 0xc2 && first <= 0xdf)
        return { 2, 0x80, 0xbf };
    if (first == 0xe0)
        return { 3, 0xa0, 0xbf };
    if (first == 0xed)
        return { 3, 0x80, 0x9f };
    if (first >= 0xe1 && first <= 0xef)
        return { 3, 0x80, 0xbf };
    if (first == 0xf0)
        return { 4, 0x90, 0xbf };
    if (first >= 0xf1 && first <= 0xf3)
        return { 4, 0x80, 0xbf };
    if (first == 0xf4)
        return { 4, 0x80, 0x8f };
    return { 0, 0, 0 };
}

// Whether text up to its first 0 byte, where the framework stops reading, is
// strict UTF-8. The framework's own check lets overlong forms through, which
// it then writes back otherwise than it read them.
bool isStrictUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size() && text[i] != 0;)
    {
        const auto sequence = utf8SequenceFrom ((uint8_t) text[i]);
        if (sequence.length == 0 || text.size() - i < (size_t) sequence.length)
            return false;

        for (int k = 1; k < sequence.length; ++k)
        {
            const auto byte = (uint8_t) text[i + (size_t) k];
            const auto lowest = k == 1 ? sequence.secondLowest : (uint8_t) 0x80;
            const auto highest = k == 1 ? sequence.secondHighest : (uint8_t) 0xbf;
            if (byte < lowest || byte > highest)
                return false;
        }

        i += (size_t) sequence.length;
    }

    return true;
}

// The text as far as the framework reads it: up to its first 0 byte.
string_view upToFirstZero (string_view text)
{
    return text.substr (0, text.find ('\0'));
}

bool startsWith (string_view text, size_t position, string_view prefix)
{
    return text.compare (position, prefix.size(), prefix) == 0;
}

// Where the markup that opens at the position ends, just past its closing
// text, or npos when it never ends.
size_t pastClosing (string_view text, size_t position, string_view closing)
{
    const auto found = text.find (closing, position);
    return found == string_view::npos ? found : found + closing.size();
}

// The '>' that ends the tag opening at the position; one inside a quoted
// attribute value does not end it.
size_t endOfTag (string_view text, size_t position)
{
    char quote = 0;

    for (auto i = position; i < text.size(); ++i)
    {
        if (quote != 0)
            quote = text[i] == quote ? 0 : quote;
        else if (text[i] == '"' || text[i] == '\'')
            quote = text[i];
        else if (text[i] == '>')
            return i;
    }

    return string_view::npos;
}

// Counts the levels of elements as the parser descends into them. Comments,
// character data and processing instructions are stepped over whole; a
// document type is refused, since its declarations could hide markup from
// the count and saved text never has one. Closing tags are counted as the
// parser takes them, whatever their names.
bool nestsNoDeeperThan (string_view text, int deepest)
{
    int depth = 0;

    for (auto i = text.find ('<'); i != string_view::npos; i = text.find ('<', i))
    {
        if (startsWith (text, i, "<!--"))
            i = pastClosing (text, i, "-->");
        else if (startsWith (text, i, "<![CDATA["))
            i = pastClosing (text, i, "]]>");
        else if (startsWith (text, i, "<?"))
            i = pastClosing (text, i, "?>");
        else if (startsWith (text, i, "<!"))
            return false;
        else if (startsWith (text, i, "</"))
        {
            depth = depth > 0 ? depth - 1 : 0;
            i += 2;
        }
        else
        {
            if (++depth > deepest)
                return false;

            i = endOfTag (text, i + 1);
            if (i != string_view::npos && text[i - 1] == '/')
                --depth;
        }

        if (i == string_view::npos)
            return true;
    }

    return true;
}

// Text after a processing instruction inside an element sends the parser
// into a loop it never leaves, as in "<a><?x?>b</a>". Saved text holds no
// processing instruction but the declaration in front of the root element.
bool hasNoInstructionInsideTheRoot (string_view text)
{
    for (auto start = text.find ('<'); start != string_view::npos; start = text.find ('<', start + 1))
        if (start + 1 < text.size() && text[start + 1] != '?' && text[start + 1] != '!')
            return text.find ("<?", start) == string_view::npos;

    return true;
}

bool isDecimalDigit (char c)
{
    return c >= '0' && c <= '9';
}

// The framework's decoder takes every character from '+' to 'z' as a digit
// of six bits and steps over anything else.
bool isBase64Digit (char c)
{
    return c >= '+' && c <= 'z';
}

constexpr size_t hostStateHeaderSize = 8; // magic number, stored length
constexpr size_t storedLengthOffset = 4;

uint32_t littleEndian32 (const unsigned char* bytes)
{
    return (uint32_t) bytes[0] | (uint32_t) bytes[1] << 8 | (uint32_t) bytes[2] << 16 | (uint32_t) bytes[3] << 24;
}

constexpr size_t longestByteCount = 10; // digits of the largest 32-bit count
constexpr uint64_t bitsPerDigit = 6;
constexpr uint64_t bitsPerByte = 8;
} // namespace

// The parser steps over malformed UTF-8 sequences, past the end of the text
// when one comes last; saved text is UTF-8.
bool isSafeToParse (string_view text)
{
    const auto read = upToFirstZero (text);
    return isStrictUtf8 (read) && hasNoInstructionInsideTheRoot (read) && nestsNoDeeperThan (read, deepestSavedNesting);
}

bool isSafeHostState (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= (int) hostStateHeaderSize)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto held = (size_t) sizeInBytes - hostStateHeaderSize;
    const auto storedLength = (int32_t) littleEndian32 (bytes + storedLengthOffset);
    const auto length = storedLength < 0 ? 0 : std::min (held, (size_t) storedLength);
    return isSafeToParse ({ reinterpret_cast<const char*> (bytes) + hostStateHeaderSize, length });
}

bool hasSoundByteCount (string_view base64Block)
{
    const auto text = upToFirstZero (base64Block);
    const auto dot = text.find ('.');

    if (dot == string_view::npos)
        return true;

    if (dot == 0 || dot > longestByteCount)
        return false;

    uint64_t claimed = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (! isDecimalDigit (text[i]))
            return false;

        claimed = claimed * 10 + (uint64_t) (text[i] - '0');
    }

    uint64_t digits = 0;
    for (auto c : text.substr (dot + 1))
        if (isBase64Digit (c))
            ++digits;

    return claimed <= (digits * bitsPerDigit + bitsPerByte - 1) / bitsPerByte;
}
