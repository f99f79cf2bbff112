// The LV2 entry point: the framework's wrapper, handed on with two mends.
//
// The wrapper decodes the state string a host restores with
// MemoryBlock::fromBase64Encoding, which allocates the byte count written in
// front of the text before looking at the text: a negative or huge count
// throws std::bad_alloc out of the state interface's restore call and ends
// the host. The restore call here lets through to the wrapper only values
// whose byte count the text really holds; any other value reads as missing,
// so the restore fails and the plug-in keeps its state.
//
// The wrapper ignores a host's patch:Get, and reports the bypass parameter
// with every block; each instance here answers the one and leaves out the
// other (ValueAnswers.h).
//
// The wrapper also does nothing when a host deactivates and activates the
// plug-in, which hosts do to stop it and start it again, so the first blocks
// after a restart would replay the signal from before the stop; activating
// here resets the processor, as a VST3 host's setProcessing (false) does.
//
// The instance handle stays the wrapper's own, since the wrapper's editor
// reaches the instance through it, so each instance's processor and answers
// are found by handle.
#include "ValueAnswers.h"

#include <plugin/SavedText.h>
#include <plugin/VocalynxProcessor.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

// The wrapper's own entry point, renamed where it is compiled.
extern "C" const LV2_Descriptor* vocalynx_framework_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* frameworkDescriptor()
{
    return vocalynx_framework_lv2_descriptor (0);
}

// More instances than this in one host neither answer patch:Get nor reset
// on activation; they work as the wrapper alone does.
constexpr size_t knownInstances = 256;

// The audio thread finds an instance's answers without a lock: a slot's
// contents are written before its handle is published and cleared after it
// is withdrawn, and a host runs no instance once it has cleaned it up.
struct Registration
{
    std::atomic<LV2_Handle> instance { nullptr };
    juce::AudioProcessor* processor = nullptr;
    ValueAnswers* answers = nullptr;
};

std::array<Registration, knownInstances> registrations;
std::mutex registering;

const Registration* registrationOf (LV2_Handle instance)
{
    for (auto& registration : registrations)
        if (registration.instance.load (std::memory_order_acquire) == instance)
            return &registration;
    return nullptr;
}

ValueAnswers* answersOf (LV2_Handle instance)
{
    const auto* registration = registrationOf (instance);
    return registration != nullptr ? registration->answers : nullptr;
}

void registerInstance (LV2_Handle instance, juce::AudioProcessor& processor, std::unique_ptr<ValueAnswers> answers)
{
    const std::scoped_lock lock (registering);
    for (auto& registration : registrations)
        if (registration.instance.load (std::memory_order_relaxed) == nullptr)
        {
            registration.processor = &processor;
            registration.answers = answers.release();
            registration.instance.store (instance, std::memory_order_release);
            return;
        }
}

void unregisterInstance (LV2_Handle instance)
{
    const std::scoped_lock lock (registering);
    for (auto& registration : registrations)
        if (registration.instance.load (std::memory_order_relaxed) == instance)
        {
            registration.instance.store (nullptr, std::memory_order_release);
            delete registration.answers;
            registration.answers = nullptr;
            registration.processor = nullptr;
        }
}

const LV2_URID_Map* uridMapIn (const LV2_Feature* const* features)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*feature)->data);
    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    VocalynxProcessor::takeLastCreated();
    auto* instance = frameworkDescriptor()->instantiate (descriptor, sampleRate, bundlePath, features);
    auto* processor = VocalynxProcessor::takeLastCreated();
    const auto* map = uridMapIn (features);

    if (instance != nullptr && processor != nullptr)
        registerInstance (instance, *processor, map != nullptr ? std::make_unique<ValueAnswers> (*processor, *map) : nullptr);

    return instance;
}

void activate (LV2_Handle instance)
{
    if (frameworkDescriptor()->activate != nullptr)
        frameworkDescriptor()->activate (instance);

    if (const auto* registration = registrationOf (instance))
        registration->processor->reset();
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    frameworkDescriptor()->connect_port (instance, port, data);
    if (auto* answers = answersOf (instance))
        answers->connect (port, data);
}

void run (LV2_Handle instance, uint32_t sampleCount)
{
    auto* answers = answersOf (instance);
    if (answers != nullptr)
        answers->beforeRun();

    frameworkDescriptor()->run (instance, sampleCount);

    if (answers != nullptr)
        answers->afterRun();
}

void cleanup (LV2_Handle instance)
{
    unregisterInstance (instance);
    frameworkDescriptor()->cleanup (instance);
}

const LV2_State_Interface* frameworkStateInterface()
{
    static const auto* const interface =
        static_cast<const LV2_State_Interface*> (frameworkDescriptor()->extension_data (LV2_STATE__interface));
    return interface;
}

struct HostRetrieval
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
};

const void* retrieveSoundValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& host = *static_cast<const HostRetrieval*> (handle);
    const auto* value = host.retrieve (host.handle, key, size, type, flags);

    if (value == nullptr || hasSoundByteCount ({ static_cast<const char*> (value), *size }))
        return value;

    return nullptr;
}

LV2_State_Status restoreSoundValues (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                     uint32_t flags, const LV2_Feature* const* features)
{
    HostRetrieval host { retrieve, handle };

    // Nothing may be thrown through the host's C code: a state too large to
    // decode fails to restore like any other.
    try
    {
        return frameworkStateInterface()->restore (instance, retrieveSoundValue, &host, flags, features);
    }
    catch (const std::exception&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface guardedState { frameworkStateInterface()->save, restoreSoundValues };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &guardedState;

    return frameworkDescriptor()->extension_data (uri);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || frameworkDescriptor() == nullptr)
        return nullptr;

    static const LV2_Descriptor guarded = [] {
        auto descriptor = *frameworkDescriptor();
        descriptor.instantiate = instantiate;
        descriptor.connect_port = connectPort;
        descriptor.activate = activate;
        descriptor.run = run;
        descriptor.cleanup = cleanup;
        descriptor.extension_data = extensionData;
        return descriptor;
    }();

    return &guarded;
}
