// XML exports of the fake back-end: each logs its call and answers "not supported"
// unless a result is programmed for it; reads clear their outputs first.
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

int xml_answer(const char* fn) {
  record(fn);
  return result_or(fn, QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_xmlindex_create(DB_INSTANCE*, DB_XMLINDEX_INFO*) { return xml_answer("DB_xmlindex_create"); }
VYR_EXPORT int DB_xmlindex_alter(DB_INSTANCE*, DB_XMLINDEX_INFO*) { return xml_answer("DB_xmlindex_alter"); }
VYR_EXPORT int DB_xmlindex_delete(DB_INSTANCE*, const VYRWCHAR*) { return xml_answer("DB_xmlindex_delete"); }
VYR_EXPORT int DB_xmlindex_get_info(DB_INSTANCE*, const VYRWCHAR*, DB_XMLINDEX_INFO* out) {
  if (out) std::memset(out, 0, sizeof *out);
  return xml_answer("DB_xmlindex_get_info");
}
VYR_EXPORT int DB_xmlindex_get_list(DB_INSTANCE*, int32_t* count, DB_XMLINDEX_INFO** list) {
  if (count) *count = 0;
  if (list) *list = nullptr;
  return xml_answer("DB_xmlindex_get_list");
}
VYR_EXPORT void DB_xmlindex_free_tags(DB_XMLINDEX_INFO* index) {
  if (!index) return;
  std::free(index->tags);
  index->tags = nullptr;
  index->tag_count = 0;
}
VYR_EXPORT int DB_xmlindex_update_text_index(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*) {
  return xml_answer("DB_xmlindex_update_text_index");
}
// "xml_default_storage" sets the storage flags the keyword gives.
VYR_EXPORT int DB_xml_get_default_storage_type(DB_INSTANCE*, const VYRWCHAR*, int32_t* flags) {
  if (flags) *flags |= static_cast<int32_t>(num("xml_default_storage", 0));
  return xml_answer("DB_xml_get_default_storage_type");
}
VYR_EXPORT int DB_xmlcolumn_create(DB_INSTANCE*, DB_XMLCOLUMN_INFO*, const DB_XMLINDEX_INFO*, const DB_REGINFO*) {
  return xml_answer("DB_xmlcolumn_create");
}
VYR_EXPORT int DB_xmlcolumn_delete(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, const DB_REGINFO*) {
  return xml_answer("DB_xmlcolumn_delete");
}
VYR_EXPORT int DB_xmlcolumn_alter(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*) { return xml_answer("DB_xmlcolumn_alter"); }
// Logs the flags written ("DB_xmlcolumn_update <column id> xflags <n>").
VYR_EXPORT int DB_xmlcolumn_update(DB_INSTANCE*, const DB_XMLCOLUMN_INFO* column) {
  record("DB_xmlcolumn_update " + std::to_string(column->column_id) + " xflags " + std::to_string(column->xflags));
  return result_or("DB_xmlcolumn_update", QO_FUNCTION_NOT_SUPPORTED);
}
VYR_EXPORT int DB_xml_set_load_mode(DB_INSTANCE*, const DB_XMLCOLUMN_INFO* column) {
  record("DB_xml_set_load_mode " + std::to_string(column->column_id));
  return result_or("DB_xml_set_load_mode", QO_FUNCTION_NOT_SUPPORTED);
}
VYR_EXPORT int DB_xml_set_normal_mode(DB_INSTANCE*, const DB_XMLCOLUMN_INFO* column) {
  record("DB_xml_set_normal_mode " + std::to_string(column->column_id));
  return result_or("DB_xml_set_normal_mode", QO_FUNCTION_NOT_SUPPORTED);
}
// "xml_column_id" and "xml_column_xflags" fill the record read.
VYR_EXPORT int DB_xmlcolumn_get_info(DB_INSTANCE*, const DB_REGINFO*, const VYRWCHAR*, DB_XMLCOLUMN_INFO* out,
                                     DB_XMLINDEX_INFO** index) {
  if (out) {
    std::memset(out, 0, sizeof *out);
    out->column_id = static_cast<int32_t>(num("xml_column_id", 0));
    out->xflags = static_cast<int32_t>(num("xml_column_xflags", 0));
  }
  if (index) *index = nullptr;
  return xml_answer("DB_xmlcolumn_get_info");
}
VYR_EXPORT int DB_xml_columns_delete_all(DB_INSTANCE*, const DB_REGINFO*) {
  return xml_answer("DB_xml_columns_delete_all");
}
VYR_EXPORT int DB_xml_column_truncate(DB_INSTANCE*, const DB_REGINFO*, const VYRWCHAR*) {
  return xml_answer("DB_xml_column_truncate");
}
VYR_EXPORT int DB_xml_create_index_table(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, const DB_XMLINDEX_INFO*,
                                         const DB_REGINFO*) {
  return xml_answer("DB_xml_create_index_table");
}
VYR_EXPORT int DB_xml_delete_index_table(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, const DB_REGINFO*) {
  return xml_answer("DB_xml_delete_index_table");
}
VYR_EXPORT int DB_xml_index_values(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, const DB_XMLINDEX_INFO*,
                                   const DB_REGINFO*) {
  return xml_answer("DB_xml_index_values");
}
VYR_EXPORT int DB_xml_alter_index(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, DB_XMLINDEX_INFO*, const DB_XMLINDEX_INFO*,
                                  int32_t, int32_t* reindex, const DB_REGINFO*) {
  if (reindex) *reindex = 0;
  return xml_answer("DB_xml_alter_index");
}
VYR_EXPORT int DB_xml_redo_alter_index(DB_INSTANCE*, const DB_XMLCOLUMN_INFO*, const DB_REGINFO*) {
  return xml_answer("DB_xml_redo_alter_index");
}
VYR_EXPORT int DB_xmlschema_create(DB_INSTANCE*, const VYRWCHAR*, const char*, int32_t) {
  return xml_answer("DB_xmlschema_create");
}
VYR_EXPORT int DB_xmlschema_update(DB_INSTANCE*, const VYRWCHAR*, const char*, int32_t, const char*, int32_t, int32_t) {
  return xml_answer("DB_xmlschema_update");
}
VYR_EXPORT int DB_xmlschema_get_info(DB_INSTANCE*, const VYRWCHAR*, char** document, int32_t* length) {
  if (document) *document = nullptr;
  if (length) *length = 0;
  return xml_answer("DB_xmlschema_get_info");
}
VYR_EXPORT int DB_xmlschema_delete(DB_INSTANCE*, const VYRWCHAR*, uint32_t) {
  return xml_answer("DB_xmlschema_delete");
}

}  // extern "C"
