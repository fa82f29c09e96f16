# The Ogg reader is linked with the integer Vorbis decoder into one relocatable object whose
# only global names are the reader's own: the decoder's names are the same as those of the
# floating-point Vorbis libraries that movies link beside it.
# In: SCRIPT_OBJECTS (the reader's objects), DECODER_ARCHIVE, OUTPUT, LD, OBJCOPY, NM.
execute_process(COMMAND ${LD} -r -o ${OUTPUT}.joined ${SCRIPT_OBJECTS} ${DECODER_ARCHIVE} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Could not link the Ogg reader with its decoder")
endif()
execute_process(COMMAND ${NM} -g --defined-only ${SCRIPT_OBJECTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Could not list the Ogg reader's names")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(keep "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        string(APPEND keep "${CMAKE_MATCH_1}\n")
    endif()
endforeach()
file(WRITE ${OUTPUT}.keep "${keep}")
execute_process(COMMAND ${OBJCOPY} --keep-global-symbols=${OUTPUT}.keep ${OUTPUT}.joined ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Could not hide the decoder's names")
endif()
