// The encoders come from stb_image_write, compiled here (and only here) with file-scope
// linkage and without its stdio functions.
#include "internal/hal/halLCD/encode.hpp"

#include <cstring>
#include <new>
#include <string_view>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace halLCD {

namespace {

// Collects the encoder's output. The encoder is C code: nothing may be thrown through it,
// so running out of memory is remembered and reported afterwards.
struct Sink {
  Encoded out;
  bool outOfMemory = false;

  static void write(void* context, void* data, int size) {
    auto* self = static_cast<Sink*>(context);
    if (self->outOfMemory || size <= 0) {
      return;
    }
    try {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      self->out.insert(self->out.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      self->outOfMemory = true;
    }
  }
};

// Runs an encoder over the image after the common checks. `encode` gets the sink and
// returns stb's status (0 = failure).
template <typename Encode>
helpers::Result<Encoded> run(std::string_view format, const Image& img, Encode encode) {
  if (auto err = CheckImage(img)) {
    return helpers::Fail(helpers::Wrapf(err, "{}", format));
  }
  if (img.width == 0 || img.height == 0) {
    return helpers::Fail(
        helpers::Errorf("{}: invalid image size {}x{}", format, img.width, img.height));
  }
  Sink sink;
  int ok = 0;
  try {
    ok = encode(sink);
  } catch (const std::bad_alloc&) {
    sink.outOfMemory = true;
  }
  if (sink.outOfMemory) {
    return helpers::Fail(helpers::Errorf("{}: out of memory", format));
  }
  if (ok == 0) {
    return helpers::Fail(helpers::Errorf("{}: encoding failed", format));
  }
  return std::move(sink.out);
}

// The pixels with rows exactly 4 * width bytes apart, as the encoders without a stride
// parameter want them; the image's own pixels when they already are.
const std::uint8_t* packedRows(const Image& img, std::vector<std::uint8_t>& copy) {
  const std::size_t row = 4 * static_cast<std::size_t>(img.width);
  if (static_cast<std::size_t>(img.stride) == row) {
    return img.rgba;
  }
  copy.resize(row * static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    std::memcpy(copy.data() + row * static_cast<std::size_t>(y),
                img.rgba + static_cast<std::size_t>(img.stride) * static_cast<std::size_t>(y), row);
  }
  return copy.data();
}

}  // namespace

helpers::Result<Encoded> EncodePNG(const Image& img) {
  return run("png", img, [&](Sink& sink) {
    return stbi_write_png_to_func(&Sink::write, &sink, img.width, img.height, 4, img.rgba,
                                  img.stride);
  });
}

helpers::Result<Encoded> EncodeJPEG(const Image& img, int quality) {
  return run("jpeg", img, [&](Sink& sink) {
    std::vector<std::uint8_t> copy;
    return stbi_write_jpg_to_func(&Sink::write, &sink, img.width, img.height, 4,
                                  packedRows(img, copy), quality);
  });
}

helpers::Result<Encoded> EncodeBMP(const Image& img) {
  return run("bmp", img, [&](Sink& sink) {
    std::vector<std::uint8_t> copy;
    return stbi_write_bmp_to_func(&Sink::write, &sink, img.width, img.height, 4,
                                  packedRows(img, copy));
  });
}

}  // namespace halLCD
