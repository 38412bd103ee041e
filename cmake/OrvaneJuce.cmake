# Adds the JUCE tree that scripts/setup unpacks into .deps/juce.
set(ORVANE_JUCE_DIR "${PROJECT_SOURCE_DIR}/.deps/juce" CACHE PATH "The JUCE 8.0.6 source tree")

if(NOT EXISTS "${ORVANE_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${ORVANE_JUCE_DIR}: run scripts/setup first.")
endif()

add_subdirectory("${ORVANE_JUCE_DIR}" "${PROJECT_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Links a program (a test or a benchmark) against the plug-in's shared-code target, the way
# JUCE's own format wrappers do: the module headers come from the shared code's include
# directories, and its interface definitions keep every JUCE configuration macro identical.
function(orvane_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Orvane,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE Orvane)
endfunction()
