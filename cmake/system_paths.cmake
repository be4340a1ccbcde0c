# What the build and the tests take from the system, each found in this one place.
#   STB_INCLUDE_DIR             the stb image headers (Debian: /usr/include/stb)
#   POINT_LIGHTS_LIB_DIR        the system's library folder (Debian's multiarch one, /usr/lib/x86_64-linux-gnu)
#   POINT_LIGHTS_LAVAPIPE_ICD   the Vulkan loader's manifest of Mesa's software driver, which the tests pin
#   POINT_LIGHTS_LAVAPIPE_LIBRARY  the driver itself (sanitizer runs keep it mapped)
# Scripts that run after a build read the last two from ${PROJECT_BINARY_DIR}/system_paths.env.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(POINT_LIGHTS_LIB_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(POINT_LIGHTS_LIB_DIR /usr/lib)
endif()
set(POINT_LIGHTS_LAVAPIPE_ICD /usr/share/vulkan/icd.d/lvp_icd.${CMAKE_SYSTEM_PROCESSOR}.json CACHE FILEPATH
    "Manifest of Mesa's software Vulkan driver, which the tests and benchmarks pin")

if(NOT WIN32)
  find_file(POINT_LIGHTS_LAVAPIPE_LIBRARY libvulkan_lvp.so PATHS ${POINT_LIGHTS_LIB_DIR})
  file(WRITE ${PROJECT_BINARY_DIR}/system_paths.env
       "POINT_LIGHTS_LAVAPIPE_ICD=${POINT_LIGHTS_LAVAPIPE_ICD}\n"
       "POINT_LIGHTS_LAVAPIPE_LIBRARY=${POINT_LIGHTS_LAVAPIPE_LIBRARY}\n")
endif()

# The browser build: Emscripten's linker runs Node.js scripts that need Debian's JavaScript modules (acorn),
# which Node.js does not look for by itself.
#   POINT_LIGHTS_NODE_MODULES   Debian's Node.js module folder (/usr/share/nodejs)
if(EMSCRIPTEN)
  find_path(POINT_LIGHTS_NODE_MODULES acorn PATHS /usr/share/nodejs /usr/lib/nodejs NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(POINT_LIGHTS_NODE_MODULES)
    # NOTE: without it every link fails with "Cannot find module 'acorn'".
    set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${POINT_LIGHTS_NODE_MODULES}")
  endif()
endif()
