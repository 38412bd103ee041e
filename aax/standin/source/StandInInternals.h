#pragma once

#include <OrvaneAAX/Description.h>
#include <OrvaneAAX/Effect.h>

#include <atomic>

namespace OrvaneAAX::StandInInternals
{

/** Effects and editor views that the host has created and not yet destroyed. */
std::atomic<int>& liveObjectCount() noexcept;

/** The class factory of a registered effect; it keeps a pointer to the descriptor. */
OrvaneAAXClassFactory makeClassFactory (const EffectDescriptor& descriptor) noexcept;

} // namespace OrvaneAAX::StandInInternals
