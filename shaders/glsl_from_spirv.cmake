# Translates one SPIR-V stage to GLSL ES 3.00 and writes it under the loader's header line.
#   cmake -DSPIRV_CROSS=... -DINPUT=x.spv -DOUTPUT=file -DSTAGE=vertex|pixel -P glsl_from_spirv.cmake
# The header line must match kGlslHeaderPrefix in platform/core/shader/shader_blob.h.
#
# GLSL ES 3.00 links the stages' varyings by name, not by location: both stages get the same names, v_<location>.
# The vertex stage maps Direct3D's clip depth [0, w] to GL's [-w, w]; no Y flip is needed. Its instance index is
# gl_InstanceID as it is: WebGL2 draws have no base instance, so no uniform stands in for one.
set(renames)
if(STAGE STREQUAL "vertex")
  set(direction out)
  set(extra --fixup-clipspace --no-support-nonzero-baseinstance)
else()
  set(direction in)
  set(extra)
endif()
foreach(location RANGE 0 15)
  list(APPEND renames --rename-interface-variable ${direction} ${location} v_${location})
endforeach()
execute_process(COMMAND ${SPIRV_CROSS} --es --version 300 ${extra} ${renames} ${INPUT}
                OUTPUT_VARIABLE source ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "spirv-cross failed on ${INPUT}: ${errors}")
endif()
file(WRITE ${OUTPUT} "// Point Lights GLSL ES 3.00 ${STAGE}\n${source}")
