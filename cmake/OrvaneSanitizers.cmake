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
