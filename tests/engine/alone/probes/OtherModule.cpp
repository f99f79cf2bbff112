// Must not compile with the engine's view of the framework: no other module is there.
#include <juce_audio_processors/juce_audio_processors.h>
