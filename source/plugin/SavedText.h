#pragma once

#include <string_view>

// Checks on text that comes back from outside (host states, preset files,
// the stand-alone program's settings) before the framework's readers see it.

// Whether the framework's XML parser can be trusted with the text: strict
// UTF-8 up to its first 0 byte, no processing instruction inside the root
// element, no document type, and elements nested no deeper than
// deepestSavedNesting. The parser recurses once per level of nesting, so
// deeper text would run it out of stack.
bool isSafeToParse (std::string_view text);

// Whether a host state in the framework's binary layout (magic number,
// stored length, XML text) holds text that is safe to parse, as far as the
// framework reads it: at most the stored length of what is there.
bool isSafeHostState (const void* data, int sizeInBytes);

// Deepest nesting of elements accepted; saved states nest two deep.
inline constexpr int deepestSavedNesting = 64;

// Whether a base-64 block in the framework's "<byte count>.<digits>" form,
// up to its first 0 byte, claims no more bytes than its digits hold. The
// framework's decoder allocates whatever count the text claims, so a
// negative or huge count ends the process. Text without a dot decodes to
// nothing and is harmless.
bool hasSoundByteCount (std::string_view base64Block);
