// The cross-built image libraries link into a Windows program and decode under Wine:
// a tiny JPEG and a tiny PNG are encoded in memory here and decoded again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// 8 x 8 RGB: left half red, right half blue.
std::vector<std::uint8_t> testPixels() {
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = &rgb[(y * 8 + x) * 3];
            p[0] = x < 4 ? 250 : 0;
            p[1] = 0;
            p[2] = x < 4 ? 0 : 250;
        }
    }
    return rgb;
}

}  // namespace

TEST(ImageLibraries, JpegRoundTrip) {
    const std::vector<std::uint8_t> rgb = testPixels();
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    jpeg_mem_dest(&compress, &encoded, &encodedSize);
    compress.image_width = 8;
    compress.image_height = 8;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 100, TRUE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[compress.next_scanline * 8 * 3]);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    ASSERT_GT(encodedSize, 100u);

    jpeg_decompress_struct decompress{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, encoded, encodedSize);
    ASSERT_EQ(jpeg_read_header(&decompress, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&decompress);
    ASSERT_EQ(decompress.output_width, 8u);
    ASSERT_EQ(decompress.output_components, 3);
    std::vector<std::uint8_t> decoded(8 * 8 * 3);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = &decoded[decompress.output_scanline * 8 * 3];
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    std::free(encoded);

    const std::uint8_t* left = &decoded[(3 * 8 + 1) * 3];
    const std::uint8_t* right = &decoded[(3 * 8 + 6) * 3];
    EXPECT_NEAR(left[0], 250, 12);
    EXPECT_NEAR(left[2], 0, 12);
    EXPECT_NEAR(right[0], 0, 12);
    EXPECT_NEAR(right[2], 250, 12);
}

TEST(ImageLibraries, PngRoundTrip) {
    const std::vector<std::uint8_t> rgb = testPixels();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 8;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr));
    std::vector<std::uint8_t> encoded(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, encoded.data(), size));
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, rgb);  // lossless
}
