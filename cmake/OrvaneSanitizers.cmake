# Whole-build sanitizers: every target, JUCE included, is compiled with the same flags,
# so that ThreadSanitizer sees every access and AddressSanitizer's container checks agree.
# -g1 (line tables only) is all that the reports' stack traces need, and it keeps these builds
# much cheaper to compile and link than full debug information.
if(ORVANE_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g1 -O1)
    add_link_options(-fsanitize=thread)
elseif(ORVANE_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g1 -O1)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT ORVANE_SANITIZER STREQUAL "")
    message(FATAL_ERROR "ORVANE_SANITIZER must be thread, address or empty, not '${ORVANE_SANITIZER}'")
endif()
