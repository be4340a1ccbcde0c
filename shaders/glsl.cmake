# The shader pairs of shader_pairs.cmake that the browser's page loads, as GLSL ES 3.00 for its WebGL2 device:
# each HLSL source compiled to SPIR-V as for Vulkan, then translated by spirv-cross (glsl_from_spirv.cmake).
find_program(GLSLC_EXECUTABLE glslc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(SPIRV_CROSS_EXECUTABLE spirv-cross REQUIRED NO_CMAKE_FIND_ROOT_PATH)
# No -O: the optimiser strips the names that GLSL links uniform blocks by; the WebGL compiler optimises.
# The light list is read from the draw constants: WebGL2 promises only 15 varying vectors. The specialisation
# constants become SPIRV_CROSS_CONSTANT_ID_n macros, which the device defines per pipeline.
set(shader_flags -x hlsl --target-env=vulkan1.1 -I ${CMAKE_CURRENT_SOURCE_DIR} -DSHADER_LIGHTS_FROM_CONSTANTS
                 -DSHADER_SPEC_CONSTANTS)
set(shader_outputs)
shader_pair_stages(glsl FALSE shader_stages)
foreach(entry IN LISTS shader_stages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 shader_source)
  list(GET fields 1 stage_name)
  list(GET fields 2 name)
  if(stage_name STREQUAL "vertex")
    set(stage_flags -fshader-stage=vert -fentry-point=VSMain)
  else()
    set(stage_flags -fshader-stage=frag -fentry-point=PSMain)
  endif()
  set(spirv ${CMAKE_CURRENT_BINARY_DIR}/${name}.spv)
  add_custom_command(OUTPUT ${POINT_LIGHTS_DATA_DIR}/${name}
    COMMAND ${GLSLC_EXECUTABLE} ${shader_flags} ${stage_flags} ${shader_source} -o ${spirv}
    COMMAND ${CMAKE_COMMAND} -DSPIRV_CROSS=${SPIRV_CROSS_EXECUTABLE} -DINPUT=${spirv}
            -DOUTPUT=${POINT_LIGHTS_DATA_DIR}/${name} -DSTAGE=${stage_name}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/glsl_from_spirv.cmake
    DEPENDS ${shader_source} ${shader_headers} ${CMAKE_CURRENT_SOURCE_DIR}/glsl_from_spirv.cmake
    COMMENT "Compiling ${name}"
    VERBATIM)
  list(APPEND shader_outputs ${POINT_LIGHTS_DATA_DIR}/${name})
endforeach()
add_custom_target(demo_shaders_glsl DEPENDS ${shader_outputs})
add_dependencies(demo_shaders demo_shaders_glsl)
