# What a plug-in module shows the host that loads it: its entry points and nothing else.
#
# Our code is compiled with hidden visibility, but JUCE's binary-data library is not, and the
# C++ library's headers give their template instances, and the static data of their inline
# functions, default visibility. Left in the module's dynamic symbol table these are bound
# across modules by the host's dynamic linker, and the GNU "unique" objects among them make
# glibc keep the module loaded after its last dlclose. A version script keeps only the names it
# lists global; --no-undefined makes the link fail instead of leaving a symbol for the host.
#
#   orvane_hide_symbols(<target>)
#   orvane_limit_module_exports(<target> <version script listing the entry points>)
#
# Windows and macOS modules declare their exports by other means, so the script is only given
# to ELF linkers.

# Compiles a target's own code with hidden visibility, so that only what its code marks for
# export can be seen outside the module it ends up in. orvane_limit_module_exports gives it to
# the module; code compiled apart from the module, such as an object library, needs it as well.
function(orvane_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

function(orvane_limit_module_exports target exports_map)
    orvane_hide_symbols(${target})

    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
        target_link_options(${target} PRIVATE
            "-Wl,--no-undefined"
            "-Wl,--version-script=${exports_map}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports_map}")
    endif()
endfunction()
