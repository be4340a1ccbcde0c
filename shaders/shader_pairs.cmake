# The shader pairs, one entry each, for every shader build (spirv.cmake, dxbc.cmake, glsl.cmake): the HLSL
# source's name in shaders/, the vertex and pixel files it becomes in the data folder, and which builds make
# it: "all", or "native" for the full-equation pair that only the native tests draw with (the browser page
# fetches every file of its folder at start). Fields are split by "|": CMake's lists cannot nest.
# A build whose compiler takes no defines reads <source>_<build>.hlsl where there is one (point_lights_dxbc).
set(shader_pairs
  "point_lights|NormalMesh_PointLight6_PhongVS.vso|NormalMesh_PointLight6_PhongPS.pso|all"
  "full_lighting|FullLighting_PhongVS.vso|FullLighting_PhongPS.pso|native")
# Every source includes these.
set(shader_headers ${CMAKE_CURRENT_LIST_DIR}/shader_constants.h ${CMAKE_CURRENT_LIST_DIR}/mesh_vertex.hlsli
    ${CMAKE_CURRENT_LIST_DIR}/light_terms.hlsli)

# The stages of the pairs that a build makes, as "source|stage|output" entries in `out` (stage vertex or pixel).
# build: the build's name (a source's variant <source>_<build>.hlsl is taken where it exists); native: whether
# the build is a native one.
function(shader_pair_stages build native out)
  set(stages)
  foreach(pair IN LISTS shader_pairs)
    string(REPLACE "|" ";" fields "${pair}")
    list(GET fields 0 source)
    list(GET fields 1 vertex)
    list(GET fields 2 pixel)
    list(GET fields 3 builds)
    if(builds STREQUAL "native" AND NOT native)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source}_${build}.hlsl)
      set(source ${source}_${build})
    endif()
    set(path ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source}.hlsl)
    list(APPEND stages "${path}|vertex|${vertex}" "${path}|pixel|${pixel}")
  endforeach()
  set(${out} "${stages}" PARENT_SCOPE)
endfunction()
