// One image decoder on any bytes, chosen when the target is built (OSTREL_DECODER):
// bmp, dib, ppm, tga, dds, jpeg, png, or any for the by-content dispatch. A decoded
// image also goes through the mip-map halving a texture gets.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/image/image.h"

namespace {

void mipChain(OstrelImage image) {
    while (image.width > 1 || image.height > 1) image = halveImage(image);
}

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
    else if (std::strcmp(decoder, "jpeg") == 0) status = decodeJpeg(data, size, image);
    else if (std::strcmp(decoder, "png") == 0) status = decodePng(data, size, image);
    else status = decodeImage(data, size, image);
    // Keep the work per input small: the halving of huge images says nothing new.
    if (status && std::uint64_t(image.width) * image.height <= 1u << 20) mipChain(image);
    return 0;
}
