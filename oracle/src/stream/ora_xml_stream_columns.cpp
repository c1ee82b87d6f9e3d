// What the stream's own code reads of its XML record: whether its searches join the
// document tables, and which described columns are its XML columns.
#include <new>

#include "stream/ora_stream.h"
#include "stream/ora_xml_stream_record.h"
#include "vyr/errors.h"

namespace vyr::ora {

bool db_xml_stream_joins_tables(const DB_STREAM* s) {
  const OraXmlStreamIo* io = s ? s->xml_io : nullptr;
  return io && (!io->xpaths.empty() || !io->properties.empty());
}

int32_t db_xml_stream_marked_columns(const DB_STREAM* s, const std::vector<const VYRWCHAR*>& asked,
                                     std::vector<char>* marked) {
  if (!s || !marked) return QO_INVALID_POINTER;
  try {
    marked->assign(asked.size(), 0);
    if (!s->xml_io) return 0;
    // A copy of the record's positions: the stream's record stays as it is.
    std::vector<int32_t> held;
    for (const OraXmlIoColumn& c : s->xml_io->columns) held.push_back(c.position);
    for (size_t k = 0; k < asked.size(); ++k) {
      if (!asked[k]) continue;
      const int32_t i = db_xml_io_column(s, asked[k], int32_t(k), [&](size_t j) { return held[j]; });
      if (i < 0) continue;
      held[size_t(i)] = int32_t(k);
      (*marked)[k] = 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
