# Turns on the project's warnings for one target; the build stays free of them. With TARNVEL_WERROR
# (the presets CI builds) every warning is an error.
option(TARNVEL_WERROR "Treat the project's warnings as errors (on in the presets that CI builds)" OFF)

function(tarnvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(TARNVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
