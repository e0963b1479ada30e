// JPEG through libjpeg-turbo, which writes the texture's BGRA byte order itself.
// libjpeg reports fatal errors by calling a function that must not return, so decoding
// runs under setjmp, with nothing between setjmp and the library calls that needs a
// destructor to run on the way out.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "image/image.h"

namespace {

// Normal encoders write about ten scans. Each scan of a progressive file is a pass over
// the whole coefficient buffer, so a small file of hundreds of scans keeps the window's
// thread busy for a minute.
constexpr int MaxScans = 100;

// Rows handed to libjpeg a call; it fills as many as its own buffers hold.
constexpr int RowsPerCall = 16;

struct ErrorManager {
    jpeg_error_mgr base;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // Written by the callbacks and read after a jump, hence volatile.
    const char* volatile reason;
    volatile bool dataEnded;          // the source ran out before an end-of-image marker
    volatile unsigned componentsSeen;  // a bit per component that some scan carried
};

ErrorManager& manager(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

[[noreturn]] void stop(j_common_ptr info, const char* reason) {
    manager(info).reason = reason;
    std::longjmp(manager(info).jump, 1);
}

[[noreturn]] void onFatalError(j_common_ptr info) { stop(info, "damaged or truncated JPEG data"); }

// libjpeg patches over damage with warnings. Those that say pixels are not decoded
// from the file's data (entropy data cut short or corrupt, a broken progression) stop
// the decoding: such a file is refused rather than shown half grey. The others concern
// bytes around the pixels, and djpeg shows those files exactly as their clean
// originals: junk before a marker, an unknown JFIF revision, an odd colour-transform
// code, a bad ICC marker, odd scan parameters of a sequential file. A missing end
// marker is judged when the decoding is over, by whether every scan arrived (Huffman
// coding) or is refused outright (arithmetic coding, which hides where data ran out).
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    switch (info->err->msg_code) {
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC:
        case JWRN_NOT_SEQUENTIAL:
            return;
        case JWRN_JPEG_EOF:
            manager(info).dataEnded = true;
            return;
        default:
            stop(info, "damaged or truncated JPEG data");
    }
}

void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > MaxScans) stop(common, "the JPEG file has more than 100 scans");
    unsigned seen = manager(common).componentsSeen;
    for (int i = 0; i < info->comps_in_scan; ++i)
        if (info->cur_comp_info[i] != nullptr) seen |= 1u << (info->cur_comp_info[i]->component_index & 31);
    manager(common).componentsSeen = seen;
}

// What libjpeg holds for a file of several scans: every DCT coefficient of the image,
// two bytes each, until the last scan has arrived.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
    std::uint64_t total = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto roundUp = [](std::uint64_t n, std::uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
        total += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}

// After a file that ended without its end marker: whether the data still held every
// component and, for a progressive file (checked while its coefficient bits are still
// there), every coefficient bit.
bool everyScanArrived(const jpeg_decompress_struct& info, unsigned componentsSeen, bool checkBits) {
    for (int c = 0; c < info.num_components; ++c)
        if ((componentsSeen & (1u << c)) == 0) return false;
    if (checkBits && info.progressive_mode && info.coef_bits != nullptr) {
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0) return false;
    }
    return true;
}

}  // namespace

bool looksLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

OstrelImageStatus decodeJpegInto(const std::uint8_t* data, std::size_t size, OstrelPixelTarget& target) {
    if (!looksLikeJpeg(data, size)) return OstrelImageStatus::notThisFormat("not a JPEG file");

    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onFatalError;
    errors.base.emit_message = onMessage;
    errors.progress.progress_monitor = onProgress;
    errors.reason = nullptr;
    errors.dataEnded = false;
    errors.componentsSeen = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail(errors.reason);
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;
    // libjpeg's own backstop: its large buffers may not grow past the limit.
    info.mem->max_memory_to_use = long(MaxImageBytes);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("only greyscale and three-component JPEG images are read");
    }
    // The coefficient buffer of a progressive or multi-scan file counts with the pixels.
    if (OstrelImageStatus status = checkImageSize(info.image_width, info.image_height, coefficientBytes(info));
        !status) {
        jpeg_destroy_decompress(&info);
        return status;
    }
    info.out_color_space = JCS_EXT_BGRA;  // alpha 0xFF: in memory, 0xAARRGGBB words
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("unexpected JPEG output layout");
    }
    // The arithmetic decoder fills data that ran out with zeros and says nothing, so
    // a scan cut in its middle looks whole: such a file counts only with its end marker.
    if (errors.dataEnded && info.arith_code) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("damaged or truncated JPEG data");
    }
    // A progressive file has been read whole by now, so its progression is complete
    // or never will be; its coefficient bits are freed with the decompressor's image.
    if (errors.dataEnded && !everyScanArrived(info, errors.componentsSeen, true)) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("the JPEG data ends before the image is complete");
    }
    std::size_t pitch = 0;
    std::uint8_t* first = target.rows(info.output_width, info.output_height, false, pitch);
    if (first == nullptr) {
        jpeg_destroy_decompress(&info);
        return OstrelImageStatus::fail("no memory for the decoded image");
    }
    JSAMPROW batch[RowsPerCall];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        const JDIMENSION left = info.output_height - y;
        const JDIMENSION count = left < JDIMENSION(RowsPerCall) ? left : JDIMENSION(RowsPerCall);
        for (JDIMENSION i = 0; i < count; ++i) batch[i] = first + std::size_t(y + i) * pitch;
        if (jpeg_read_scanlines(&info, batch, count) == 0) break;
    }
    const bool complete = info.output_scanline == info.output_height;
    jpeg_finish_decompress(&info);
    const bool arithmetic = info.arith_code;
    const bool whole = !errors.dataEnded || everyScanArrived(info, errors.componentsSeen, false);
    jpeg_destroy_decompress(&info);
    if (errors.dataEnded && arithmetic) return OstrelImageStatus::fail("damaged or truncated JPEG data");
    if (!complete || !whole) return OstrelImageStatus::fail("the JPEG data ends before the image is complete");
    return OstrelImageStatus::ok();
}
