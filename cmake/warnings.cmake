# One set of warnings for every target of the project; warnings are errors unless turned off.
function(ocutrax_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wno-sign-conversion $<$<BOOL:${OCUTRAX_WERROR}>:-Werror>)
endfunction()
