#pragma once

#include <string>
#include <vector>

// 32-bit float WAV files, the format the DAW tests hand to Ardour as a region
// and ask back from its export. Broadcast-wave chunks are stepped over.
namespace wavefile
{
using Channels = std::vector<std::vector<float>>;

bool writeFloat (const std::string& path, const Channels& channels, int sampleRate);

// The channels of a float WAV file; none when it cannot be read as one.
Channels readFloat (const std::string& path);
} // namespace wavefile
