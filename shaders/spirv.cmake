# The shader pair as SPIR-V for the Vulkan backend, compiled from the one HLSL source with glslc.
# Bindings (set 0): b0 scene constants, b1 draw constants, t0 the material's texture, s0 its sampler; the
# Vulkan backend's pipeline layout uses the same numbers.
find_program(GLSLC_EXECUTABLE glslc REQUIRED)
set(shader_source ${CMAKE_CURRENT_SOURCE_DIR}/point_lights.hlsl)
set(shader_flags -x hlsl --target-env=vulkan1.1 -O -I ${CMAKE_CURRENT_SOURCE_DIR}
    -fresource-set-binding b0 0 0 b1 0 1 t0 0 2 s0 0 3)
set(shader_outputs)
foreach(pair "vert;VSMain;NormalMesh_PointLight6_PhongVS.vso" "frag;PSMain;NormalMesh_PointLight6_PhongPS.pso")
  list(GET pair 0 stage)
  list(GET pair 1 entry)
  list(GET pair 2 name)
  add_custom_command(OUTPUT ${POINT_LIGHTS_DATA_DIR}/${name}
    COMMAND ${GLSLC_EXECUTABLE} ${shader_flags} -fshader-stage=${stage} -fentry-point=${entry}
            ${shader_source} -o ${POINT_LIGHTS_DATA_DIR}/${name}
    DEPENDS ${shader_source} ${CMAKE_CURRENT_SOURCE_DIR}/shader_constants.h
    COMMENT "Compiling ${name}"
    VERBATIM)
  list(APPEND shader_outputs ${POINT_LIGHTS_DATA_DIR}/${name})
endforeach()
add_custom_target(demo_shaders_spirv DEPENDS ${shader_outputs})
add_dependencies(demo_shaders demo_shaders_spirv)
