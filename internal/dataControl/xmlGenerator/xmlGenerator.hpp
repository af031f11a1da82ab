// The cloud file's document: the sensor log as an XML DataSet (an inline XML Schema followed
// by one "Data1" element per row), written as one raw DEFLATE stream.
//
// The document is produced and compressed row by row as the rows arrive, so neither the
// rows nor the text of the document are ever held whole in memory.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "vorrel/helpers/errors.hpp"

namespace xmlGenerator {

// Where the bytes of a document go.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of the bytes, or fails.
  virtual helpers::Error Write(std::string_view bytes) = 0;
};

// Receives one row; returns false to stop the reading early.
using RowVisitor = std::function<bool(const tphalStorage::DBSensorLogRecord& row)>;
// Hands every row, oldest first, to the visitor until it returns false, and gives the error
// that ended the reading (none when all rows were handed over or the visitor stopped it).
using RowSource = std::function<helpers::Error(const RowVisitor& visit)>;

// A source over rows held in memory (the rows must outlive the source).
RowSource RowsOf(std::span<const tphalStorage::DBSensorLogRecord> rows);

// The number of the last row the schema announces (the log's row limit).
inline constexpr std::string_view kLastDataID = "500000";

// Writes the document for the box with this serial, compressed as raw DEFLATE at the default
// level, ending with a sync flush and the final block. Errors:
// - "error compressing xml, <cause>" when the compressor cannot be set up or fails itself;
// - "error writing xml <err>" for a failure while the document was written (generateXML's
//   error, with the writer's error inside);
// - the writer's error as it is when the sync flush or the final block cannot be written;
// - the source's own error as it is.
helpers::Error GenerateDeflatedXML(Writer& w, const RowSource& rows, std::string_view serial);
helpers::Error GenerateDeflatedXML(Writer& w, std::span<const tphalStorage::DBSensorLogRecord> rows,
                                   std::string_view serial);

// Writes the uncompressed document. Errors: "error writing formatted string <err>" (the
// schema), "error encoding xml sensor data <err>" (the rows), "error writing formatted serial
// string <err>" (the closing tag); the source's own error as it is. The writer's error stays
// reachable (helpers::Is) through each of them.
helpers::Error generateXML(Writer& w, const RowSource& rows, std::string_view serial);

// The document up to and including the schema's end tag, for the given serial.
std::string schemaHeader(std::string_view serial);

// The document's closing tag.
inline constexpr std::string_view kDocumentEnd = "</halvorn>";

// One row element: <Data1><Source>..</Source><Time>..</Time><Location>..</Location>
// <Data1Values>..</Data1Values><Data1>..</Data1></Data1>, appended to out.
void appendRowElement(std::string& out, const tphalStorage::DBSensorLogRecord& row);

// Standard Base64 of the byte 0x00 followed by the value as a little-endian IEEE 754 single:
// always eight characters ("AAAAgD8=" for 1).
std::string encodeAsBase64(float value);

// The text escaped as XML character data: & < > " ' tab, line feed and carriage return as
// references; invalid UTF-8 and characters XML does not allow as U+FFFD. Appended to out.
void appendEscaped(std::string& out, std::string_view text);

// The location as written in the exports: the number with "0" in front until it has at
// least two characters ("07", "12", "123").
std::string LocationText(int locationID);

}  // namespace xmlGenerator
