// A description that fails half-way, for test-only modules on the AAX stand-in layer: the
// registration must log what was thrown, fail, and leave nothing registered.
// ORVANE_THROW_NON_STANDARD picks an exception that is not a std::exception.
#include <OrvaneAAX/Description.h>

#include <stdexcept>

void OrvaneAAX::getEffectDescriptions (Collection& collection)
{
    EffectDescriptor descriptor;
    descriptor.addName ("Half described");
    descriptor.addComponent().addProperty (kOrvaneAAX_Property_InputStemFormat, kOrvaneAAX_StemFormat_Mono);
    collection.addEffect ("com.Quillfen.HalfDescribed", std::move (descriptor));

   #if ORVANE_THROW_NON_STANDARD
    throw 42;
   #else
    throw std::runtime_error ("no processor for the description");
   #endif
}
