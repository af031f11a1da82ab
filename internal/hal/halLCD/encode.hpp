// Encoders for snapshots of the rendered screen image. Each takes the image's four
// channels; the result is the whole encoded file.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/hal/halLCD/bgr565.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halLCD {

using Encoded = std::vector<std::uint8_t>;

// PNG, 8-bit RGBA, default compression.
helpers::Result<Encoded> EncodePNG(const Image& img);
// Baseline JPEG of the colour channels (alpha dropped), quality 1-100.
helpers::Result<Encoded> EncodeJPEG(const Image& img, int quality);
// BMP, 32 bits per pixel with alpha.
helpers::Result<Encoded> EncodeBMP(const Image& img);

}  // namespace halLCD
