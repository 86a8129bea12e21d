/*
 * Hosts the LV2 build directly through lilv. UridMap hands out URIDs to the host and, through its
 * two features, to the plug-in. World loads the bundle, finds the plug-in by URI and reads its
 * patch:writable parameters and presets. Instance instantiates the plug-in with the map, unmap,
 * options and bounded-block features, connects its ports and activates it. Messages queued by the
 * send methods are written into the control input sequence at the start of each run. After the
 * signal-generating run, the patch:Set replies in the output sequence are parsed into patchSets,
 * and the block's gain goes into lastGain.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cmath>
#include <stdexcept>

namespace sorvil::lv2host
{
namespace
{
// Capacity of each atom sequence port, in bytes. The buffers hold it as 64-bit words, 16384 / 8 =
// 2048 of them, which keeps atoms 8-byte aligned.
constexpr size_t sequenceBytes = 16384;

std::string pluginUri() { return SORVIL_LV2_URI; }
// Parameter properties are the plug-in URI, a colon and the ID. readOutput and writableParameters
// strip the same prefix.
std::string propertyUri (const std::string& id) { return pluginUri() + ":" + id; }
} // namespace

//==============================================================================
UridMap::UridMap()
{
    mapFeature.handle = this;
    // Captureless lambdas convert to the plain function pointers the features need. The handle
    // carries this map back in, so the UridMap must outlive every user of its features.
    mapFeature.map = [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    std::lock_guard<std::mutex> guard (lock);
    // IDs start at 1 because 0 is not a valid URID. The first URI gets 1 and the next new one gets
    // 2, while mapping the first again returns 1 without adding anything.
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.push_back (std::make_unique<std::string> (uri));
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid)
{
    std::lock_guard<std::mutex> guard (lock);
    // 0, and any URID never handed out, gives nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

//==============================================================================
World::World (const std::string& bundlePath) : world (lilv_world_new())
{
    // lilv takes a bundle as a directory URI, hence the trailing slash.
    auto* bundle = lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    auto* uri = lilv_new_uri (world, SORVIL_LV2_URI);
    // found stays null when the bundle does not hold the plug-in's URI. Instance checks it before
    // instantiating.
    found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (found != nullptr)
        lilv_plugin_get_num_ports (found); // loads the description into the world
}

World::~World() { lilv_world_free (world); }

float World::numberOf (const LilvNode* subject, const char* predicate) const
{
    auto* p = lilv_new_uri (world, predicate);
    auto* value = lilv_world_get (world, subject, p, nullptr);
    // A missing value gives NaN rather than 0, so an absent default, minimum or maximum stays
    // visible to the caller.
    const float result = value != nullptr ? lilv_node_as_float (value) : std::nanf ("");
    lilv_node_free (value);
    lilv_node_free (p);
    return result;
}

std::vector<World::Parameter> World::writableParameters() const
{
    std::vector<Parameter> result;
    auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
    auto* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (found), writable, nullptr);
    const auto prefix = pluginUri() + ":";
    LILV_FOREACH (nodes, i, nodes)
    {
        const auto* node = lilv_nodes_get (nodes, i);
        std::string uri = lilv_node_as_uri (node);
        // Strips the plug-in URI and its colon, so <uri>:x is reported as x. Other URIs are kept
        // whole.
        if (uri.rfind (prefix, 0) == 0)
            uri.erase (0, prefix.size());
        result.push_back ({ uri, numberOf (node, LV2_CORE__default), numberOf (node, LV2_CORE__minimum),
                            numberOf (node, LV2_CORE__maximum) });
    }
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    return result;
}

std::vector<World::Preset> World::presets()
{
    std::vector<Preset> result;
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* nodes = lilv_plugin_get_related (found, presetClass);
    LILV_FOREACH (nodes, i, nodes)
    {
        const auto* node = lilv_nodes_get (nodes, i);
        // The preset's own data is loaded before its state is built from the world.
        lilv_world_load_resource (world, node);
        // The state is owned by a unique_ptr that frees it with lilv_state_free. A preset without
        // a label keeps an empty one.
        Preset preset { {}, { lilv_state_new_from_world (world, &urids.mapFeature, node), lilv_state_free } };
        if (preset.state != nullptr && lilv_state_get_label (preset.state.get()) != nullptr)
            preset.label = lilv_state_get_label (preset.state.get());
        result.push_back (std::move (preset));
    }
    lilv_nodes_free (nodes);
    lilv_node_free (presetClass);
    return result;
}

//==============================================================================
Instance::Instance (World& w, bool connectEnabledPort, int blockSize)
    : world (w), controlIn (sequenceBytes / sizeof (uint64_t)), controlOut (sequenceBytes / sizeof (uint64_t)),
      maxBlock (blockSize)
{
    // Checked first, since the audio buffers and the maxBlockLength option are sized by it.
    if (blockSize < 1)
        throw std::invalid_argument ("a block holds at least one sample");
    auto& urids = world.urids;
    chunkType = urids.map (LV2_ATOM__Chunk);
    sequenceSize = (int32_t) sequenceBytes;
    const auto intType = urids.map (LV2_ATOM__Int);
    // The options point at members, so those members must stay in place for the instance's life.
    // The zeroed last entry terminates the array, as LV2 options require.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list ends in nullptr, as LV2 requires. The bounded block length promises the
    // plug-in that runs never exceed maxBlock, which run enforces.
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    lv2_atom_forge_init (&forge, &urids.mapFeature);

    if (world.plugin() == nullptr)
        throw std::runtime_error ("no plug-in " SORVIL_LV2_URI " in the bundle");
    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, features());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    auto* audioClass = lilv_new_uri (world.world, LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world.world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports (world.plugin());
    // Every port gets a dummy float by default, so control ports not named below are still
    // connected to valid memory.
    unusedControls.resize (numPorts, 0.0f);
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin(), index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (world.plugin(), port));
        const bool isInput = lilv_port_is_a (world.plugin(), port, inputClass);
        void* data = &unusedControls[index];

        if (lilv_port_is_a (world.plugin(), port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            data = buffers.back().data();
            (isInput ? audioInPorts : audioOutPorts).push_back (index);
        }
        else if (symbol == "in")
            data = controlIn.data();
        else if (symbol == "out")
            data = controlOut.data();
        else if (symbol == "latency")
            data = &latencyPort;
        else if (symbol == "freeWheeling")
            data = &freeWheelingPort;
        else if (symbol == "enabled")
            data = connectEnabledPort ? &enabledPort : nullptr;

        // Only the enabled port can end up with no buffer, when connectEnabledPort is false; that
        // port is then never connected.
        if (data != nullptr)
            lilv_instance_connect_port (instance, index, data);
    }
    lilv_node_free (inputClass);
    lilv_node_free (audioClass);

    // Activated once here, and deactivated in the destructor before the free.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Only queued here; the message reaches the plug-in at the start of the next run.
void Instance::sendPatchGet (const std::string& parameterId, const std::string& subject)
{
    pending.push_back ({ Pending::get, parameterId, subject });
}

void Instance::sendPatchSet (const std::string& parameterId, float value)
{
    pending.push_back ({ Pending::set, parameterId, {}, value });
}

void Instance::sendController (int channel, int controller, int value)
{
    Pending message { Pending::midi };
    // The channel is 1-based: channel 1, controller 7 and value 100 give the bytes 0xb0, 0x07,
    // 0x64. Controller and value keep only their low 7 bits.
    message.bytes[0] = (uint8_t) (0xb0 | ((channel - 1) & 0x0f));
    message.bytes[1] = (uint8_t) (controller & 0x7f);
    message.bytes[2] = (uint8_t) (value & 0x7f);
    pending.push_back (message);
}

void Instance::writeControlInput()
{
    auto& urids = world.urids;

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), sequenceBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& message : pending)
    {
        // Every message is stamped at frame 0, the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        if (message.kind == Pending::midi)
        {
            // MIDI goes as a bare 3-byte MIDI event atom, not an object.
            lv2_atom_forge_atom (&forge, sizeof (message.bytes), urids.map (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, message.bytes, sizeof (message.bytes));
            continue;
        }
        const bool get = message.kind == Pending::get;
        LV2_Atom_Forge_Frame object;
        // Get and Set share one layout: optional subject and property keys, plus a float value for
        // Set only.
        lv2_atom_forge_object (&forge, &object, 0, urids.map (get ? LV2_PATCH__Get : LV2_PATCH__Set));
        if (! message.subject.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids.map (message.subject.c_str()));
        }
        if (! message.id.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (propertyUri (message.id).c_str()));
        }
        if (! get)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, message.value);
        }
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // Cleared so that each queued message is sent in exactly one run.
    pending.clear();

    // An output sequence tells its capacity in its size.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    // With 16384 bytes and an 8-byte atom header, the plug-in may write 16376 bytes of events. The
    // Chunk type marks the space as empty.
    out->atom.size = (uint32_t) (sequenceBytes - sizeof (LV2_Atom));
    out->atom.type = chunkType;
}

// inputs and outputs must each hold at least as many pointers as the plug-in has audio ports in
// that direction, in port order.
void Instance::connectAudio (const float* const* inputs, float* const* outputs)
{
    // The plug-in only reads its input ports.
    for (size_t i = 0; i < audioInPorts.size(); ++i)
        lilv_instance_connect_port (instance, audioInPorts[i], const_cast<float*> (inputs[i]));
    for (size_t i = 0; i < audioOutPorts.size(); ++i)
        lilv_instance_connect_port (instance, audioOutPorts[i], outputs[i]);
}

void Instance::run (const float* const* inputs, float* const* outputs, int numSamples)
{
    // A block must hold between 1 sample and the block size given at construction, which the
    // bounded-block feature promised.
    if (numSamples < 1 || numSamples > maxBlock)
        throw std::invalid_argument ("a block of 1 to the block size samples");
    // Pending messages are written before the run so the plug-in sees them in this block. This
    // overload does not parse the output sequence.
    writeControlInput();
    connectAudio (inputs, outputs);
    lilv_instance_run (instance, (uint32_t) numSamples);
}

void Instance::run (float mainLevel)
{
    writeControlInput();

    // Inputs 1-2 are the main signal, the rest the key. Whole periods in a block
    // keep the block's gain exact.
    const int blockSize = maxBlock;
    // The block always holds four whole periods, whatever the rate. With a 512-sample block, the
    // sine's period is 128 samples.
    const double frequency = 4.0 * sampleRate / blockSize;
    for (size_t ch = 0; ch < audioIn.size(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            audioIn[ch][(size_t) i] = ch < 2 ? mainLevel * (float) std::sin (2.0 * M_PI * frequency * (double) (position + i) / sampleRate)
                                             : 0.0f;
    // position carries the phase on, so the sine stays continuous from block to block.
    position += blockSize;

    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    for (const auto& buffer : audioIn)
        inputs.push_back (buffer.data());
    for (auto& buffer : audioOut)
        outputs.push_back (buffer.data());
    connectAudio (inputs.data(), outputs.data());
    lilv_instance_run (instance, (uint32_t) blockSize);

    double in = 0.0, outSquares = 0.0;
    for (int i = 0; i < blockSize; ++i)
    {
        in += audioIn[0][(size_t) i] * audioIn[0][(size_t) i];
        outSquares += audioOut[0][(size_t) i] * audioOut[0][(size_t) i];
    }
    // The gain is the RMS ratio of output channel 0 to input channel 0. An output at half the
    // input's level gives 0.5, and silent input gives 0.
    lastGain = in > 0.0 ? (float) std::sqrt (outSquares / in) : 0.0f;
    readOutput();
}

void Instance::readOutput()
{
    auto& urids = world.urids;
    // Cleared first, so patchSets holds only the replies from this block.
    patchSets.clear();
    const auto prefix = pluginUri() + ":";
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOut.data());
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || property->type != urids.map (LV2_ATOM__URID) || value == nullptr
            || value->type != urids.map (LV2_ATOM__Float))
        {
            // A Set without a URID property or a float value is recorded under this marker with
            // value 0 rather than dropped.
            patchSets.emplace ("(malformed patch:Set)", 0.0f);
            continue;
        }
        // The URID is turned back into its URI, and the plug-in prefix is stripped as in
        // writableParameters.
        std::string id = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (id.rfind (prefix, 0) == 0)
            id.erase (0, prefix.size());
        patchSets.emplace (id, reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    }
}

LilvState* Instance::saveState()
{
    // Answers every port query with no value, so the saved state holds the plug-in's own
    // properties and no port values.
    const auto noPortValues = [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
        *size = 0;
        *type = 0;
        return nullptr;
    };
    // The caller owns the returned state and frees it with lilv_state_free.
    return lilv_state_new_from_instance (world.plugin(), instance, &world.urids.mapFeature, nullptr, nullptr, nullptr,
                                         nullptr, noPortValues, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                         features());
}

void Instance::restoreState (const LilvState* state)
{
    // No port setter is given, so any port values in the state are not applied; only the plug-in's
    // own state is restored.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features());
}
} // namespace sorvil::lv2host
