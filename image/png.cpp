// PNG through libpng's low-level reading calls. The simplified interface would be
// shorter, but it bends samples through gamma (it takes untagged 16-bit files for
// linear light and corrects any gAMA far from 1/2.2), which changes colours and DOT3
// bump maps alike; a texture must hold the samples its file stores. libpng reports
// errors by longjmp to png_jmpbuf, so nothing between setjmp and the library calls
// needs a destructor.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "image/image.h"

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// Rows handed to libpng at a time when the image is not interlaced.
constexpr std::uint32_t RowsPerCall = 16;

}  // namespace

bool looksLikePng(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size >= sizeof Signature && std::memcmp(data, Signature, sizeof Signature) == 0;
}

OstrelImageStatus decodePngInto(const std::uint8_t* data, std::size_t size, OstrelPixelTarget& target) {
    if (!looksLikePng(data, size)) return OstrelImageStatus::notThisFormat("not a PNG file");

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) return OstrelImageStatus::fail("no memory for the PNG decoder");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return OstrelImageStatus::fail("no memory for the PNG decoder");
    }
    MemoryReader reader{data, size, 0};
    // Allocated before setjmp, so that a longjmp cannot skip its destructor.
    std::vector<png_bytep> rowPointers;
    // Set before each stage and read after a jump: volatile keeps it reliable there.
    const char* volatile failure = "damaged PNG header";
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return OstrelImageStatus::fail(failure);
    }
    png_set_read_fn(png, &reader, readFromMemory);
    // Text, profiles, timestamps and the like change no sample. libpng would allocate
    // and clear whatever length such a chunk claims before finding the file ends, so a
    // hundred-byte file could cost a gigabyte; passed over, they cost nothing.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (OstrelImageStatus status = checkImageSize(width, height); !status) {
        png_destroy_read_struct(&png, &info, nullptr);
        return status;
    }

    // Every layout to 8-bit BGRA, with no gamma transformation: palettes and small grey
    // depths expanded, tRNS to alpha, 16 bits scaled (rounded, not cut) to 8.
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return OstrelImageStatus::fail("unexpected PNG output layout");
    }

    std::size_t pitch = 0;
    std::uint8_t* first = target.rows(width, height, hasAlpha, pitch);
    if (first == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return OstrelImageStatus::fail("no memory for the decoded image");
    }
    failure = "damaged or truncated PNG data";
    if (passes > 1) {
        // Each pass touches rows all over the image, so libpng needs them all at once.
        rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = first + std::size_t(y) * pitch;
        png_read_image(png, rowPointers.data());
    } else {
        png_bytep batch[RowsPerCall];
        for (png_uint_32 y = 0; y < height;) {
            const png_uint_32 count = height - y < RowsPerCall ? height - y : RowsPerCall;
            for (png_uint_32 i = 0; i < count; ++i) batch[i] = first + std::size_t(y + i) * pitch;
            png_read_rows(png, batch, nullptr, count);
            y += count;
        }
    }
    // What follows the pixels (text, the end chunk) does not change them; a file cut
    // after its image data still shows every stored sample.
    png_destroy_read_struct(&png, &info, nullptr);
    return OstrelImageStatus::ok();
}
