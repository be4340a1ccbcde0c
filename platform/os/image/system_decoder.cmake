# The system's PNG and JPEG decoder inside platform_image (core/image): libpng and libjpeg-turbo on Linux,
# WIC on Windows, the page's decoder in the browser. The decoders include the portable image headers.
set(system_decoder_dir ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(platform_image PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../core/image)
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  target_sources(platform_image PRIVATE ${system_decoder_dir}/system_decoder_libs.cpp)
  target_link_libraries(platform_image PRIVATE PNG::PNG JPEG::JPEG)
else()
  # The system's own decoder (WIC, or the browser's), after our reading of the header.
  target_sources(platform_image PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../core/image/png_jpeg_header.cpp)
  if(WIN32)
    target_sources(platform_image PRIVATE ${system_decoder_dir}/system_decoder_wic.cpp)
    target_link_libraries(platform_image PUBLIC ole32 uuid)
  else()
    target_sources(platform_image PRIVATE ${system_decoder_dir}/system_decoder_browser.cpp)
  endif()
endif()
