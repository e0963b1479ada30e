// One image decoder on any bytes, chosen when the target is built (OSTREL_DECODER):
// bmp, dib, ppm, tga, dds, jpeg, png, or any for the by-content dispatch. A decoded
// image also goes through the mip-map halving a texture gets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/image.h"

namespace {

void mipChain(OstrelImage image) {
    while (image.width > 1 || image.height > 1) image = halveImage(image);
}

// A texture's rows are farther apart than their pixels need: the decoders must keep to
// the pitch they are given. Rows end just where the pitch says, so that AddressSanitizer
// sees any write past them.
class PaddedTarget : public OstrelPixelTarget {
public:
    std::uint8_t* rows(std::uint32_t width, std::uint32_t height, bool, std::size_t& pitch) override {
        if (std::uint64_t(width) * height > (1u << 22)) return nullptr;  // keep each input quick
        pitch = std::size_t(width) * 4 + 12;
        bytes_.reset(new std::uint8_t[pitch * height]);
        return bytes_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OstrelImage image;
    const char* decoder = OSTREL_DECODER;
    if (std::strcmp(decoder, "dds") == 0) {
        OstrelDdsImage dds;
        if (parseDds(data, size, dds)) {
            for (std::size_t level = 0; level < dds.levels.size(); ++level) decodeDdsLevel(dds, level, image);
        }
        return 0;
    }
    OstrelImageStatus status;
    if (std::strcmp(decoder, "bmp") == 0) status = decodeBmp(data, size, image);
    else if (std::strcmp(decoder, "dib") == 0) status = decodeDib(data, size, image);
    else if (std::strcmp(decoder, "ppm") == 0) status = decodePpm(data, size, image);
    else if (std::strcmp(decoder, "tga") == 0) status = decodeTga(data, size, image);
    else if (std::strcmp(decoder, "jpeg") == 0) {
        PaddedTarget padded;
        decodeJpegInto(data, size, padded);
        status = decodeJpeg(data, size, image);
    } else if (std::strcmp(decoder, "png") == 0) {
        PaddedTarget padded;
        decodePngInto(data, size, padded);
        status = decodePng(data, size, image);
    }
    else status = decodeImage(data, size, image);
    // Keep the work per input small: the halving of huge images says nothing new.
    if (status && std::uint64_t(image.width) * image.height <= 1u << 20) mipChain(image);
    return 0;
}
