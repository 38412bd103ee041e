// A description that fails half-way, for test-only modules on the AAX stand-in layer: the
// registration must log what was thrown, fail, and leave nothing new registered.
// ORVANE_THROW_NON_STANDARD picks an exception that is not a std::exception;
// ORVANE_SUCCEEDING_CALLS is how many calls describe the effect in full before the first throw
// (0 for a module that never registers, 1 for one whose second registration fails).
#include <OrvaneAAX/Description.h>

#include <stdexcept>

void OrvaneAAX::getEffectDescriptions (Collection& collection)
{
    static int calls = 0;

    EffectDescriptor descriptor;
    descriptor.addName ("Half described");
    descriptor.addComponent().addProperty (kOrvaneAAX_Property_InputStemFormat, kOrvaneAAX_StemFormat_Mono);
    collection.addEffect ("com.Quillfen.HalfDescribed", std::move (descriptor));

    if (++calls <= ORVANE_SUCCEEDING_CALLS)
        return;

   #if ORVANE_THROW_NON_STANDARD
    throw 42;
   #else
    throw std::runtime_error ("no processor for the description");
   #endif
}
