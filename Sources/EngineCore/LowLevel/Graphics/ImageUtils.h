#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Image helpers of the graphics resources: pixel conversions, resizes, turns and flips on
// plain pixel arrays (the first row in memory is the bottom row of the picture), and the
// image codecs.
class ImageUtils {
public:
    // Converts between the byte layouts of the texture formats; false for a pair with no
    // defined conversion. The same buffer may be given where the result fits in place.
    static bool ConvertPixels(u32 width, u32 height, const u8* source, u32 sourceLayout, u8* destination,
                              u32 destinationLayout);
    // Averages 2 × 2 neighbourhoods (an exact halving sums each one exactly). A pitch not above the
    // source width means the source width. `shouldStop`, when given, is asked between blocks of
    // rows: true ends the resize with the rows not reached left as they were, and false is
    // returned, as it is when the resize's own small table cannot be had.
    static bool Resize(u32 sourceWidth, u32 sourceHeight, u32 bytesPerPixel, const u8* source, u32 destinationWidth,
                       u32 destinationHeight, u8* destination, u32 sourcePitch, bool (*shouldStop)() = nullptr);
    // A quarter turn in place; the result is height wide and width high.
    static void Rotate90(u32 width, u32 height, u32 bytesPerPixel, u8* pixels, bool direction);
    static bool Flip(u32 width, u32 height, u32 bytesPerPixel, u8* pixels, bool vertical);

    // S3TC block decoders into layouts 1 to 10; the blocks must cover the whole picture.
    static u64 GetDXTDataSize(u32 width, u32 height, u32 blockBytes);
    static bool DecodeDXT1(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout);
    static bool DecodeDXT3(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout);
    static bool DecodeDXT5(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout);
    // A DDS file in memory: its header, and its level 0 as R,G,B or R,G,B,A bytes.
    static bool ReadDDSHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel, u32& format,
                              u32& mipCount);
    static bool DecodeDDS(const u8* data, u32 size, u8* destination);
    // Sizes from image files; an empty file logs a warning.
    static bool GetDDSImageInfo(const char* path, u32& width, u32& height, u32& bytesPerPixel);
    static bool GetDDZImageInfo(const char* path, u32& width, u32& height);
    static bool GetTGAImageInfo(const char* path, u32& width, u32& height, u32& bytesPerPixel);

    // TGA: the header fields, then pixels delivered as R,G,B(,A) with the bottom row first.
    struct TGAHeader {
        u8 idLength, colourMapType, imageType, depth, descriptor;
        u16 originX, originY, width, height;
    };
    static constexpr u32 kTGAHeaderSize = 18;
    static bool ParseTGAHeader(const u8* data, u32 size, TGAHeader& header);
    // Decodes the pixel data (after header and ID) of a type 2 or 10 picture into width × height
    // pixels; reading stops at the end of the data and of the picture, and pixels the data lacks
    // are left as they are. False when the data ends before the picture. `shouldStop`, when
    // given, is asked every kTGAPixelsPerLook pixels: true ends the decode there (false).
    static bool DecodeTGAPixelData(const u8* data, u32 size, const TGAHeader& header, u8* destination,
                                   bool (*shouldStop)() = nullptr);
    static constexpr u64 kTGAPixelsPerLook = 1u << 16;
    static bool ReadTGAHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel);
    static bool DecodeTGA(const u8* data, u32 size, u32 width, u32 height, u8* destination);
    static bool EncodeTGA(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels, u8* destination, u32& size,
                          bool runLength, bool sourceBGR);
    static void FindTGARuns(u32 count, u32 bytesPerPixel, const u8* row, i32* runs);

    // JPEG through libjpeg: only three-component pictures (RGB or YCbCr) are taken. Decoding gives
    // R,G,B rows, bottom row first, scaled to the size asked for; the encoder writes a baseline
    // top-down JPEG into the caller's buffer and fails when it is full.
    static bool GetJPGImageSizeFromMemory(const u8* data, u32 size, u32& width, u32& height);
    static bool GetJPGImageSize(const char* path, u32& width, u32& height);
    // A picture of more than kMaxJPGScans scans, or whose scans ask for more work than
    // kMaxJPGWorkPerCoefficient allows, is refused with one line; `shouldStop`, when given, is
    // asked while the scans are read and while the picture is scaled, and stops the decode
    // (false) when it answers true.
    static bool DecodeJPG(const u8* data, u32 size, u32 width, u32 height, u8* destination,
                          bool (*shouldStop)() = nullptr);
    // Encoders write about ten scans; a thousand leaves room for any progression a file may use
    // (one scan per coefficient band and bit) while a 4096 x 4096 picture of that many scans of
    // its largest component still decodes in seconds.
    static constexpr u32 kMaxJPGScans = 1000;
    // The scans' cost, whatever their count: each visits its band of coefficients (Se - Ss + 1)
    // in every block of its components, even where the data skips them, so a few bytes can ask
    // for a pass over the whole picture. Their sum may be at most this many times the picture's
    // coefficients (ordinary progressive files ask about three times), else the picture is
    // refused with one line before it is decoded.
    static constexpr u32 kMaxJPGWorkPerCoefficient = 16;
    // The scans' count and work from the markers of the data given (the whole file or its head:
    // what a head holds already counts), false with one line past either limit. True when the
    // markers cannot be followed: the decode judges such a file.
    static bool AllowsJPGScans(const u8* data, u32 size);
    // What DecodeJPG holds besides its destination while it decodes a picture to width x height:
    // libjpeg's buffers (a progressive picture keeps all its coefficients) and the full-size
    // scratch picture when the sizes differ. 0 when the header cannot be read.
    static u64 GetJPGDecodeWorkBytes(const u8* data, u32 size, u32 width, u32 height);
    static bool EncodeJPG(u32 width, u32 height, u32 components, const u8* pixels, u8* output, u32& size,
                          u32 quality);
    // Room for a baseline file's markers and tables, to add to width × height × 3 for the output.
    static constexpr u32 kJPGHeaderRoom = 2048;
    // PNG through LodePNG: 4 channels for pictures with alpha (and colour type 1), else 3.
    static bool GetPNGImageInfo(const u8* data, u32 size, u32& width, u32& height, u32& channels);
    // The image data inflate to the scanlines the header declares, at most (a stream that goes
    // on is refused with one line); the ancillary chunks LodePNG inflates share
    // kMaxPNGAncillaryBytes, past which what they hold is cut short. `shouldStop`, when given, is
    // asked while the image data inflate and while the picture is scaled, and stops the decode
    // (false, without a line) when it answers true.
    static bool DecodePNG(const u8* data, u32 size, u32 width, u32 height, u8* destination,
                          bool (*shouldStop)() = nullptr);
    static constexpr u64 kMaxPNGAncillaryBytes = 1u << 20;
    // What DecodePNG holds besides its destination: the inflated scanlines (twice for an
    // interlaced picture), LodePNG's decoded picture and the scratch picture when the sizes
    // differ. 0 when the header cannot be read.
    static u64 GetPNGDecodeWorkBytes(const u8* data, u32 size, u32 width, u32 height);
    // PVR files (version 2 or 3 headers) of PVRTC data. DecodePVR gives level 0 as R,G,B,A (with
    // alpha) or R,G,B rows; data the file lacks decodes as zero blocks.
    static constexpr u32 kPVRHeaderSize = 52;
    static bool ReadPVRHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel, u32& format,
                              u32& mipCount);
    static bool DecodePVR(const u8* data, u32 size, u32 width, u32 height, u8* destination);
    // PVRTC 1 blocks (Morton order, at least a 2 × 2 grid) into width × height R,G,B,A pixels;
    // the blocks must cover the grid (GetPVRTCDataSize bytes).
    static u64 GetPVRTCDataSize(u32 width, u32 height, bool twoBitsPerPixel);
    // False when there is no room for its working rows.
    static bool DecompressPVRTC(const u8* blocks, bool twoBitsPerPixel, u32 width, u32 height, u8* destination);

    // The largest picture a decoder takes: its own pixels are decoded whole before any scaling.
    static constexpr u64 kMaxDecodedBytes = 0x7FFFFFFFu;

    // Decoder threads of the JPEG, PNG and TGA textures (ImageUtils_Decompressors.h).
    class Decompressor;
    class JPGDecompressor;
    class PNGDecompressor;
    class TGADecompressor;

    // Width and height from the file's header; false when the file cannot be read or its
    // format is not one of those above.
    static bool ReadImageSize(const String& path, u32& width, u32& height);
    // The same from a file already read; its name gives the format.
    static bool ReadImageSize(const String& path, const u8* data, u32 size, u32& width, u32& height);

    // Pixel formats of the conversions below.
    static constexpr u32 kFormatRGB = 1;
    static constexpr u32 kFormatRGB565 = 22;
    static constexpr u32 kFormatLuminance = 32;

    // For each 16-bit little-endian value v: (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8,
    // written destinationStep bytes apart.
    static void ConvertRGB565ToRGB(u32 width, u32 height, u32 destinationStep, const u8* source, u8* destination);
    // Only the conversions from 8-bit luminance to RGB 5-6-5 or to RGB are known; false otherwise.
    static bool ConvertPixelFormat(u32 width, u32 height, const u8* source, u32 sourceFormat, u8* destination,
                                   u32 destinationFormat);
    // Nearest-pixel resampling of an image of 1 to 3 bytes per pixel into the output buffer.
    static bool Resize(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels, u32 newWidth, u32 newHeight,
                       u8* output);

private:
    static bool ReadTGASize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadDDSSize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadJPEGSize(const u8* data, u32 size, u32& width, u32& height);
};

} // namespace Corvane::EngineCore
