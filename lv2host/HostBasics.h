#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The pieces every LV2 host on lilv needs before it can run a plug-in.
namespace lv2host
{
class UridMap
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    std::vector<std::string> uris; // the URID of uris[i] is i + 1
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};

// The features and options a host hands to a plug-in it instantiates: the
// URID map and unmap, the sample rate, the room in each atom sequence, and a
// bounded block length announced as the largest, the smallest and the usual
// one.
class HostFeatures
{
public:
    HostFeatures (UridMap& urids, int32_t announcedBlockLength, int32_t sequenceBytes, double sampleRate);
    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* list() const { return features.data(); }

private:
    int32_t blockLength, sequenceSize;
    float sampleRateValue;
    std::array<LV2_Options_Option, 6> options {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedBlockFeature {};
    std::array<const LV2_Feature*, 5> features {};
};

// lilv's nodes and states belong to whoever made them; these free them with
// the scope.
struct Node
{
    explicit Node (LilvNode* made)
        : node (made)
    {
    }
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

struct Nodes
{
    explicit Nodes (LilvNodes* made)
        : nodes (made)
    {
    }
    ~Nodes() { lilv_nodes_free (nodes); }
    Nodes (const Nodes&) = delete;
    Nodes& operator= (const Nodes&) = delete;
    LilvNodes* nodes;
};

struct State
{
    explicit State (LilvState* made)
        : state (made)
    {
    }
    ~State() { lilv_state_free (state); }
    State (const State&) = delete;
    State& operator= (const State&) = delete;
    LilvState* state;
};

// lilv expects a bundle's URI to end with a slash.
std::string withTrailingSlash (std::string folder);
} // namespace lv2host
