// Between the framework's LV2 wrapper and the plug-in's entry point: the
// wrapper does nothing when a host deactivates and activates the plug-in,
// which hosts do to stop it and start it again, so the first blocks after a
// restart would replay the signal from before the stop. The descriptor here
// is the wrapper's with an activate that resets the processor, as a VST3
// host's setProcessing (false) does.
#include <plugin/VocalynxProcessor.h>

#include <lv2/core/lv2.h>

#include <map>
#include <mutex>

// The wrapper's own entry point, renamed where it is compiled.
extern "C" const LV2_Descriptor* vocalynx_wrapper_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& wrapperDescriptor()
{
    return *vocalynx_wrapper_lv2_descriptor (0);
}

// The processor behind each instance the wrapper made. Instantiation, activation
// and cleanup are not real-time calls, so the lock is fine there.
struct Instances
{
    std::mutex lock;
    std::map<LV2_Handle, juce::AudioProcessor*> processors;
};

Instances& instances()
{
    static Instances all;
    return all;
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    VocalynxProcessor::takeLastCreated();
    auto* handle = wrapperDescriptor().instantiate (descriptor, rate, bundlePath, features);
    auto* processor = VocalynxProcessor::takeLastCreated();

    if (handle != nullptr && processor != nullptr)
    {
        const std::scoped_lock guard (instances().lock);
        instances().processors[handle] = processor;
    }

    return handle;
}

void activate (LV2_Handle handle)
{
    if (wrapperDescriptor().activate != nullptr)
        wrapperDescriptor().activate (handle);

    const std::scoped_lock guard (instances().lock);
    const auto found = instances().processors.find (handle);
    if (found != instances().processors.end())
        found->second->reset();
}

void cleanup (LV2_Handle handle)
{
    {
        const std::scoped_lock guard (instances().lock);
        instances().processors.erase (handle);
    }

    wrapperDescriptor().cleanup (handle);
}
} // namespace

extern "C" const LV2_Descriptor* vocalynx_framework_lv2_descriptor (uint32_t index)
{
    if (index != 0 || vocalynx_wrapper_lv2_descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor restartable = [] {
        auto descriptor = wrapperDescriptor();
        descriptor.instantiate = instantiate;
        descriptor.activate = activate;
        descriptor.cleanup = cleanup;
        return descriptor;
    }();
    return &restartable;
}
