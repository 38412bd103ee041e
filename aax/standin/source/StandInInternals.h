#pragma once

#include <OrvaneAAX/Description.h>
#include <OrvaneAAX/Effect.h>

#include <atomic>

namespace OrvaneAAX::StandInInternals
{

/** Effects and editor views that the host has created and not yet destroyed, in all. */
std::atomic<int>& liveObjectCount() noexcept;

/** What the calls of one class factory reach through its context: the descriptor of its effect
    and the count of live objects made through the factories of its registration. Both belong
    to the registration, which keeps them in place for as long as that count is above zero. */
struct FactoryContext
{
    const EffectDescriptor* descriptor = nullptr;
    std::atomic<int>* registrationObjects = nullptr;
};

/** The class factory of a registered effect; it keeps a pointer to the context. */
OrvaneAAXClassFactory makeClassFactory (const FactoryContext& context) noexcept;

} // namespace OrvaneAAX::StandInInternals
