/*
 * Tests exportCloud by reading back the written ".sync" file, inflating it and comparing the XML
 * text, and then the error paths: a missing folder, a failing row source, a file size limit and a
 * stop request. The context, row builders, file listing and reading come from the ExportTest
 * fixture. The expected names come from exportFilePath, which uses only the context, so they do
 * not depend on the rows' times.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/exportTestFixture.hpp"
#include "internal/dataControl/xmlGenerator/testInflate.hpp"
#include "internal/dataControl/xmlGenerator/xmlGenerator.hpp"

namespace dataControl {
namespace {

using namespace dataControl::testing;
using tphalStorage::DBSensorLogRecord;
using xmlGenerator::testsupport::Inflate;

// The fixed start of the document, up to the first column declaration.
constexpr std::string_view kDocumentStart =
    "<halvorn><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\" "
    "xmlns:msprop=\"urn:schemas-microsoft-com:xml-msprop\" id=\"halvorn\">"
    "<xs:element name=\"_ABC123\" msdata:IsDataSet=\"true\" msdata:UseCurrentLocale=\"true\">"
    "<xs:complexType><xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">"
    "<xs:element name=\"Data1\" msprop:LastDataID=\"500000\"><xs:complexType><xs:sequence>"
    "<xs:element name=\"Source\" type=\"xs:string\" minOccurs=\"0\"></xs:element>";

// The closing part of the schema, after the last column declaration. An empty log's document ends
// with exactly this text followed by the closing root tag.
constexpr std::string_view kSchemaEnd =
    "<xs:element name=\"Data7\" type=\"xs:float\" minOccurs=\"0\"></xs:element>"
    "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element>"
    "</xs:schema>";

using CloudExport = ExportTest;

// Two rows with the same time still give two separate Data1 elements. The CSV export would join
// them into one line, but this export does not group rows.
TEST_F(CloudExport, ExampleRow) {
  const std::vector<DBSensorLogRecord> rows{
      Row(At(2024, 5, 1, 10, 15), "NO2", 0.05f, "f", 3, 330),
      Row(At(2024, 5, 1, 10, 15), "O3", 0, "", 3, 330),
  };
  const exportFileResult res = exportCloud(context(), Rows(rows));
  ASSERT_FALSE(res.err) << res.err.Message();
  EXPECT_EQ(res.path, (root_ / "Kestle_ABC123_20240501-2215.sync").string());
  EXPECT_EQ(files(), std::vector<std::string>{"Kestle_ABC123_20240501-2215.sync"});

  // The file holds the deflated stream, so it is inflated before any text is compared.
  const std::string doc = Inflate(read(res.path));
  EXPECT_TRUE(doc.starts_with(kDocumentStart)) << doc;
  // The whole document must match, not only its start. A zero value is still written as "0", and
  // an empty status adds no text of its own.
  EXPECT_EQ(doc, xmlGenerator::schemaHeader("ABC123") +
                     "<Data1><Source>NO2</Source><Time>2024-05-01T10:15:00Z</Time>"
                     "<Location>03</Location><Data1Values>AM3MTD0=</Data1Values>"
                     "<Data1>0.05</Data1></Data1>"
                     "<Data1><Source>O3</Source><Time>2024-05-01T10:15:00Z</Time>"
                     "<Location>03</Location><Data1Values>AAAAAAA=</Data1Values>"
                     "<Data1>0</Data1></Data1></halvorn>");
}

// Even with no rows the generator writes the full schema and the closing root tag, so the file is
// a complete document.
TEST_F(CloudExport, EmptyLog) {
  const std::vector<DBSensorLogRecord> none;
  const exportFileResult res = exportCloud(context(), Rows(none));
  ASSERT_FALSE(res.err);
  const std::string doc = Inflate(read(res.path));
  EXPECT_TRUE(doc.starts_with(kDocumentStart));
  EXPECT_TRUE(doc.ends_with(std::string(kSchemaEnd) + "</halvorn>"));
  EXPECT_EQ(doc, xmlGenerator::schemaHeader("ABC123") + "</halvorn>");
}

// Quote and ampersand characters in the serial must become entities inside the element name, here
// "&amp;" and "&#34;", so the schema stays well-formed.
TEST_F(CloudExport, SerialIsEscapedInTheDocument) {
  exportFileContext ctx = context();
  ctx.serial = "A&B\"";
  const std::vector<DBSensorLogRecord> none;
  const exportFileResult res = exportCloud(ctx, Rows(none));
  ASSERT_FALSE(res.err);
  EXPECT_NE(Inflate(read(res.path)).find("<xs:element name=\"_A&amp;B&#34;\" "), std::string::npos);
}

TEST_F(CloudExport, Failures) {
  const std::vector<DBSensorLogRecord> rows{Row(At(2024, 5, 1, 10, 0), "NO2", 1)};

  exportFileContext ctx = context();
  // With the folder missing, the open fails before any byte is written. The error names the hidden
  // temporary path, not the final one.
  ctx.folder = (root_ / "missing").string();
  exportFileResult res = exportCloud(ctx, Rows(rows));
  EXPECT_EQ(res.path, (root_ / "missing" / "Kestle_ABC123_20240501-2215.sync").string());
  EXPECT_EQ(res.err.Message(), "error creating cloud file: open " + (root_ / "missing").string() +
                                   "/.Kestle_ABC123_20240501-2215.sync.tmp: no such file or "
                                   "directory");

  const helpers::Error readErr = helpers::Errorf("database is locked");
  // The source hands over one row and then fails. The failure comes back wrapped with the export
  // prefix, and helpers::Is still finds readErr inside it.
  res = exportCloud(context(), [&](const exportRowVisitor& visit) -> helpers::Error {
    visit(rows[0]);
    return readErr;
  });
  EXPECT_EQ(res.err.Message(), "error exporting cloud file: database is locked");
  EXPECT_TRUE(helpers::Is(res.err, readErr));
  // A failed export must leave nothing in the folder.
  EXPECT_TRUE(files().empty());
}

TEST_F(CloudExport, FullDiskLeavesNoFile) {
  // Rows that do not compress to nothing, so that the stream is written while it grows.
  std::vector<DBSensorLogRecord> rows;
  // Values and locations that change on every row keep the deflated stream growing, so the size
  // limit is reached while rows are still being written.
  for (int i = 0; i < 50000; ++i) {
    rows.push_back(Row(At(2024, 1, 1, 0, 0) + std::chrono::minutes{i}, "NO2",
                       static_cast<float>(i) * 0.37f, "", i % 97));
  }
  // The limit can be hit while the XML is generated, which gives the wrapped message, or at
  // commit, which gives a bare "write" message. That is why either prefix is accepted; the tail
  // always names the temporary file.
  for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{200000}}) {
    const std::string err = exportWithFileSizeLimit(
        [&](const exportFileContext& ctx) { return exportCloud(ctx, Rows(rows)); }, limit);
    EXPECT_TRUE(err.starts_with("error exporting cloud file: ") || err.starts_with("write "))
        << err;
    EXPECT_TRUE(err.ends_with("/.Kestle_ABC123_20240501-2215.sync.tmp: file too large")) << err;
    EXPECT_TRUE(files().empty()) << ::testing::PrintToString(files());
  }
}

TEST_F(CloudExport, Cancellation) {
  const std::vector<DBSensorLogRecord> rows = MinuteRows(100);
  int handed = 0;
  // The source stops after ten rows. The cancellation comes back wrapped, and its message text is
  // that of ErrExportCancelled.
  const exportFileResult res = exportCloud(context(), stoppingAt(rows, 10, handed));
  EXPECT_TRUE(helpers::Is(res.err, ErrExportCancelled)) << res.err.Message();
  EXPECT_EQ(res.err.Message(), "error exporting cloud file: context canceled");
  EXPECT_EQ(handed, 10);
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace dataControl
