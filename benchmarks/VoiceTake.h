#pragma once

#include <vector>

// The take every benchmark feeds the plug-in when it is given none: a sung
// phrase in C major with vibrato and a little breath, every note a little
// off, long enough that a loop over it does not repeat a short pattern.
std::vector<float> sungPhrase (double sampleRate);
