// Small JPEG and PNG files made by the tests themselves with libjpeg and libpng.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

// One scan of a progressive JPEG: its components (-1: all), spectral band and
// successive-approximation bits, as libjpeg's jpeg_scan_info holds them.
struct JpegScan {
    int component, spectralStart, spectralEnd, approximationHigh, approximationLow;
};

// Encodes 8-bit samples (1, 3 or 4 components per pixel) as a baseline JPEG, or as a
// progressive one when scans are given; arithmetic-coded instead of Huffman-coded when
// asked.
inline std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& samples, int width, int height,
                                            int components, int quality = 95,
                                            const std::vector<JpegScan>& scans = {}, bool arithmetic = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    std::vector<jpeg_scan_info> script;
    for (const JpegScan& scan : scans) {
        jpeg_scan_info entry{};
        entry.comps_in_scan = scan.component < 0 ? components : 1;
        for (int c = 0; c < entry.comps_in_scan; ++c) entry.component_index[c] = scan.component < 0 ? c : scan.component;
        entry.Ss = scan.spectralStart;
        entry.Se = scan.spectralEnd;
        entry.Ah = scan.approximationHigh;
        entry.Al = scan.approximationLow;
        script.push_back(entry);
    }
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (!script.empty()) {
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[std::size_t(info.next_scanline) * width * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// Encodes pixels in one of libpng's simplified formats (PNG_FORMAT_*), optionally
// with a colour map (PNG_FORMAT_FLAG_COLORMAP formats).
inline std::vector<std::uint8_t> encodePng(const void* pixels, int width, int height, png_uint_32 format,
                                           const void* colormap = nullptr, int colormapEntries = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) return {};
    std::vector<std::uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, pixels, 0, colormap)) return {};
    file.resize(size);
    return file;
}

// Encodes with libpng's low-level calls, which write exactly what they are given: rows
// of big-endian samples of any bit depth, colour type and interlacing, and a gAMA chunk
// only when gamma is above 0. (The simplified writer always tags its files.)
inline std::vector<std::uint8_t> encodePngAsStored(const std::vector<std::uint8_t>& rows, int width, int height,
                                                   int bitDepth, int colourType, bool interlaced,
                                                   double gamma = 0) {
    std::vector<std::uint8_t> file;
    std::vector<png_bytep> pointers;
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) pointers.push_back(const_cast<png_bytep>(&rows[y * rowBytes]));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}
