/* Linked into a plug-in module built with ThreadSanitizer, whose atexit calls the linker sends
   here (--wrap=atexit; see orvane_keep_exit_handlers_with_module in OrvaneSanitizers.cmake).

   The C library's atexit, which every shared object links in statically, registers a handler
   together with the object's own DSO handle, so the handler runs when the object is unloaded.
   ThreadSanitizer's runtime exports an atexit of its own that drops the DSO handle; the handler
   then runs at process exit, after the module has gone. This registers it the way the C
   library does, through __cxa_atexit, which ThreadSanitizer intercepts DSO by DSO. */

#include <stddef.h>

extern void* __dso_handle;
extern int __cxa_atexit (void (*handler) (void*), void* argument, void* dsoHandle);

int __wrap_atexit (void (*handler) (void));

int __wrap_atexit (void (*handler) (void))
{
    /* The handler takes no argument; it is called with a null one, as the C library does. */
    return __cxa_atexit ((void (*) (void*)) handler, NULL, __dso_handle);
}
