#pragma once

#include "HostInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneAAX
{
class EffectParameters;
class EffectGUI;

using CreateEffectParametersProcedure = EffectParameters* (*)();
using CreateEffectGUIProcedure        = EffectGUI* (*)();

/** One channel configuration of an effect: its numbered properties, in the order added. */
class ComponentDescriptor final
{
public:
    void addProperty (int32_t propertyID, int32_t value);

    const std::vector<OrvaneAAXProperty>& getProperties() const noexcept { return properties; }

private:
    std::vector<OrvaneAAXProperty> properties;
};

/** One effect: the names hosts show, its category bits, the procedures that create its
    objects and one component descriptor per channel configuration. */
class EffectDescriptor final
{
public:
    /** Adds a name; a name that is already listed is dropped. */
    void addName (const std::string& name);
    void addCategory (uint32_t categoryBits) noexcept       { categories |= categoryBits; }
    void addProcedure (CreateEffectParametersProcedure procedure) noexcept { createParameters = procedure; }
    void addProcedure (CreateEffectGUIProcedure procedure) noexcept        { createGUI = procedure; }

    /** Appends a component descriptor and returns it for filling in. */
    ComponentDescriptor& addComponent();

    const std::vector<std::string>& getNames() const noexcept                  { return names; }
    uint32_t getCategories() const noexcept                                    { return categories; }
    CreateEffectParametersProcedure getCreateParametersProcedure() const noexcept { return createParameters; }
    CreateEffectGUIProcedure getCreateGUIProcedure() const noexcept            { return createGUI; }
    const std::vector<ComponentDescriptor>& getComponents() const noexcept     { return components; }

private:
    std::vector<std::string> names;
    uint32_t categories = 0;
    CreateEffectParametersProcedure createParameters = nullptr;
    CreateEffectGUIProcedure createGUI = nullptr;
    std::vector<ComponentDescriptor> components;
};

/** Everything a module registers: its effects and the package they come in. */
class Collection final
{
public:
    void addEffect (const std::string& identifier, EffectDescriptor descriptor);
    void setManufacturerName (const std::string& name)  { manufacturerName = name; }
    void addPackageName (const std::string& name)       { packageNames.push_back (name); }
    void setPackageVersion (uint32_t version) noexcept  { packageVersion = version; }

    struct Effect
    {
        std::string identifier;
        EffectDescriptor descriptor;
    };

    const std::vector<Effect>& getEffects() const noexcept          { return effects; }
    const std::string& getManufacturerName() const noexcept         { return manufacturerName; }
    const std::vector<std::string>& getPackageNames() const noexcept { return packageNames; }
    uint32_t getPackageVersion() const noexcept                     { return packageVersion; }

private:
    std::vector<Effect> effects;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
};

/** Fills in the module's description. The plug-in's client defines it; ACFRegisterPlugin calls
    it on the host's message thread. Whatever it throws fails the registration. */
void getEffectDescriptions (Collection& collection);

} // namespace OrvaneAAX
