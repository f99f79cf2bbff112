// Compiles with the engine's view of the framework: the engine needs nothing more.
#include <engine/VoiceEngine.h>
