/*
 * Builders for the description a plug-in gives of its effects: descriptors gather properties,
 * names and components, and a collection gathers effects under identifiers.
 */
#include <OrvaneAAX/Description.h>

#include <algorithm>
#include <utility>

namespace OrvaneAAX
{

void ComponentDescriptor::addProperty (int32_t propertyID, int32_t value)
{
    properties.push_back ({ propertyID, value });
}

void EffectDescriptor::addName (const std::string& name)
{
    // A name already present is skipped, so no name is kept twice.
    if (std::find (names.begin(), names.end(), name) == names.end())
        names.push_back (name);
}

ComponentDescriptor& EffectDescriptor::addComponent()
{
    return components.emplace_back();
}

void Collection::addEffect (const std::string& identifier, EffectDescriptor descriptor)
{
    effects.push_back ({ identifier, std::move (descriptor) });
}

} // namespace OrvaneAAX
