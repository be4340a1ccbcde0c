# The shader pairs of shader_pairs.cmake as DXBC for the Direct3D 11 backend (the demo's from
# point_lights_dxbc.hlsl, which sets the defines the compiler needs), compiled by the project's
# tools/dxbc_compiler (D3DCompile, vs_4_0 / ps_4_0). On Windows the tool runs directly; elsewhere it runs
# under Wine, whose d3dcompiler_47.dll compiles, in a Wine prefix of the build's own made once by wineboot.
set(shader_depends ${shader_headers} ${CMAKE_CURRENT_SOURCE_DIR}/point_lights.hlsl dxbc_compiler)
if(CMAKE_HOST_WIN32)
  set(dxbc_compiler_command $<TARGET_FILE:dxbc_compiler>)
  set(host_path_prefix "")
else()
  find_program(WINE_EXECUTABLE wine REQUIRED)
  find_program(WINEBOOT_EXECUTABLE wineboot REQUIRED)
  set(POINT_LIGHTS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
      "Wine prefix in which the build runs its shader compiler")
  # Mono and Gecko are left out: nothing here needs them, and their installers cost most of a new prefix.
  set(wine_environment WINEPREFIX=${POINT_LIGHTS_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
  # Inside the prefix, so that removing the prefix makes the build create it again.
  set(prefix_ready ${POINT_LIGHTS_WINEPREFIX}/.point_lights_ready)
  add_custom_command(OUTPUT ${prefix_ready}
    COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${WINEBOOT_EXECUTABLE} -i
    COMMAND ${CMAKE_COMMAND} -E touch ${prefix_ready}
    COMMENT "Creating the Wine prefix for the shader compiler"
    VERBATIM)
  set(dxbc_compiler_command ${CMAKE_COMMAND} -E env ${wine_environment} ${WINE_EXECUTABLE}
      $<TARGET_FILE:dxbc_compiler>)
  list(APPEND shader_depends ${prefix_ready})
  set(host_path_prefix "Z:")  # Wine's drive for the Unix root
endif()

set(shader_outputs)
shader_pair_stages(dxbc TRUE shader_stages)
foreach(entry IN LISTS shader_stages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 shader_source)
  list(GET fields 1 stage)
  list(GET fields 2 name)
  if(stage STREQUAL "vertex")
    set(stage_arguments vs_4_0 VSMain)
  else()
    set(stage_arguments ps_4_0 PSMain)
  endif()
  add_custom_command(OUTPUT ${POINT_LIGHTS_DATA_DIR}/${name}
    COMMAND ${dxbc_compiler_command} ${stage_arguments} ${host_path_prefix}${shader_source}
            ${host_path_prefix}${POINT_LIGHTS_DATA_DIR}/${name}
    DEPENDS ${shader_source} ${shader_depends}
    COMMENT "Compiling ${name}"
    VERBATIM)
  list(APPEND shader_outputs ${POINT_LIGHTS_DATA_DIR}/${name})
endforeach()
add_custom_target(demo_shaders_dxbc DEPENDS ${shader_outputs})
add_dependencies(demo_shaders demo_shaders_dxbc)
