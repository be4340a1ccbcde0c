# The graphics device in the browser: WebGL2 through Emscripten's GLES3 bindings.
target_sources(platform_gpu PRIVATE ${CMAKE_CURRENT_LIST_DIR}/webgl2/webgl2_device.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/webgl2/mesh_copies.cpp)
target_link_options(platform_gpu INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
