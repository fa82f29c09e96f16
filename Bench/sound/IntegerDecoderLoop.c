/* The reference of the Ogg benchmark: a plain read loop over the integer Vorbis decoder, with
 * the same in-memory callbacks and destination buffer as the music reader. Built apart and
 * linked with the decoder into one object whose only global name is this loop's, like the
 * reader itself: the decoder's names clash with the floating-point decoder's. */
#include <tremor/ivorbisfile.h>

#include <stdio.h>
#include <string.h>

#include "IntegerDecoderLoop.h"

struct Memory {
    const unsigned char* data;
    size_t size;
    size_t position;
};

static size_t ReadMemory(void* destination, size_t size, size_t count, void* source)
{
    struct Memory* memory = (struct Memory*)source;
    const size_t left = memory->size - memory->position;
    const size_t wanted = size * count;
    const size_t n = wanted < left ? wanted : left;
    if (n > 0)
        memcpy(destination, memory->data + memory->position, n);
    memory->position += n;
    return n;
}

static int SeekMemory(void* source, ogg_int64_t offset, int origin)
{
    struct Memory* memory = (struct Memory*)source;
    const long long size = (long long)memory->size;
    long long target = (long long)memory->position;
    if (origin == SEEK_SET)
        target = offset;
    else if (origin == SEEK_CUR)
        target = (long long)memory->position + offset;
    else if (origin == SEEK_END)
        target = size + offset;
    memory->position = (size_t)(target < 0 ? 0 : (target > size ? size : target));
    return 0;
}

static long TellMemory(void* source)
{
    return (long)((struct Memory*)source)->position;
}

size_t IntegerDecoderReadAll(const unsigned char* data, size_t size, char* buffer, int bufferSize)
{
    struct Memory memory = {data, size, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {&ReadMemory, &SeekMemory, NULL, &TellMemory};
    if (ov_open_callbacks(&memory, &file, NULL, 0, callbacks) != 0)
        return 0;
    size_t total = 0;
    int section = 0;
    for (long got; (got = ov_read(&file, buffer, bufferSize, &section)) > 0;)
        total += (size_t)got;
    ov_clear(&file);
    return total;
}
