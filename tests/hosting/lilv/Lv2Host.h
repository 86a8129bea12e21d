#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A small LV2 host on lilv, with no JUCE in it: it loads the built bundle and
// runs the plug-in as hosts like jalv and Ardour do, talking to it through
// patch:Get, patch:Set, the lv2:enabled port and the state interface. The tests
// and the LV2 benchmark share it.
namespace sorvil::lv2host
{
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex lock; // the plug-in may map from its own threads
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris; // index = URID - 1
};

// The bundle's plug-in, as the host's world describes it.
class World
{
public:
    // The bundle this build made, or another one (a build to compare with).
    explicit World (const std::string& bundlePath = SORVIL_LV2_BUNDLE);
    ~World();

    const LilvPlugin* plugin() const noexcept { return found; }
    // The parameter IDs (the property URIs after the plug-in's URI) that hosts may
    // set, with their lv2:default, lv2:minimum and lv2:maximum.
    struct Parameter
    {
        std::string id;
        float defaultValue, minimum, maximum;
    };
    std::vector<Parameter> writableParameters() const;

    // The presets the bundle lists for the plug-in, loaded as hosts load them.
    struct Preset
    {
        std::string label;
        std::unique_ptr<LilvState, decltype (&lilv_state_free)> state;
    };
    std::vector<Preset> presets();

    UridMap urids;
    LilvWorld* world = nullptr;

private:
    float numberOf (const LilvNode* subject, const char* predicate) const;

    const LilvPlugin* found = nullptr;
};

// One running instance with every port connected, except the lv2:enabled port
// unless asked for. Blocks are at most blockSize samples, as the plug-in is told.
class Instance
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int defaultBlockSize = 512;

    Instance (World& world, bool connectEnabledPort, int blockSize = defaultBlockSize);
    ~Instance();

    int getBlockSize() const noexcept { return maxBlock; }
    // The plug-in's audio ports in port order: main channels first, then the key.
    size_t numAudioInputs() const noexcept { return audioIn.size(); }
    size_t numAudioOutputs() const noexcept { return audioOut.size(); }

    // Messages for the next block's control input.
    void sendPatchGet (const std::string& parameterId = {}, const std::string& subject = {});
    void sendPatchSet (const std::string& parameterId, float value);
    // A controller change, channel 1 to 16.
    void sendController (int channel, int controller, int value);

    // The lv2:enabled port's value (only when connected).
    void setEnabled (bool enabled) noexcept { enabledPort = enabled ? 1.0f : 0.0f; }

    // One full block; the main input is a 375 Hz sine at the given level, the key silent.
    void run (float mainLevel = 0.0f);
    // One block of numSamples (1 to the block size) on the caller's audio buffers,
    // one per audio port, as a host hands its own buffers over. The control output
    // is not read.
    void run (const float* const* inputs, float* const* outputs, int numSamples);

    // The patch:Set messages of the last block, by parameter ID, in order.
    const std::multimap<std::string, float>& published() const noexcept { return patchSets; }
    // The last block's main output over its main input (RMS), channel 0.
    float gainOfLastBlock() const noexcept { return lastGain; }

    LilvState* saveState();
    void restoreState (const LilvState* state);

private:
    const LV2_Feature* const* features() const noexcept { return featureList.data(); }
    void writeControlInput();
    void connectAudio (const float* const* inputs, float* const* outputs);
    void readOutput();

    World& world;
    LilvInstance* instance = nullptr;
    LV2_Atom_Forge forge {};

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> controlIn, controlOut; // atom sequences, 64-bit aligned
    float latencyPort = 0.0f, freeWheelingPort = 0.0f, enabledPort = 1.0f;
    std::vector<float> unusedControls;
    std::vector<uint32_t> audioInPorts, audioOutPorts; // port indices, in port order

    struct Pending
    {
        enum Kind { get, set, midi } kind = get;
        std::string id, subject;
        float value = 0.0f;
        uint8_t bytes[3] {}; // midi
    };
    std::vector<Pending> pending;
    std::multimap<std::string, float> patchSets;
    float lastGain = 0.0f;
    long long position = 0;

    int32_t maxBlock = defaultBlockSize, minBlock = 1, sequenceSize = 0;
    LV2_URID chunkType = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> featureList;
};
} // namespace sorvil::lv2host
