# point_lights_add_shader_pair(<target> SOURCE <file.hlsl> VERTEX <file name> PIXEL <file name>)
#
# Compiles the source's VSMain and PSMain for the build's graphics API into the folder <target>'s program runs
# from (its RUNTIME_OUTPUT_DIRECTORY, else its binary folder), under the two file names its program loads:
#   spirv  Vulkan: glslc, the registers bound as shader_constants.h numbers them, specialisation constants on
#   dxbc   Direct3D 11: the platform's dxbc_compiler (D3DCompile, vs_4_0 / ps_4_0), through Wine off Windows
#   glsl   WebGL2: glslc to SPIR-V, then spirv-cross to GLSL ES 3.00 (glsl_from_spirv.cmake)
#   none   the null device, which loads no shader: nothing is compiled
# The platform's shader headers (shader_constants.h, mesh_vertex.hlsli, light_terms.hlsli) are on the include
# path after the source's own folder. The defines each build needs are set here, so one source serves all three.
#
# Whoever includes this file first sets two global properties: POINT_LIGHTS_SHADER_FORMAT (one of the words
# above) and POINT_LIGHTS_SHADER_INCLUDE_DIR (the headers' folder); the tree and the installed package differ.
# With dxbc, the target dxbc_compiler or PointLights::dxbc_compiler must exist.
include_guard(GLOBAL)

# SHADER_INSTANCE_TABLE: each DXBC stage reads its instance's draw constants from a table texture (the compiler
# indexes no constant buffer at run time; shader_constants.h), so that Direct3D 11 draws a batch of draws of one
# mesh as one instanced draw. Off: under Wine on a software rasteriser the pixel stage's texel loads cost more
# than the draws they save.
option(POINT_LIGHTS_DXBC_INSTANCED "Direct3D 11 shaders read their draw constants by instance" OFF)

function(point_lights_add_shader_pair target)
  cmake_parse_arguments(PARSE_ARGV 1 pair "" "SOURCE;VERTEX;PIXEL" "")
  foreach(field SOURCE VERTEX PIXEL)
    if(NOT pair_${field})
      message(FATAL_ERROR "point_lights_add_shader_pair(${target}): ${field} is missing")
    endif()
  endforeach()
  if(pair_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "point_lights_add_shader_pair(${target}): unexpected ${pair_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "point_lights_add_shader_pair: no target ${target}")
  endif()
  get_filename_component(source ${pair_SOURCE} ABSOLUTE)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "point_lights_add_shader_pair(${target}): ${source} does not exist")
  endif()
  get_property(format GLOBAL PROPERTY POINT_LIGHTS_SHADER_FORMAT)
  get_property(include_dir GLOBAL PROPERTY POINT_LIGHTS_SHADER_INCLUDE_DIR)
  if(format STREQUAL "none")
    return()
  endif()

  get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT output_dir)
    get_target_property(output_dir ${target} BINARY_DIR)
  endif()
  set(headers ${include_dir}/shader_constants.h ${include_dir}/mesh_vertex.hlsli ${include_dir}/light_terms.hlsli)
  set(outputs)
  foreach(stage vertex pixel)
    if(stage STREQUAL "vertex")
      set(output ${output_dir}/${pair_VERTEX})
    else()
      set(output ${output_dir}/${pair_PIXEL})
    endif()
    _point_lights_shader_command(${format} ${stage} ${source} ${output} ${include_dir} "${headers}")
    list(APPEND outputs ${output})
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}_${pair_VERTEX}" pair_target)
  add_custom_target(${pair_target}_shaders DEPENDS ${outputs})
  add_dependencies(${target} ${pair_target}_shaders)
endfunction()

# The SPIR-V build's flags: registers bound in set 0 as shader_constants.h numbers them (b0 scene constants, b1
# draw constants, t0 the material's texture, s0 its sampler), which the Vulkan device's pipeline layout uses too.
# SHADER_INSTANCED: each stage reads its instance's draw constants (shader_constants.h), so that the device
# draws a batch of draws of one mesh as one instanced draw.
function(point_lights_spirv_flags include_dir out)
  set(bindings)
  foreach(pair "b0;SCENE" "b1;DRAW" "t0;TEXTURE" "s0;SAMPLER")
    list(GET pair 0 register)
    list(GET pair 1 name)
    file(STRINGS ${include_dir}/shader_constants.h line REGEX "^#define SHADER_SPIRV_${name}_BINDING [0-9]+$")
    if(NOT line)
      message(FATAL_ERROR "${include_dir}/shader_constants.h defines no SHADER_SPIRV_${name}_BINDING")
    endif()
    string(REGEX REPLACE ".* " "" binding "${line}")
    list(APPEND bindings ${register} 0 ${binding})
  endforeach()
  set(${out} -x hlsl --target-env=vulkan1.1 -O -I ${include_dir} -DSHADER_SPEC_CONSTANTS -DSHADER_INSTANCED
      -fresource-set-binding ${bindings} PARENT_SCOPE)
endfunction()

# The compile of one stage.
function(_point_lights_shader_command format stage source output include_dir headers)
  if(stage STREQUAL "vertex")
    set(glslc_stage -fshader-stage=vert -fentry-point=VSMain)
    set(dxbc_stage vs_4_0 VSMain)
  else()
    set(glslc_stage -fshader-stage=frag -fentry-point=PSMain)
    set(dxbc_stage ps_4_0 PSMain)
  endif()
  get_filename_component(name ${output} NAME)
  get_filename_component(output_dir ${output} DIRECTORY)
  set(make_dir ${CMAKE_COMMAND} -E make_directory ${output_dir})

  if(format STREQUAL "spirv")
    find_program(GLSLC_EXECUTABLE glslc REQUIRED)
    point_lights_spirv_flags(${include_dir} flags)
    add_custom_command(OUTPUT ${output}
      COMMAND ${make_dir}
      COMMAND ${GLSLC_EXECUTABLE} ${flags} ${glslc_stage} ${source} -o ${output}
      DEPENDS ${source} ${headers}
      COMMENT "Compiling ${name}"
      VERBATIM)

  elseif(format STREQUAL "glsl")
    # No -O: the optimiser strips the names that GLSL links uniform blocks by; the WebGL compiler optimises.
    # The light list is read from the draw constants: WebGL2 promises only 15 varying vectors. The
    # specialisation constants become SPIRV_CROSS_CONSTANT_ID_n macros, which the device defines per pipeline.
    # SHADER_INSTANCED as for SPIR-V: the device draws a batch of draws of one mesh as one instanced draw.
    find_program(GLSLC_EXECUTABLE glslc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    find_program(SPIRV_CROSS_EXECUTABLE spirv-cross REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(spirv ${CMAKE_CURRENT_BINARY_DIR}/${name}.spv)
    add_custom_command(OUTPUT ${output}
      COMMAND ${make_dir}
      COMMAND ${GLSLC_EXECUTABLE} -x hlsl --target-env=vulkan1.1 -I ${include_dir} -DSHADER_LIGHTS_FROM_CONSTANTS
              -DSHADER_SPEC_CONSTANTS -DSHADER_INSTANCED ${glslc_stage} ${source} -o ${spirv}
      COMMAND ${CMAKE_COMMAND} -DSPIRV_CROSS=${SPIRV_CROSS_EXECUTABLE} -DINPUT=${spirv} -DOUTPUT=${output}
              -DSTAGE=${stage} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/glsl_from_spirv.cmake
      DEPENDS ${source} ${headers} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/glsl_from_spirv.cmake
      COMMENT "Compiling ${name}"
      VERBATIM)

  elseif(format STREQUAL "dxbc")
    # Each light's direction normalised with length (the compiler takes no rsqrt), and the light list read from
    # the draw constants (the compiler fails on arrays among a stage's outputs).
    if(TARGET dxbc_compiler)
      set(compiler dxbc_compiler)
    else()
      set(compiler PointLights::dxbc_compiler)
    endif()
    set(defines -DSHADER_NO_RSQRT=1 -DSHADER_LIGHTS_FROM_CONSTANTS=1)
    if(POINT_LIGHTS_DXBC_INSTANCED)
      list(APPEND defines -DSHADER_INSTANCED=1 -DSHADER_INSTANCE_TABLE=1)
    endif()
    if(CMAKE_HOST_WIN32)
      set(command $<TARGET_FILE:${compiler}>)
      set(drive "")
      set(depends ${compiler})
    else()
      _point_lights_wine_prefix(wine_environment)
      find_program(WINE_EXECUTABLE wine REQUIRED)
      set(command ${CMAKE_COMMAND} -E env ${wine_environment} ${WINE_EXECUTABLE} $<TARGET_FILE:${compiler}>)
      set(drive "Z:")  # Wine's drive for the Unix root
      set(depends ${compiler} point_lights_wine_prefix)
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${make_dir}
      COMMAND ${command} ${defines} -I${drive}${include_dir} ${dxbc_stage} ${drive}${source} ${drive}${output}
      DEPENDS ${source} ${headers} ${depends}
      COMMENT "Compiling ${name}"
      VERBATIM)

  else()
    message(FATAL_ERROR "point_lights_add_shader_pair: unknown shader format '${format}'")
  endif()
endfunction()

# Off Windows the DXBC compiler runs under Wine, in a prefix of the build's own made once by wineboot (Mono and
# Gecko left out: nothing here needs them, and their installers cost most of a new prefix).
function(_point_lights_wine_prefix out)
  set(POINT_LIGHTS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
      "Wine prefix in which the build runs its shader compiler")
  set(environment WINEPREFIX=${POINT_LIGHTS_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
  if(NOT TARGET point_lights_wine_prefix)
    find_program(WINEBOOT_EXECUTABLE wineboot REQUIRED)
    find_program(WINESERVER_EXECUTABLE wineserver REQUIRED)
    # Inside the prefix, so that removing the prefix makes the build create it again.
    set(ready ${POINT_LIGHTS_WINEPREFIX}/.point_lights_ready)
    add_custom_command(OUTPUT ${ready}
      COMMAND ${CMAKE_COMMAND} -DWINEBOOT=${WINEBOOT_EXECUTABLE} -DWINESERVER=${WINESERVER_EXECUTABLE}
              -DPREFIX=${POINT_LIGHTS_WINEPREFIX} -DREADY=${ready} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine_prefix.cmake
      COMMENT "Creating the Wine prefix for the shader compiler"
      VERBATIM)
    add_custom_target(point_lights_wine_prefix DEPENDS ${ready})
  endif()
  set(${out} ${environment} PARENT_SCOPE)
endfunction()

