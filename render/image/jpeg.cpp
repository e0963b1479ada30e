// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling a function that
// must not return, so decoding runs under setjmp, with nothing between setjmp and the
// library calls that needs a destructor to run on the way out.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "render/image/image.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onFatalError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings mean damaged data that libjpeg would quietly patch over (a truncated file
// becomes grey below the cut). Such a file is refused rather than shown half-grey.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

bool looksLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

}  // namespace

OstrelImageStatus decodeJpeg(const std::uint8_t* data, std::size_t size, OstrelImage& image) {
    image = OstrelImage();
    if (!looksLikeJpeg(data, size)) return OstrelImageStatus::fail("not a JPEG file");

    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onFatalError;
    errors.base.emit_message = onMessage;
    // Set before setjmp and never changed after it, so it is reliable after a jump.
    const char* volatile failure = "damaged or truncated JPEG data";
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        image = OstrelImage();
        return OstrelImageStatus::fail(failure);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("only greyscale and three-component JPEG images are read");
    }
    const OstrelImageStatus allocated = allocateImage(image, info.image_width, info.image_height);
    if (!allocated) {
        jpeg_destroy_decompress(&info);
        return allocated;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width != image.width || info.output_height != image.height ||
        (info.output_components != 1 && info.output_components != 3)) {
        jpeg_destroy_decompress(&info);
        image = OstrelImage();
        return OstrelImageStatus::fail("unexpected JPEG output layout");
    }
    // The row buffer comes from libjpeg's own pool, freed with the decompressor.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * info.output_components, 1);
    const bool grey = info.output_components == 1;
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1) break;
        std::uint32_t* out = &image.pixels[static_cast<std::size_t>(y) * image.width];
        const JSAMPLE* in = row[0];
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            const std::uint32_t r = grey ? in[x] : in[3 * x];
            const std::uint32_t g = grey ? in[x] : in[3 * x + 1];
            const std::uint32_t b = grey ? in[x] : in[3 * x + 2];
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return OstrelImageStatus::ok();
}
