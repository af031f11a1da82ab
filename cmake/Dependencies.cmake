# Every outside library, found once. All come from Debian 12 packages (scripts/install-deps.sh).
find_package(fmt REQUIRED)
find_package(date REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
# boost::crc_optimal (header only) for the sensor-head frame CRCs.
find_package(Boost REQUIRED)
# The sensor-head message schema: protoc, protobuf_generate and the full runtime.
find_package(Protobuf REQUIRED)
# RE2 matches in linear time without recursion; std::regex overflows the stack on long
# lines of untrusted text.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET GLOBAL re2)
# The set-up web server's HTTP machinery. Debian builds the library with TLS and compression
# support, and its pkg-config flags carry the same switches: the classes we see must have the
# layout of the ones compiled into it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
# The Wi-Fi station and hot-spot files' keys: PBKDF2-HMAC-SHA1 of a passphrase, as
# wpa_supplicant derives them.
find_package(OpenSSL REQUIRED)
# The widget toolkit, fonts and pictures of the screens (lumbra only).
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)
# zlib's raw DEFLATE for the cloud export file.
find_package(ZLIB REQUIRED)
if(KESTLE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KESTLE_BENCH)
  find_package(benchmark REQUIRED)
endif()
