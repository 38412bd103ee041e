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

    # clang links its sanitizer runtime statically into executables only, which leaves the
    # plug-in modules (linked with --no-undefined) without it; the shared runtime serves both.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                        OUTPUT_VARIABLE orvane_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(orvane_asan_runtime_dir "${orvane_asan_runtime}" DIRECTORY)
        add_link_options(-shared-libsan)
        list(APPEND CMAKE_BUILD_RPATH "${orvane_asan_runtime_dir}")
        list(APPEND CMAKE_INSTALL_RPATH "${orvane_asan_runtime_dir}")
    endif()
elseif(NOT ORVANE_SANITIZER STREQUAL "")
    message(FATAL_ERROR "ORVANE_SANITIZER must be thread, address or empty, not '${ORVANE_SANITIZER}'")
endif()

# Keeps the exit handlers of a plug-in module with the module under ThreadSanitizer. HarfBuzz
# (in JUCE's font code) registers clean-ups with atexit, which the C library runs when the
# registering module is unloaded; ThreadSanitizer's runtime replaces atexit with one that runs
# them at process exit instead, after an unloaded module's code has gone. The module's atexit
# calls are routed to a stand-in that registers them as the C library does.
function(orvane_keep_exit_handlers_with_module target)
    if(ORVANE_SANITIZER STREQUAL "thread")
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/ThreadSanitizerModuleAtExit.c")
        target_link_options(${target} PRIVATE "-Wl,--wrap=atexit")
    endif()
endfunction()
