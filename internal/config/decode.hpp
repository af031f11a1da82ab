// Decoding the configuration files into the sections, by the rules the files have always
// been read with:
// - a key matches a field by its exact name or, failing that, without regard to case;
//   keys that match no field are ignored at every level;
// - decoding goes into the values already present: an object changes only the fields it
//   names, a list is replaced by the array's elements, null leaves a number, text or
//   boolean unchanged and empties a list;
// - a value of the wrong kind for a plain field is skipped, the rest of the document is
//   still applied, and the first such error is returned;
// - a duration or level that cannot be decoded stops the decoding at that key: what came
//   before it in the document stays applied, what comes after it is not.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/config/config.hpp"
#include "vorrel/helpers/errors.hpp"

namespace config {

using Json = nlohmann::ordered_json;

// Reads the first JSON value of the text (what follows it is not examined). An empty text
// is an error ("EOF"), as is a syntax error; nothing is decoded then.
helpers::Result<Json> ParseFirstValue(std::string_view text);

// Decodes the document into the sections. Returns the stopping error or, when none, the
// first wrong-kind error; none when everything applied.
helpers::Error DecodeData(const Json& doc, Data& data);

// A duration from JSON: a text in the duration syntax, or a number of nanoseconds
// (truncated toward zero). A value that does not fit a signed 64-bit nanosecond count fails
// like any other bad duration: "invalid duration <json> type float64" for a number, the
// parser's "time: invalid duration ..." for a text.
helpers::Result<tpconfig::Duration> DurationFromJSON(const Json& value);

}  // namespace config
