# The shader pairs as SPIR-V for the Vulkan backend, compiled from their HLSL sources with glslc: the demo's
# pair, and the full-equation pair that tests draw with.
# Bindings (set 0) as shader_constants.h gives them: b0 scene constants, b1 draw constants, t0 the material's
# texture, s0 its sampler; the Vulkan backend's pipeline layout takes the same numbers from there.
find_program(GLSLC_EXECUTABLE glslc REQUIRED)
set(shader_bindings)
foreach(pair "b0;SCENE" "b1;DRAW" "t0;TEXTURE" "s0;SAMPLER")
  list(GET pair 0 register)
  list(GET pair 1 name)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/shader_constants.h line
       REGEX "^#define SHADER_SPIRV_${name}_BINDING [0-9]+$")
  if(NOT line)
    message(FATAL_ERROR "shader_constants.h defines no SHADER_SPIRV_${name}_BINDING")
  endif()
  string(REGEX REPLACE ".* " "" binding "${line}")
  list(APPEND shader_bindings ${register} 0 ${binding})
endforeach()
# SHADER_INSTANCED: each stage reads its instance's draw constants (shader_constants.h), so that the device
# draws a batch of draws of one mesh as one instanced draw.
set(shader_flags -x hlsl --target-env=vulkan1.1 -O -I ${CMAKE_CURRENT_SOURCE_DIR} -DSHADER_SPEC_CONSTANTS
    -DSHADER_INSTANCED -fresource-set-binding ${shader_bindings})
set(POINT_LIGHTS_SPIRV_FLAGS ${shader_flags} PARENT_SCOPE)  # the tests' shaders are compiled the same way
set(shader_outputs)
shader_pair_stages(spirv TRUE shader_stages)
foreach(entry IN LISTS shader_stages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 shader_source)
  list(GET fields 1 stage)
  list(GET fields 2 name)
  if(stage STREQUAL "vertex")
    set(stage_flags -fshader-stage=vert -fentry-point=VSMain)
  else()
    set(stage_flags -fshader-stage=frag -fentry-point=PSMain)
  endif()
  add_custom_command(OUTPUT ${POINT_LIGHTS_DATA_DIR}/${name}
    COMMAND ${GLSLC_EXECUTABLE} ${shader_flags} ${stage_flags} ${shader_source} -o ${POINT_LIGHTS_DATA_DIR}/${name}
    DEPENDS ${shader_source} ${shader_headers}
    COMMENT "Compiling ${name}"
    VERBATIM)
  list(APPEND shader_outputs ${POINT_LIGHTS_DATA_DIR}/${name})
endforeach()
add_custom_target(demo_shaders_spirv DEPENDS ${shader_outputs})
add_dependencies(demo_shaders demo_shaders_spirv)
