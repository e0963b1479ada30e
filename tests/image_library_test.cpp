// The cross-built image libraries link into a Windows program and work under Wine: a
// tiny JPEG and a tiny PNG are encoded in memory with them and decoded again with
// their own decoding calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/image_encoders.h"

namespace {

// 8 x 8 RGB: left half red, right half blue.
std::vector<std::uint8_t> testPixels() {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) rgb.insert(rgb.end(), {std::uint8_t(x < 4 ? 250 : 0), 0, std::uint8_t(x < 4 ? 0 : 250)});
    return rgb;
}

}  // namespace

TEST(ImageLibraries, JpegRoundTrip) {
    const std::vector<std::uint8_t> encoded = encodeJpeg(testPixels(), 8, 8, 3, 100);
    ASSERT_GT(encoded.size(), 100u);

    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, encoded.data(), static_cast<unsigned long>(encoded.size()));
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

    const std::uint8_t* left = &decoded[(3 * 8 + 1) * 3];
    const std::uint8_t* right = &decoded[(3 * 8 + 6) * 3];
    EXPECT_NEAR(left[0], 250, 12);
    EXPECT_NEAR(left[2], 0, 12);
    EXPECT_NEAR(right[0], 0, 12);
    EXPECT_NEAR(right[2], 250, 12);
}

TEST(ImageLibraries, PngRoundTrip) {
    const std::vector<std::uint8_t> rgb = testPixels();
    const std::vector<std::uint8_t> encoded = encodePng(rgb.data(), 8, 8, PNG_FORMAT_RGB);
    ASSERT_FALSE(encoded.empty());
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, encoded.data(), encoded.size()));
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, rgb);  // lossless
}
