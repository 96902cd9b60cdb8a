# Gives a Windows program its version resource (product name, version, description), so Windows' file
# properties show what it is. Does nothing on other platforms.
function(tarnvel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(TARNVEL_RC_NAME ${target} OUTPUT_NAME)  # the file's name, where it differs
  if(NOT TARNVEL_RC_NAME)
    set(TARNVEL_RC_NAME ${target})
  endif()
  set(TARNVEL_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
