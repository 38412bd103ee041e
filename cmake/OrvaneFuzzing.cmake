# The saved-state fuzzer (tests/fuzz). libFuzzer needs clang, and every target it links (JUCE
# included) is compiled with the fuzzer's coverage instrumentation on top of the address and
# undefined-behaviour sanitizers, so it is built in the sanitizer tree of a clang build:
#
#   CC=clang CXX=clang++ cmake -S . -B build/asan -DORVANE_SANITIZER=address -DORVANE_BUILD_FUZZER=ON
#   cmake --build build/asan --target OrvaneStateFuzzer
#
# The tests built in the same tree carry the instrumentation too; it only records coverage.
option(ORVANE_BUILD_FUZZER "Build the saved-state fuzzer (clang, with ORVANE_SANITIZER=address)" OFF)

if(ORVANE_BUILD_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZER needs clang: configure with CC=clang CXX=clang++")
    endif()

    if(NOT ORVANE_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "ORVANE_BUILD_FUZZER runs under the address and undefined-behaviour sanitizers: "
                            "configure with -DORVANE_SANITIZER=address")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
