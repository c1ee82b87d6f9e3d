// The Altibase build's statement steps over the light family's one-row buffers: the
// attribute buffer follows the described columns, and ODBC 3 timestamps get date buffers
// too.
#include "stream/ab_stream_buffers.h"

#include "vyr/light/light_row_buffers.h"

namespace vyr::altibase {

namespace {

constexpr vyr::light::RowBufferRules kRules{true, true};

}  // namespace

int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql) {
  return vyr::light::db_stream_prepare_on(stream, stream->common.instance->conn.hdbc, sql);
}

int db_init_attr_array(DB_STREAM* stream) { return vyr::light::db_init_row_buffers(stream, kRules); }

int db_array_fetch_attrs(DB_STREAM* stream) { return vyr::light::db_fetch_row_buffers(stream); }

int db_free_attribute_buffers(DB_STREAM* stream, int32_t array_insert) {
  return vyr::light::db_release_array_buffers(&stream->sql, array_insert, stream->spatial_column_index);
}

}  // namespace vyr::altibase
