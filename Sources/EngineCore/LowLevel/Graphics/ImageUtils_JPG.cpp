// JPEG pictures through libjpeg, from and to memory.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/External/JPG/JPGMemoryWrapper.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace Corvane::EngineCore {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// call sequence that set the jump point, which then cleans up and fails.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Each scan of a progressive (or multi-scan) picture is a pass over the coefficients of the
// components it names, and a scan can be a few bytes: a small file could make the decode pass
// over the whole picture millions of times. The markers are counted before the decode
// (MeasureScanWork); libjpeg calls the progress monitor while it reads the scans, which stops the
// decode past the scan limit as well, for a file the count could not follow, or when the caller
// wants it to stop.
struct Progress {
    jpeg_progress_mgr base;
    bool (*shouldStop)();
    volatile bool tooManyScans;
};

void MonitorProgress(j_common_ptr info)
{
    Progress* progress = reinterpret_cast<Progress*>(info->progress);
    const int scans = info->is_decompressor ? reinterpret_cast<j_decompress_ptr>(info)->input_scan_number : 0;
    if (scans > int(ImageUtils::kMaxJPGScans)) {
        progress->tooManyScans = true;
        info->err->error_exit(info);
    }
    if (progress->shouldStop != nullptr && progress->shouldStop())
        info->err->error_exit(info);
}

void ErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OutputNothing(j_common_ptr) {}

void InitErrors(ErrorManager& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = OutputNothing;
}

// Memory source: the whole picture at once; a request past the end ends the picture.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    const size_t skip = static_cast<size_t>(count) < source->bytes_in_buffer ? static_cast<size_t>(count)
                                                                              : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

void SetMemorySource(jpeg_decompress_struct& info, jpeg_source_mgr& source, const u8* data, u32 size)
{
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = SourceNothing;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = SourceNothing;
    info.src = &source;
}

// Memory destination: the caller's buffer; running out of room is an error, not a wait.
void DestinationNothing(j_compress_ptr) {}

boolean OutputFull(j_compress_ptr info)
{
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    return FALSE;
}

// What the scans of a JPEG ask of the decoder, read from its markers before libjpeg sees it.
// Every scan visits, for each block of its components, the coefficients of its band Ss..Se: a
// refinement scan does so even inside an end-of-band run, looking for correction bits, so a scan
// of a few bytes can cost a pass over a whole component. `work` sums blocks x band width over the
// scans, `coefficients` is the picture's own count (64 a block). The walk ends at the scan past
// kMaxJPGScans.
struct ScanWork {
    u64 work = 0;
    u64 coefficients = 0;
    u32 scans = 0;
};

u32 ReadBigEndian16(const u8* at)
{
    return u32(at[0]) << 8 | at[1];
}

u64 CeilDiv(u64 value, u64 by)
{
    return (value + by - 1) / by;
}

// False when the markers cannot be followed to a frame header and its scans; libjpeg then
// judges the file itself.
bool MeasureScanWork(const u8* data, u32 size, ScanWork& result)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    struct Component {
        u32 id, h, v;
    } components[4];
    u32 componentCount = 0, maxH = 1, maxV = 1;
    u64 width = 0, height = 0;
    u32 at = 2;
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const u8 marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        at += 2;
        if (marker == JPEG_EOI)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            break;
        const u32 length = ReadBigEndian16(data + at);
        if (length < 2 || u64(at) + length > size)
            break;
        const u8* body = data + at + 2;
        const u32 bodySize = length - 2;
        at += length;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (bodySize < 6 || body[5] == 0 || body[5] > 4 || bodySize < 6u + 3u * body[5])
                return false;
            height = ReadBigEndian16(body + 1), width = ReadBigEndian16(body + 3);
            componentCount = body[5];
            for (u32 i = 0; i < componentCount; ++i) {
                const u8* c = body + 6 + 3 * i;
                components[i] = {c[0], u32(c[1] >> 4), u32(c[1] & 15)};
                if (components[i].h == 0 || components[i].v == 0)
                    return false;
                maxH = components[i].h > maxH ? components[i].h : maxH;
                maxV = components[i].v > maxV ? components[i].v : maxV;
            }
            if (width == 0 || height == 0)
                return false;
            result.coefficients = 0;
            for (u32 i = 0; i < componentCount; ++i)
                result.coefficients += CeilDiv(CeilDiv(width * components[i].h, maxH), 8) *
                                       CeilDiv(CeilDiv(height * components[i].v, maxV), 8) * 64;
            continue;
        }
        if (marker != 0xDA)
            continue;
        if (++result.scans > ImageUtils::kMaxJPGScans)
            break;
        if (componentCount == 0 || bodySize < 1 || bodySize < 1u + 2u * body[0] + 3u)
            return false;
        const u32 inScan = body[0];
        const u32 first = body[1 + 2 * inScan], last = body[2 + 2 * inScan];
        const u64 band = last >= first ? u64(last) - first + 1 : 1;
        // A scan of one component covers its own blocks; an interleaved one covers whole MCUs.
        const u64 mcus = CeilDiv(width, 8 * u64(maxH)) * CeilDiv(height, 8 * u64(maxV));
        for (u32 i = 0; i < inScan; ++i) {
            const u32 id = body[1 + 2 * i];
            for (u32 k = 0; k < componentCount; ++k) {
                if (components[k].id != id)
                    continue;
                const Component& c = components[k];
                const u64 blocks = inScan == 1 ? CeilDiv(CeilDiv(width * c.h, maxH), 8) * CeilDiv(CeilDiv(height * c.v, maxV), 8)
                                               : mcus * c.h * c.v;
                result.work += blocks * band;
                break;
            }
        }
        // The entropy-coded data run to the next marker that is neither a stuffed 0xFF nor a
        // restart. They are most of the file: memchr finds each 0xFF, so that this walk costs
        // little beside the decode (a byte at a time it was 5 % of a 2048 x 2048 decode).
        while (at + 1 < size) {
            const void* found = std::memchr(data + at, 0xFF, size - 1 - at);
            if (found == nullptr) {
                at = size - 1;
                break;
            }
            at = static_cast<u32>(static_cast<const u8*>(found) - data);
            if (data[at + 1] != 0 && (data[at + 1] < 0xD0 || data[at + 1] > 0xD7))
                break;
            ++at;
        }
    }
    return result.coefficients != 0;
}

u8* AllocScratch(u64 size)
{
    if (size == 0 || size > ImageUtils::kMaxDecodedBytes)
        return nullptr;
    return static_cast<u8*>(JPGMemoryWrapper::Allocate(static_cast<size_t>(size)));
}

// Reads every scanline, bottom row first, into rows of width × 3 bytes. Kept apart from the
// jump point's frame so that no local here is live across a jump.
void ReadScanlines(jpeg_decompress_struct& info, u8* pixels)
{
    const u32 width = info.output_width, height = info.output_height;
    const u64 pitch = u64(width) * 3;
    JSAMPROW rows[16];
    while (info.output_scanline < height) {
        const u32 first = info.output_scanline;
        const u32 count = height - first < 16 ? height - first : 16;
        for (u32 i = 0; i < count; ++i)
            rows[i] = pixels + u64(height - 1 - first - i) * pitch;
        if (jpeg_read_scanlines(&info, rows, count) == 0)
            break;
    }
}

} // namespace

bool ImageUtils::GetJPGImageSizeFromMemory(const u8* data, u32 size, u32& width, u32& height)
{
    if (data == nullptr || size == 0)
        return false;
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_source_mgr source;
    InitErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    SetMemorySource(info, source, data, size);
    jpeg_read_header(&info, TRUE);
    const bool colour = info.num_components == 3 &&
                        (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr);
    width = info.image_width;
    height = info.image_height;
    jpeg_destroy_decompress(&info);
    return colour;
}

u64 ImageUtils::GetJPGDecodeWorkBytes(const u8* data, u32 size, u32 width, u32 height)
{
    if (data == nullptr || size == 0)
        return 0;
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_source_mgr source;
    InitErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    SetMemorySource(info, source, data, size);
    jpeg_read_header(&info, TRUE);
    const u64 w = info.image_width, h = info.image_height;
    const bool progressive = info.progressive_mode != 0;
    jpeg_destroy_decompress(&info);
    const u64 picture = w * h * 3;
    // Coefficients are 2 bytes a sample; a sequential picture needs a band of 16 rows of them.
    const u64 coefficients = progressive ? picture * 2 : w * 3 * 2 * 16;
    return coefficients + w * 3 * 16 + (w == width && h == height ? 0 : picture);
}

bool ImageUtils::GetJPGImageSize(const char* path, u32& width, u32& height)
{
    File file;
    if (path == nullptr || path[0] == 0 || !file.OpenForLoad(path, true))
        return false;
    if (file.GetLength() == 0) {
        Log::WarningF(LogCategory::LoadSave, "Null size image file : '%s'", path);
        return false;
    }
    return GetJPGImageSizeFromMemory(file.GetData(), file.GetLength(), width, height);
}

bool ImageUtils::AllowsJPGScans(const u8* data, u32 size)
{
    ScanWork scans;
    if (data == nullptr || !MeasureScanWork(data, size, scans))
        return true;
    if (scans.scans > kMaxJPGScans) {
        Log::WarningF(LogCategory::LoadSave, "JPEG picture refused: it has more than %u scans", kMaxJPGScans);
        return false;
    }
    if (scans.work > scans.coefficients * kMaxJPGWorkPerCoefficient) {
        Log::WarningF(LogCategory::LoadSave,
                      "JPEG picture refused: its scans visit %llu coefficients, more than %u times its %llu",
                      static_cast<unsigned long long>(scans.work), kMaxJPGWorkPerCoefficient,
                      static_cast<unsigned long long>(scans.coefficients));
        return false;
    }
    return true;
}

bool ImageUtils::DecodeJPG(const u8* data, u32 size, u32 width, u32 height, u8* destination, bool (*shouldStop)())
{
    if (data == nullptr || destination == nullptr || size == 0 || width == 0 || height == 0)
        return false;
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_source_mgr source;
    Progress progress{};
    progress.base.progress_monitor = MonitorProgress;
    progress.shouldStop = shouldStop;
    // Volatile: the scratch block is freed after a jump back here.
    u8* volatile scratch = nullptr;
    InitErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (scratch != nullptr)
            JPGMemoryWrapper::Free(scratch);
        if (progress.tooManyScans)
            Log::WarningF(LogCategory::LoadSave, "JPEG picture refused: it has more than %u scans", kMaxJPGScans);
        return false;
    }
    if (!AllowsJPGScans(data, size))
        return false;
    jpeg_create_decompress(&info);
    info.progress = &progress.base;
    SetMemorySource(info, source, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 1;
    jpeg_calc_output_dimensions(&info);
    const u32 pictureWidth = info.output_width, pictureHeight = info.output_height;
    const u64 pictureBytes = u64(pictureWidth) * pictureHeight * 3;
    if (pictureBytes == 0 || pictureBytes > kMaxDecodedBytes || u64(width) * height * 3 > kMaxDecodedBytes) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool sameSize = pictureWidth == width && pictureHeight == height;
    if (!sameSize) {
        scratch = AllocScratch(pictureBytes);
        if (scratch == nullptr) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        if (scratch != nullptr)
            JPGMemoryWrapper::Free(scratch);
        return false;
    }
    ReadScanlines(info, sameSize ? destination : scratch);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    bool done = true;
    if (!sameSize) {
        done = Resize(pictureWidth, pictureHeight, 3, scratch, width, height, destination, 0, shouldStop);
        JPGMemoryWrapper::Free(scratch);
    }
    return done;
}

bool ImageUtils::EncodeJPG(u32 width, u32 height, u32 components, const u8* pixels, u8* output, u32& size,
                           u32 quality)
{
    if (pixels == nullptr || components != 3 || output == nullptr || size == 0 || width == 0 || height == 0 ||
        width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return false;
    jpeg_compress_struct info;
    ErrorManager errors;
    // The destination belongs to this call, so encodes may run side by side.
    jpeg_destination_mgr destination;
    InitErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.next_output_byte = output;
    destination.free_in_buffer = size;
    destination.init_destination = DestinationNothing;
    destination.empty_output_buffer = OutputFull;
    destination.term_destination = DestinationNothing;
    info.dest = &destination;
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, static_cast<int>(quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    const u64 pitch = u64(width) * 3;
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<u8*>(pixels) + u64(height - 1 - info.next_scanline) * pitch;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    size = static_cast<u32>(size - destination.free_in_buffer);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace Corvane::EngineCore
