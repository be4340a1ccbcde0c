# The shader pair as GLSL ES 3.00 for the browser's WebGL2 device: the one HLSL source compiled to SPIR-V as
# for Vulkan, then translated by spirv-cross (glsl_from_spirv.cmake), under the demo's file names.
find_program(GLSLC_EXECUTABLE glslc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(SPIRV_CROSS_EXECUTABLE spirv-cross REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(shader_source ${CMAKE_CURRENT_SOURCE_DIR}/point_lights.hlsl)
# No -O: the optimiser strips the names that GLSL links uniform blocks by; the WebGL compiler optimises.
# The light list is read from the draw constants: WebGL2 promises only 15 varying vectors. The specialisation
# constants become SPIRV_CROSS_CONSTANT_ID_n macros, which the device defines per pipeline.
set(shader_flags -x hlsl --target-env=vulkan1.1 -I ${CMAKE_CURRENT_SOURCE_DIR} -DSHADER_LIGHTS_FROM_CONSTANTS
                 -DSHADER_SPEC_CONSTANTS)
set(shader_outputs)
foreach(pair "vert;VSMain;vertex;NormalMesh_PointLight6_PhongVS.vso" "frag;PSMain;pixel;NormalMesh_PointLight6_PhongPS.pso")
  list(GET pair 0 stage)
  list(GET pair 1 entry)
  list(GET pair 2 stage_name)
  list(GET pair 3 name)
  set(spirv ${CMAKE_CURRENT_BINARY_DIR}/${name}.spv)
  add_custom_command(OUTPUT ${POINT_LIGHTS_DATA_DIR}/${name}
    COMMAND ${GLSLC_EXECUTABLE} ${shader_flags} -fshader-stage=${stage} -fentry-point=${entry}
            ${shader_source} -o ${spirv}
    COMMAND ${CMAKE_COMMAND} -DSPIRV_CROSS=${SPIRV_CROSS_EXECUTABLE} -DINPUT=${spirv}
            -DOUTPUT=${POINT_LIGHTS_DATA_DIR}/${name} -DSTAGE=${stage_name}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/glsl_from_spirv.cmake
    DEPENDS ${shader_source} ${CMAKE_CURRENT_SOURCE_DIR}/shader_constants.h
            ${CMAKE_CURRENT_SOURCE_DIR}/mesh_vertex.hlsli ${CMAKE_CURRENT_SOURCE_DIR}/glsl_from_spirv.cmake
    COMMENT "Compiling ${name}"
    VERBATIM)
  list(APPEND shader_outputs ${POINT_LIGHTS_DATA_DIR}/${name})
endforeach()
add_custom_target(demo_shaders_glsl DEPENDS ${shader_outputs})
add_dependencies(demo_shaders demo_shaders_glsl)
