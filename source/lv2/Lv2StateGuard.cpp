// The LV2 entry point. The framework's wrapper decodes the state string a
// host restores with MemoryBlock::fromBase64Encoding, which allocates the
// byte count written in front of the text before looking at the text: a
// negative or huge count throws std::bad_alloc out of the state interface's
// restore call and ends the host. Here the wrapper's descriptor is handed on
// with a restore call that lets through to the wrapper only values whose
// byte count the text really holds; any other value reads as missing, so
// the restore fails and the plug-in keeps its state.
#include <plugin/SavedText.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <exception>

// The wrapper's own entry point, renamed where it is compiled.
extern "C" const LV2_Descriptor* vocalynx_framework_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* frameworkDescriptor()
{
    return vocalynx_framework_lv2_descriptor (0);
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
        descriptor.extension_data = extensionData;
        return descriptor;
    }();

    return &guarded;
}
