/*
 * Gives a plug-in its URID mapping and the feature list it reads at instantiation. HostFeatures
 * takes its URIDs from the UridMap passed in, then stores pointers to that map's feature structs
 * and to its own members. Both objects therefore have to stay alive while a plug-in uses the list.
 */
#include "HostBasics.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>

namespace lv2host
{
UridMap::UridMap()
{
    // The C callbacks receive nothing but the handle, so it carries the object whose table they
    // use.
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*> (handle)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    // A known URI gets its old number back; in an empty table the first new URI becomes 1 and the
    // second 2.
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return (LV2_URID) (found - uris.begin()) + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // URID 1 reads uris[0]; 0 and numbers above the count give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

HostFeatures::HostFeatures (UridMap& urids, int32_t announcedBlockLength, int32_t sequenceBytes, double sampleRate)
    : blockLength (announcedBlockLength),
      sequenceSize (sequenceBytes),
      sampleRateValue ((float) sampleRate)
{
    const auto atomInt = urids.map (LV2_ATOM__Int);
    const auto atomFloat = urids.map (LV2_ATOM__Float);
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLength };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockLength };
    options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockLength };
    options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize };
    options[4] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &sampleRateValue };
    // The zeroed entry ends the array, which carries no length.
    options[5] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    mapFeature = { LV2_URID__map, urids.mapFeature() };
    unmapFeature = { LV2_URID__unmap, urids.unmapFeature() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // This feature has no data; its presence is the whole message.
    boundedBlockFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockFeature, nullptr };
}

std::string withTrailingSlash (std::string folder)
{
    // "/a" becomes "/a/", "/a/" stays as it is, and an empty string becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace lv2host
