# The device on Windows: Direct3D 11 through DXGI. d3d11.dll is loaded at start, not imported, so that a
# system without it still starts, on the fallback device.
target_sources(platform_gpu PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/d3d11/d3d11_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d3d11/d3d11_model.cpp)
