// Reading back the compressed documents in tests. Tests only.
#pragma once

#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

namespace xmlGenerator::testsupport {

// Inflates a raw DEFLATE stream; fails the test unless the stream ends properly.
inline std::string Inflate(const std::string& compressed) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char buf[16384];
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      break;
    }
  }
  EXPECT_EQ(rc, Z_STREAM_END) << "the stream has no final block";
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&zs);
  return out;
}

}  // namespace xmlGenerator::testsupport
