#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the whole Ogg Vorbis image into the buffer, read after read; answers the bytes decoded. */
size_t IntegerDecoderReadAll(const unsigned char* data, size_t size, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
