# The saved-state fuzzer. libFuzzer needs clang, and every target it links (JUCE included) is
# compiled with the fuzzer's coverage instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer, so configure it in a build directory of its own:
#
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DORVANE_BUILD_FUZZER=ON -DORVANE_BUILD_TESTS=OFF
#   cmake --build build/fuzz --target OrvaneStateFuzzer
option(ORVANE_BUILD_FUZZER "Build the saved-state fuzzer (clang only, in a build directory of its own)" OFF)

if(ORVANE_BUILD_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZER needs clang: configure with CC=clang CXX=clang++")
    endif()

    if(NOT ORVANE_SANITIZER STREQUAL "")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZER brings its own sanitizers: leave ORVANE_SANITIZER empty")
    endif()

    # Any undefined behaviour ends the run like a crash, so libFuzzer keeps the input.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
