# Gives a Windows program its resources: the version resource that Windows' file properties show
# (product, version, description, licence), the program's icon (ui/desktop/tarnvel.ico, id 1: the
# first icon, which the shell shows) and its application manifest (cmake/windows.manifest.in). WINDOW
# adds the common controls of the manifest, for a program that creates the window and its log pane.
# Does nothing on other platforms.
function(tarnvel_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "WINDOW" "" "")
  if(NOT WIN32)
    return()
  endif()
  get_target_property(TARNVEL_RC_NAME ${target} OUTPUT_NAME)  # the file's name, where it differs
  if(NOT TARNVEL_RC_NAME)
    set(TARNVEL_RC_NAME ${target})
  endif()
  set(TARNVEL_RC_DESCRIPTION ${description})
  set(TARNVEL_RC_ICON ${PROJECT_SOURCE_DIR}/ui/desktop/tarnvel.ico)
  set(TARNVEL_MANIFEST_DEPENDENCY "")
  if(ARG_WINDOW)
    # Version 6 of the common controls: the log pane's edit control in the system's visual style.
    set(TARNVEL_MANIFEST_DEPENDENCY [=[
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="x86" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]=])
  endif()
  set(dir ${CMAKE_BINARY_DIR}/generated)
  set(TARNVEL_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${TARNVEL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${dir}/${target}_resources.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}_resources.rc)
  set_source_files_properties(${dir}/${target}_resources.rc PROPERTIES
                              OBJECT_DEPENDS "${TARNVEL_RC_MANIFEST};${TARNVEL_RC_ICON}")
endfunction()
