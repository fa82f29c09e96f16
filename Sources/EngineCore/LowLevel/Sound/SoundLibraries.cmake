# Sound: OpenAL Soft and freealut for the back end, libogg beside the integer Vorbis decoder,
# which is linked into the Ogg reader alone (see OggReader/IsolateDecoder.cmake).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FREEALUT REQUIRED IMPORTED_TARGET freealut)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
find_library(TREMOR_ARCHIVE NAMES libvorbisidec.a REQUIRED)
find_program(NM_PROGRAM NAMES nm REQUIRED)

set(OGG_READER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/EngineCore/LowLevel/Sound/OggReader)
add_library(SNDOggReaderObjects OBJECT ${OGG_READER_DIR}/SNDOggReader.cpp)
target_include_directories(SNDOggReaderObjects PRIVATE ${PROJECT_SOURCE_DIR}/Sources)
set(OGG_READER_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/SNDOggReaderIsolated.o)
add_custom_command(OUTPUT ${OGG_READER_OBJECT}
    COMMAND ${CMAKE_COMMAND} "-DSCRIPT_OBJECTS=$<TARGET_OBJECTS:SNDOggReaderObjects>"
            -DDECODER_ARCHIVE=${TREMOR_ARCHIVE} -DOUTPUT=${OGG_READER_OBJECT}
            -DLD=${CMAKE_LINKER} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${NM_PROGRAM}
            -P ${OGG_READER_DIR}/IsolateDecoder.cmake
    DEPENDS SNDOggReaderObjects $<TARGET_OBJECTS:SNDOggReaderObjects> ${OGG_READER_DIR}/IsolateDecoder.cmake
    VERBATIM)
target_sources(Engine PRIVATE ${OGG_READER_OBJECT})
target_link_libraries(Engine PUBLIC PkgConfig::OPENAL PkgConfig::FREEALUT PkgConfig::OGG)

# Movies, microphone recordings: libtheora's decoder and the float Vorbis decoder and encoder,
# linked normally (the integer decoder above keeps to the Ogg reader).
pkg_check_modules(MEDIA REQUIRED IMPORTED_TARGET theora theoradec vorbis vorbisenc)
target_link_libraries(Engine PUBLIC PkgConfig::MEDIA)
