// The cloud export: the sensor log as a compressed XML document in one ".sync" file.
#include <cstddef>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/exportTarget.hpp"
#include "internal/dataControl/xmlGenerator/xmlGenerator.hpp"

namespace dataControl {
namespace {

// The compressed stream goes through a buffer of this size.
constexpr std::size_t kCloudBufferSize = 128 * 1024;

// Hands the compressed document to the export file.
class targetWriter final : public xmlGenerator::Writer {
 public:
  explicit targetWriter(exportTarget& file) : file_(file) {}
  helpers::Error Write(std::string_view bytes) override { return file_.Write(bytes); }

 private:
  exportTarget& file_;
};

}  // namespace

exportFileResult exportCloud(const exportFileContext& ctx, const exportRowSource& rows) {
  const std::string path = exportFilePath(ctx, ".sync");
  exportTarget file(path, kCloudBufferSize, ctx.logger);
  if (helpers::Error err = file.Open()) {
    return {path, helpers::Wrap(err, "error creating cloud file")};
  }

  // The stop token is looked at before every row; a stop ends the document with
  // ErrExportCancelled as the source's error.
  const xmlGenerator::RowSource source =
      [&](const xmlGenerator::RowVisitor& visit) -> helpers::Error {
    helpers::Error cancelled;
    const helpers::Error err = rows([&](const tphalStorage::DBSensorLogRecord& row) {
      if (ctx.stop.stop_requested()) {
        cancelled = ErrExportCancelled;
        return false;
      }
      return visit(row);
    });
    return cancelled ? cancelled : err;
  };

  targetWriter w(file);
  if (helpers::Error err = xmlGenerator::GenerateDeflatedXML(w, source, ctx.serial)) {
    return {path, helpers::Wrap(err, "error exporting cloud file")};
  }
  if (helpers::Error err = file.Commit()) {
    return {path, err};
  }
  return {path, {}};
}

}  // namespace dataControl
