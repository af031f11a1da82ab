/*
 * Tests the XML generator: the schema header, single row elements, value texts, escaping, location
 * text, whole plain and deflated documents, streaming compression, failed writes and source
 * errors. At and Row build records, and recorder captures every write and can fail a chosen one.
 * ExpectedHeader rebuilds the schema text so that documents can be compared byte for byte.
 * Deflated output is checked by inflating it again with testsupport::Inflate.
 */
#include "internal/dataControl/xmlGenerator/xmlGenerator.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/dataControl/xmlGenerator/testInflate.hpp"

namespace xmlGenerator {
namespace {

using namespace std::chrono_literals;
using testsupport::Inflate;
using tphalStorage::DBSensorLogRecord;

// Builds a UTC time point from calendar fields with no zone applied, so At(2024, 5, 1, 10, 15, 0)
// prints as 2024-05-01T10:15:00Z.
helpers::Time At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return helpers::Time{
      std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{mo} / std::chrono::day{d}} +
      std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s}};
}

// Timezone offset 60 and status "f" are fixed, and none of the expected row texts contain either
// of them.
DBSensorLogRecord Row(std::string name, helpers::Time t, int location, float value) {
  DBSensorLogRecord r;
  r.SensorName = std::move(name);
  r.Utctime = t;
  r.LocationID = location;
  r.SensorValue = value;
  r.TimezoneOffset = 60;
  r.SensorStatus = "f";
  return r;
}

// Collects everything written; fails the call numbered failAt (from 0) when it is set.
class recorder final : public Writer {
 public:
  helpers::Error Write(std::string_view bytes) override {
    // The post-increment compares the count before this call, so failAt 0 fails the first write
    // and the default -1 never matches; calls also counts the failing call.
    if (calls++ == failAt) {
      return boom;
    }
    data.append(bytes);
    return {};
  }
  std::string data;
  int calls = 0;
  int failAt = -1;
  // Tests check that returned errors wrap this one (helpers::Is) and end with its message.
  helpers::Error boom = helpers::Errorf("write /usb/x: no space left on device");
};

// serialAttr is inserted as given, so callers pass the already escaped text; Data1 declares its
// Values and value elements, and the loop adds the same pair for Data2 to Data7.
std::string ExpectedHeader(std::string_view serialAttr) {
  std::string h =
      "<halvorn><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\" "
      "xmlns:msprop=\"urn:schemas-microsoft-com:xml-msprop\" id=\"halvorn\">"
      "<xs:element name=\"_" +
      std::string(serialAttr) +
      "\" msdata:IsDataSet=\"true\" msdata:UseCurrentLocale=\"true\"><xs:complexType>"
      "<xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">"
      "<xs:element name=\"Data1\" msprop:LastDataID=\"500000\"><xs:complexType><xs:sequence>"
      "<xs:element name=\"Source\" type=\"xs:string\" minOccurs=\"0\"></xs:element>"
      "<xs:element name=\"Time\" type=\"xs:dateTime\" minOccurs=\"0\"></xs:element>"
      "<xs:element name=\"Location\" type=\"xs:string\" minOccurs=\"0\"></xs:element>"
      "<xs:element name=\"Data1Values\" type=\"xs:base64Binary\" minOccurs=\"0\"></xs:element>"
      "<xs:element name=\"Data1\" type=\"xs:float\" minOccurs=\"0\"></xs:element>";
  // Each index adds the base64 Values element before the float element, the same order as Data1.
  for (int i = 2; i <= 7; ++i) {
    h += "<xs:element name=\"Data" + std::to_string(i) +
         "Values\" type=\"xs:base64Binary\" minOccurs=\"0\"></xs:element>";
    h += "<xs:element name=\"Data" + std::to_string(i) +
         "\" type=\"xs:float\" minOccurs=\"0\"></xs:element>";
  }
  h += "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element>"
       "</xs:schema>";
  return h;
}

// Location 3 is padded to "03", and 0.05f prints as "0.05".
constexpr std::string_view kExampleRow =
    "<Data1><Source>NO2</Source><Time>2024-05-01T10:15:00Z</Time><Location>03</Location>"
    "<Data1Values>AM3MTD0=</Data1Values><Data1>0.05</Data1></Data1>";

TEST(XMLGenerator, SchemaHeaderCarriesTheEscapedSerial) {
  EXPECT_EQ(schemaHeader("ABC123"), ExpectedHeader("ABC123"));
  // Quote, less-than and ampersand in the serial become &#34;, &lt; and &amp;.
  EXPECT_EQ(schemaHeader("A\"B<&"), ExpectedHeader("A&#34;B&lt;&amp;"));
}

TEST(XMLGenerator, RowElement) {
  std::string out;
  appendRowElement(out, Row("NO2", At(2024, 5, 1, 10, 15, 0), 3, 0.05f));
  EXPECT_EQ(out, kExampleRow);

  out.clear();
  // 500 ms prints as ".5" with trailing zeros dropped, while whole seconds get no fraction;
  // location 123 keeps all three digits.
  appendRowElement(out, Row("PM2.5", At(2024, 5, 1, 10, 15, 0) + 500ms, 123, 0));
  EXPECT_EQ(out,
            "<Data1><Source>PM2.5</Source><Time>2024-05-01T10:15:00.5Z</Time>"
            "<Location>123</Location><Data1Values>AAAAAAA=</Data1Values><Data1>0</Data1></Data1>");

  out.clear();
  // The source name is escaped as in Escaping, and location 0 is padded to "00".
  appendRowElement(out, Row("a<b&\"c\"", At(2024, 5, 1, 10, 15, 0), 0, 1));
  EXPECT_EQ(out,
            "<Data1><Source>a&lt;b&amp;&#34;c&#34;</Source><Time>2024-05-01T10:15:00Z</Time>"
            "<Location>00</Location><Data1Values>AAAAgD8=</Data1Values><Data1>1</Data1></Data1>");
}

TEST(XMLGenerator, ValueTexts) {
  struct Case {
    float v;
    std::string_view base64;
    std::string_view text;
  };
  // The text column switches to exponent form at both ends: 0.0001 and 123456 stay plain, while
  // 1e-5 gives "1e-05", 1e6 gives "1e+06" and 1234567 gives "1.234567e+06". Negative zero keeps
  // its sign and infinity prints "+Inf".
  const Case cases[] = {
      {1.0f, "AAAAgD8=", "1"},
      {0.05f, "AM3MTD0=", "0.05"},
      {0.0f, "AAAAAAA=", "0"},
      {-0.0f, "AAAAAIA=", "-0"},
      {12.5f, "AAAASEE=", "12.5"},
      {1e-5f, "AKzFJzc=", "1e-05"},
      {0.0001f, "ABe30Tg=", "0.0001"},
      {123456.0f, "AAAg8Uc=", "123456"},
      {1e6f, "AAAkdEk=", "1e+06"},
      {1234567.0f, "ADi0lkk=", "1.234567e+06"},
      {0.1f, "AM3MzD0=", "0.1"},
      {-3.25f, "AAAAUMA=", "-3.25"},
      {std::numeric_limits<float>::infinity(), "AAAAgH8=", "+Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeAsBase64(c.v), c.base64) << c.text;
    std::string out;
    // Only the value element is searched for, so the default time and location 1 don't matter
    // here.
    appendRowElement(out, Row("X", helpers::Time{}, 1, c.v));
    EXPECT_NE(out.find("<Data1>" + std::string(c.text) + "</Data1>"), std::string::npos) << out;
  }
}

TEST(XMLGenerator, Escaping) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // Tab, line feed and carriage return become hex character references. Bad input becomes U+FFFD:
  // one per byte of an overlong, surrogate or cut-short sequence, one for a control or NUL byte,
  // and one for the whole U+FFFE sequence.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"t\tn\nr\r", "t&#x9;n&#xA;r&#xD;"},
      {"\xC2\xB5g/m\xC2\xB3", "\xC2\xB5g/m\xC2\xB3"},            // µg/m³ stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // a four-byte character stays
      {"a\x01z", "a\xEF\xBF\xBDz"},                              // control character
      {"\xFF", "\xEF\xBF\xBD"},                                  // not UTF-8
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},                          // U+FFFE
      {std::string_view("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    // Starting from "<" shows that appendEscaped appends to out rather than replacing it.
    std::string out = "<";
    appendEscaped(out, c.in);
    EXPECT_EQ(out, std::string("<").append(c.want)) << testing::PrintToString(std::string(c.in));
  }
}

TEST(XMLGenerator, LocationText) {
  // Locations are padded to at least two digits, but -1 stays "-1" rather than "-01".
  EXPECT_EQ(LocationText(0), "00");
  EXPECT_EQ(LocationText(7), "07");
  EXPECT_EQ(LocationText(12), "12");
  EXPECT_EQ(LocationText(123), "123");
  EXPECT_EQ(LocationText(-1), "-1");
}

TEST(XMLGenerator, UncompressedDocument) {
  const std::vector<DBSensorLogRecord> rows{
      Row("NO2", At(2024, 5, 1, 10, 15, 0), 3, 0.05f),
      Row("O3", At(2024, 5, 1, 10, 15, 0), 3, 1),
  };
  recorder w;
  // A false error means success.
  ASSERT_FALSE(generateXML(w, RowsOf(rows), "ABC123"));
  // The document is the header, then each row in order, then "</halvorn>", with nothing between
  // them.
  EXPECT_EQ(w.data, ExpectedHeader("ABC123") + std::string(kExampleRow) +
                        "<Data1><Source>O3</Source><Time>2024-05-01T10:15:00Z</Time>"
                        "<Location>03</Location><Data1Values>AAAAgD8=</Data1Values>"
                        "<Data1>1</Data1></Data1></halvorn>");
}

TEST(XMLGenerator, DeflatedDocumentInflatesToTheDocument) {
  const std::vector<DBSensorLogRecord> rows{Row("NO2", At(2024, 5, 1, 10, 15, 0), 3, 0.05f)};
  recorder w;
  // The deflated variant takes the vector itself, while generateXML takes RowsOf(rows).
  ASSERT_FALSE(GenerateDeflatedXML(w, rows, "ABC123"));
  EXPECT_EQ(Inflate(w.data), ExpectedHeader("ABC123") + std::string(kExampleRow) + "</halvorn>");
  // A sync flush (an empty stored block) and then the final block.
  EXPECT_TRUE(w.data.ends_with(std::string_view("\x00\x00\xFF\xFF\x03\x00", 6)));

  recorder empty;
  // An empty span still yields the header and closing tag.
  ASSERT_FALSE(GenerateDeflatedXML(empty, std::span<const DBSensorLogRecord>{}, "ABC123"));
  EXPECT_EQ(Inflate(empty.data), ExpectedHeader("ABC123") + "</halvorn>");
}

TEST(XMLGenerator, CompressesWhileTheRowsArrive) {
  // 200000 rows are far more than the compressor holds back: output has to appear before
  // the source ends.
  recorder w;
  // The source records this after its loop, before the generator finishes the stream, so a large
  // value shows that output reached the writer while rows were still arriving.
  std::size_t writtenBeforeEnd = 0;
  std::size_t largestWrite = 0;
  // Passes each write on to w and keeps the largest write size, which must stay within 64 KiB.
  class watcher final : public Writer {
   public:
    explicit watcher(recorder& r, std::size_t& largest) : r_(r), largest_(largest) {}
    helpers::Error Write(std::string_view b) override {
      largest_ = std::max(largest_, b.size());
      return r_.Write(b);
    }

   private:
    recorder& r_;
    std::size_t& largest_;
  } ww(w, largestWrite);
  const RowSource source = [&](const RowVisitor& visit) -> helpers::Error {
    DBSensorLogRecord r = Row("NO2", At(2024, 1, 1, 0, 0, 0), 1, 0);
    for (int i = 0; i < 200000; ++i) {
      r.Utctime += std::chrono::minutes{1};
      r.SensorValue = static_cast<float>(i);
      // A false return from visit stops the source early.
      if (!visit(r)) {
        break;
      }
    }
    writtenBeforeEnd = w.data.size();
    return {};
  };
  ASSERT_FALSE(GenerateDeflatedXML(ww, source, "S1"));
  EXPECT_GT(writtenBeforeEnd, 100000u);
  EXPECT_LE(largestWrite, 64u * 1024u);
  const std::string doc = Inflate(w.data);
  EXPECT_TRUE(doc.starts_with(ExpectedHeader("S1")));
  // i runs from 0 to 199999, so the last row's value prints as 199999.
  EXPECT_TRUE(doc.ends_with("<Data1>199999</Data1></Data1></halvorn>"));
  std::size_t count = 0;
  // The header's elements are written as xs:element, so "<Data1><Source>" matches row elements
  // only.
  for (std::size_t p = doc.find("<Data1><Source>"); p != std::string::npos;
       p = doc.find("<Data1><Source>", p + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 200000u);
}

TEST(XMLGenerator, EveryFailedWriteEndsTheDocumentWithItsError) {
  // Enough rows for several chunks, so that row writes, the flush and the final block can
  // each be the one that fails.
  std::vector<DBSensorLogRecord> rows;
  for (int i = 0; i < 2000; ++i) {
    rows.push_back(Row("CH" + std::to_string(i), At(2024, 5, 1, 0, 0, 0) + std::chrono::minutes{i},
                       i % 100, static_cast<float>(i) / 7));
  }
  // The clean run counts the writes, then each write index k is failed in turn.
  recorder plain;
  ASSERT_FALSE(generateXML(plain, RowsOf(rows), "S"));
  ASSERT_GT(plain.calls, 3);
  for (int k = 0; k < plain.calls; ++k) {
    recorder w;
    w.failAt = k;
    const helpers::Error err = generateXML(w, RowsOf(rows), "S");
    ASSERT_TRUE(err) << k;
    EXPECT_TRUE(helpers::Is(err, w.boom));
    // The error is wrapped by position: the first write gets "error writing formatted string ",
    // the last gets "error writing formatted serial string ", and every write between gets "error
    // encoding xml sensor data ".
    const std::string want = k == 0                 ? "error writing formatted string "
                             : k == plain.calls - 1 ? "error writing formatted serial string "
                                                    : "error encoding xml sensor data ";
    EXPECT_EQ(err.Message(), want + w.boom.Message()) << k;
  }

  // Rows that compress badly, so that the compressed stream takes several writes.
  rows.clear();
  // A linear congruential step with a fixed seed keeps the rows repeatable while making them
  // compress poorly. The mask clears the sign bit and exponent bit 23, so the exponent is never
  // all ones and each value is a finite non-negative float.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    rows.push_back(Row(fmt::format("{:08x}", seed),
                       At(2024, 5, 1, 0, 0, 0) + std::chrono::minutes{i},
                       static_cast<int>(seed % 1000), std::bit_cast<float>(seed & 0x7F7FFFFFu)));
  }
  recorder deflated;
  ASSERT_FALSE(GenerateDeflatedXML(deflated, rows, "S"));
  ASSERT_GT(deflated.calls, 2);
  for (int k = 0; k < deflated.calls; ++k) {
    recorder w;
    w.failAt = k;
    const helpers::Error err = GenerateDeflatedXML(w, rows, "S");
    ASSERT_TRUE(err) << k;
    EXPECT_TRUE(helpers::Is(err, w.boom)) << err.Message();
    // The final block's error comes back unwrapped, and writes before the last two carry "error
    // writing xml "; the second-to-last write's message is not checked.
    if (k == deflated.calls - 1) {
      EXPECT_EQ(err, w.boom);  // the final block's write
    } else if (k < deflated.calls - 2) {
      EXPECT_TRUE(err.Message().starts_with("error writing xml ")) << err.Message();
    }
  }
}

TEST(XMLGenerator, SourceErrorsAndEarlyStops) {
  const helpers::Error readErr = helpers::Errorf("database is locked");
  // Visits one row, then fails; both generators return exactly this error, and the plain one
  // doesn't close the document.
  const RowSource failing = [&](const RowVisitor& visit) -> helpers::Error {
    visit(Row("NO2", At(2024, 5, 1, 10, 15, 0), 3, 0.05f));
    return readErr;
  };
  recorder w;
  EXPECT_EQ(GenerateDeflatedXML(w, failing, "S"), readErr);
  recorder u;
  EXPECT_EQ(generateXML(u, failing, "S"), readErr);
  EXPECT_FALSE(u.data.ends_with("</halvorn>"));
}

}  // namespace
}  // namespace xmlGenerator
