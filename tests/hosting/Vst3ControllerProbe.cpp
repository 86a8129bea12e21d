/*
 * Loads the VST3 binary with dlopen and goes through its exported entry points, as a host does. It
 * reaches the first audio effect class, that class's edit controller and the connection between
 * them, all initialised with no host context. Module holds every object and handle. Its
 * constructor stops at the first failing step and records it in error, and its destructor undoes
 * whatever succeeded in reverse order. The probe's queries read the controller directly and return
 * empty, none or -1 when it was not created.
 */
#include "Vst3ControllerProbe.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>

#include <dlfcn.h>

namespace sorvil::hosting
{
using namespace Steinberg;

struct Vst3ControllerProbe::Module
{
    void* library = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    juce::String error;

    explicit Module (const juce::File& bundle)
    {
        // For a bundle Name.vst3 this is Name.vst3/Contents/x86_64-linux/Name.so, the Linux x86-64
        // layout only.
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps
        // the plug-in's symbols out of the global namespace.
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = "cannot load " + binary.getFullPathName();
            return;
        }
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        // entered is true only when ModuleEntry exists and returned true. The destructor calls
        // ModuleExit only in that case.
        entered = entry != nullptr && entry (library);
        factory = entered && getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no plug-in factory";
            return;
        }

        // Stops at the first class in the audio effect category that yields a component. Classes
        // whose info cannot be read are skipped.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        TUID controllerId {};
        // The steps short-circuit in order. The controller is created from the component's class
        // ID, and is initialised only when every earlier step has succeeded.
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
        {
            error = "cannot create the component and its controller";
            return;
        }

        // Connected, the controller learns its parameters from the component.
        component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
        // Each point connects to the other, in both directions. If either query fails, its pointer
        // stays null and the probe is left in error.
        if (componentPoint == nullptr || controllerPoint == nullptr || componentPoint->connect (controllerPoint) != kResultOk
            || controllerPoint->connect (componentPoint) != kResultOk)
            error = "cannot connect the controller to its component";
    }

    ~Module()
    {
        // Disconnection comes first, while both objects are still alive.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* point : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
            if (point != nullptr)
                point->release();
        // Each object is terminated before it is released, the controller before the component.
        // The library is closed last because the objects' code lives in it.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
        if (library != nullptr)
            dlclose (library);
    }
};

Vst3ControllerProbe::Vst3ControllerProbe (const juce::File& bundle) : module (std::make_unique<Module> (bundle)) {}

Vst3ControllerProbe::~Vst3ControllerProbe() = default;

juce::String Vst3ControllerProbe::error() const { return module->error; }

std::vector<Vst3ControllerProbe::Parameter> Vst3ControllerProbe::parameters() const
{
    std::vector<Parameter> result;
    // Empty when the controller was never created. Indices whose info the controller does not
    // return are skipped.
    if (module->controller == nullptr)
        return result;
    for (int32 i = 0; i < module->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (module->controller->getParameterInfo (i, info) == kResultOk)
            result.push_back ({ info.id, juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))),
                                info.flags });
    }
    return result;
}

std::optional<juce::uint32> Vst3ControllerProbe::assignedParameter (int channel, int controller, int bus) const
{
    // The mapping interface is queried on each call and released before returning. A controller
    // without it gives none.
    Vst::IMidiMapping* mapping = nullptr;
    if (module->controller == nullptr
        || module->controller->queryInterface (Vst::IMidiMapping_iid, reinterpret_cast<void**> (&mapping)) != kResultOk)
        return std::nullopt;

    Vst::ParamID id = Vst::kNoParamId;
    // Only kResultTrue counts as an assignment; kResultFalse or any error gives none.
    const bool assigned = mapping->getMidiControllerAssignment (bus, (int16) channel, (Vst::CtrlNumber) controller, id) == kResultTrue;
    mapping->release();
    if (! assigned)
        return std::nullopt;
    return (juce::uint32) id;
}

double Vst3ControllerProbe::setAndReadBack (juce::uint32 id, double normalisedValue)
{
    // -1 lies outside the normalised range of 0 to 1, so it marks a missing controller.
    if (module->controller == nullptr)
        return -1.0;
    module->controller->setParamNormalized (id, normalisedValue);
    return module->controller->getParamNormalized (id);
}
} // namespace sorvil::hosting
