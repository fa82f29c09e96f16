# The image codecs: libjpeg (API 62) and LodePNG, a C++ library.
find_package(JPEG REQUIRED)
find_library(LODEPNG_LIBRARY lodepng REQUIRED)
target_link_libraries(Engine PUBLIC JPEG::JPEG ${LODEPNG_LIBRARY})
# libjpeg takes its memory from jpeg_get_small and its kin through the dynamic symbol table:
# programs export ours so that its memory manager allocates through the engine.
foreach(hook jpeg_get_small jpeg_free_small jpeg_get_large jpeg_free_large)
    target_link_options(Engine INTERFACE "LINKER:--export-dynamic-symbol=${hook}")
endforeach()
