#include "vyr/cli/xml/stream_xml.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {
namespace {


// The message of the instance (a parse error, a tag conflict) becomes the stream's when the
// stream holds none yet.
void xs_xerr_to_stream(DB_STREAM* s, int rc) {
  DB_XERR& x = common_state(s)->xerr;
  if (x.code != 0) return;
  x = common_state(common_state(s)->instance)->xerr;
  if (x.code == 0) x.code = rc;
}

const DB_BLOB_VALUE* xs_value(const StreamXmlColumn& col, const int16_t* indicators, void* const* values) {
  const int32_t i = col.stream_column;
  if (i < 0 || indicators[i] == DB_IND_NULL || !values[i]) return nullptr;
  const auto* v = static_cast<const DB_BLOB_VALUE*>(values[i]);
  if (v->length <= 0 || !v->data) return nullptr;
  return v;
}

// The SQL type xml_doc is bound as: text for the text storage kinds, bytes otherwise.
int32_t xs_doc_param_type(const StreamXmlColumn& col) {
  const int32_t f = col.info.xflags;
  return (f & DB_XML_UNCOMPRESSED) && (f & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE)) ? DB_CT_NCLOB : DB_CT_BLOB;
}

// Binds xml_doc at `pos` in the column's storage kind: compressed behind the header, the
// client's bytes, or UTF-16 text (converted by the encoding the parser reported). Both
// text kinds go as wide text: the server converts it into a VARCHAR column itself.
int xs_bind_doc(DB_STREAM* s, StreamXml& x, StreamXmlColumn& col, vyr::odbc::CliCursor& c, int16_t pos,
                const DB_BLOB_VALUE& v, const DbXmlParsedDoc& parsed, const char* step) {
  DB_INSTANCE* inst = common_state(s)->instance;
  const int32_t f = col.info.xflags;
  if (!(f & DB_XML_UNCOMPRESSED)) {
    if (int rc = db_xml_compress_doc(&x.deflate, v.data, v.length, &x.packed)) return rc;
    return c.setBlob(pos, 0, int32_t(x.packed.size()), x.packed.data());
  }
  if (!(f & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE))) return c.setBlob(pos, 0, v.length, v.data);
  // The conversion blanks a declared encoding: it works on a copy of the client's bytes.
  x.packed.assign(v.data, v.data + v.length);
  const std::u16string encoding = vyr::core::widen(parsed.encoding);
  int rc = db_xml_doc_to_wchars(inst, x.packed.data(), v.length, encoding, f, false, &col.wide);
  if (rc) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "%s  Error convert xml (%d)\n", step,
                     common_state(s)->xerr.dbms_code);
    return rc;
  }
  return c.setNClob(pos, 0, int32_t(col.wide.size() * 2), col.wide.c_str());
}

// xml_doc_val: the text content, NULL when empty. The text stays in `keep` until the
// statement ran.
int xs_bind_text(vyr::odbc::CliCursor& c, int16_t pos, const DbXmlParsedDoc& parsed, std::u16string* keep) {
  *keep = parsed.content();
  if (keep->empty()) return c.setNClob(pos, 1, 0, nullptr);
  return c.setNClob(pos, 0, int32_t(keep->size() * 2), keep->c_str());
}

int xs_parse(DB_STREAM* s, const StreamXmlColumn& col, const DB_BLOB_VALUE& v, DbXmlParsedDoc* parsed) {
  DB_INSTANCE* inst = common_state(s)->instance;
  const int32_t cs = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
  int rc = db_xml_parse_for_storage(inst, v.data, v.length, col.index, cs, parsed);
  if (rc) xs_xerr_to_stream(s, rc);
  return rc;
}

// Ids bound from `first` on; NULL beyond the list.
int xs_bind_ids(vyr::odbc::CliCursor& c, int16_t first, const StreamXmlColumn& col) {
  for (int32_t i = 0; i < col.update_ids; ++i) {
    const bool have = size_t(i) < col.ids.size();
    if (int rc = c.setInt(int16_t(first + i), have ? 0 : 1, have ? col.ids[size_t(i)] : 0)) return rc;
  }
  return 0;
}

int xs_prepare_doc_update(const StreamXmlHost& host, DB_STREAM* s, StreamXmlColumn& col, int32_t k, int16_t indicator) {
  DB_INSTANCE* inst = common_state(s)->instance;
  std::vector<int32_t> pairs;
  std::u16string sql;
  if (indicator == DB_IND_VALUE) {
    sql = host.doc_update_sql(col, k);
    pairs = {xs_doc_param_type(col), 0, DB_CT_INTEGER, 4, DB_CT_NCLOB, 0};
  } else {
    sql = host.doc_delete_sql(col, k);
  }
  for (int32_t i = 0; i < k; ++i) pairs.push_back(DB_CT_INTEGER), pairs.push_back(4);
  col.doc_update.reset();
  int rc = col.doc_update.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                            vyr::odbc::kCursorPrimary);
  if (rc == 0) col.update_indicator = indicator;
  return rc;
}

}  // namespace

StreamXmlColumn::~StreamXmlColumn() {
  if (index) {
    DB_xmlindex_free_tags(index);
    std::free(index);
  }
}

StreamXml::~StreamXml() {
  if (deflate) MUB_deflate_end(deflate);
}

const StreamXmlColumn* stream_xml_column_at(const StreamXmlHost& host, DB_STREAM* stream, int32_t stream_column) {
  const StreamXml* x = host.state(stream);
  if (!x) return nullptr;
  for (const auto& c : x->columns)
    if (c->stream_column == stream_column) return c.get();
  return nullptr;
}

int stream_xml_prepare_inserts(const StreamXmlHost& host, DB_STREAM* s, const DB_REGINFO& reg, int16_t count,
                               const DB_COLUMN_DEF* defs) {
  if (!s || !common_state(s)->instance) return QO_INVALID_POINTER;
  if (reg.registration_id <= 0 || !(reg.object_flags & DB_REG_XML)) return 0;
  if (int rc = host.cache_init(s, reg, count, defs)) return rc;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    for (auto& c : host.state(s)->columns) {
      StreamXmlColumn& col = *c;
      if (col.insert_ready) continue;
      const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, xs_doc_param_type(col), 0, DB_CT_NCLOB, 0};
      col.doc_insert.reset();
      if (int rc = col.doc_insert.prepareParamsKind(
              inst, s,
              host.doc_insert_sql(col),
              4, pairs, false, vyr::odbc::kCursorPrimary))
        return rc;
      if (col.info.index_id > 0 && col.index) {
        col.idx_insert.reset();
        if (int rc = host.prepare_index_insert(inst, col.idx_table, &col.idx_insert, s, false)) return rc;
      }
      col.insert_ready = true;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int stream_xml_insert_row_docs(const StreamXmlHost& host, DB_STREAM* s, const int16_t* indicators,
                               void* const* values) {
  StreamXml* x = host.state(s);
  if (!x) return 0;
  if (!indicators || !values) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(s)->instance;
  for (auto& c : x->columns) {
    c->doc_id = 0;
    if (!xs_value(*c, indicators, values)) continue;
    const int64_t id = host.next_id(inst, x->registration.registration_id, c->info.column_name, 1);
    if (id < 0) return int(id);
    if (id == 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    c->doc_id = int32_t(id);
  }
  return stream_xml_execute_insert(host, s, indicators, values);
}

int stream_xml_execute_insert(const StreamXmlHost& host, DB_STREAM* s, const int16_t* indicators,
                              void* const* values) {
  StreamXml* x = host.state(s);
  if (!x) return 0;
  if (!indicators || !values) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    for (auto& c : x->columns) {
      StreamXmlColumn& col = *c;
      const DB_BLOB_VALUE* v = xs_value(col, indicators, values);
      if (!v || col.doc_id <= 0) continue;
      if (!col.insert_ready) return QO_NOT_SET_UP;
      DbXmlParsedDoc parsed;
      if (int rc = xs_parse(s, col, *v, &parsed)) return rc;
      std::u16string text;
      int rc = col.doc_insert.setInt(1, 0, col.doc_id);
      if (rc == 0) rc = col.doc_insert.setInt(2, 1, 0);
      if (rc == 0) rc = xs_bind_doc(s, *x, col, col.doc_insert, 3, *v, parsed, "db_execute_insert_xml");
      if (rc == 0) rc = xs_bind_text(col.doc_insert, 4, parsed, &text);
      if (rc == 0) rc = col.doc_insert.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc) {
        DB_trans_user_rollback(inst);
        MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "db_execute_insert_xml  Error (%d)\n",
                         common_state(s)->xerr.dbms_code);
        return rc;
      }
      if (col.info.index_id <= 0 || !col.index) continue;
      rc = host.insert_tag_values(inst, parsed.values, col.doc_id, *col.index, col.idx_insert);
      if (rc == 0 && parsed.conflicts.count > 0) rc = QO_XML_TAG_CONFLICT;
      if (rc != 0) xs_xerr_to_stream(s, rc);
      if (rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
      // The document is in; a value that did not fit its tag only marks it.
      if (rc == QO_XML_TAG_CONFLICT &&
          (rc = host.set_doc_property(inst, x->registration.database_name, x->registration.owner,
                                        col.info.column_id, col.doc_id, 1)) != 0)
        return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int stream_xml_prepare_update_by_ids(const StreamXmlHost& host, DB_STREAM* s, int32_t k, const int16_t* indicators) {
  StreamXml* x = host.state(s);
  if (!x) return 0;
  if (!indicators || k <= 0) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    for (auto& c : x->columns) {
      StreamXmlColumn& col = *c;
      const int16_t indicator = indicators[col.stream_column] == DB_IND_NULL ? DB_IND_NULL : DB_IND_VALUE;
      if (int rc = xs_prepare_doc_update(host, s, col, k, indicator)) return rc;
      if (col.info.index_id > 0 && col.index) {
        col.idx_update_insert.reset();
        if (int rc = host.prepare_index_insert(inst, col.idx_table, &col.idx_update_insert, s, true))
          return rc;
        std::vector<int32_t> pairs;
        for (int32_t i = 0; i < k; ++i) pairs.push_back(DB_CT_INTEGER), pairs.push_back(4);
        col.idx_delete.reset();
        if (int rc = col.idx_delete.prepareParamsKind(inst, s,
                                                      host.idx_delete_sql(col, k),
                                                      int16_t(k), pairs.data(), false, vyr::odbc::kCursorPrimary))
          return rc;
      }
      col.update_ids = k;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int stream_xml_execute_update(const StreamXmlHost& host, DB_STREAM* s, const int16_t* indicators,
                              void* const* values) {
  StreamXml* x = host.state(s);
  if (!x) return 0;
  if (!indicators || !values) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(s)->instance;
  auto fail = [&](int rc, const char* what) {
    xs_xerr_to_stream(s, rc);
    DB_trans_user_rollback(inst);
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, what, rc);
    return rc;
  };
  try {
    for (auto& c : x->columns) {
      StreamXmlColumn& col = *c;
      if (!col.has_ids) continue;
      if (col.update_ids <= 0) return QO_NOT_SET_UP;
      const DB_BLOB_VALUE* v = xs_value(col, indicators, values);
      if (v && col.update_indicator != DB_IND_VALUE) return QO_NOT_SET_UP;
      DbXmlParsedDoc parsed;
      std::u16string text;
      if (v) {
        if (int rc = xs_parse(s, col, *v, &parsed)) return rc;
        if (int rc = xs_bind_doc(s, *x, col, col.doc_update, 1, *v, parsed, "db_execute_insert_xml")) return rc;
      }
      if (int rc = xs_bind_ids(col.doc_update, v ? 4 : 1, col)) return fail(rc, "db_execute_update_xml  Error (%d)\n");
      bool conflict = v && parsed.conflicts.count > 0;
      if (col.info.index_id > 0 && col.index) {
        int rc = xs_bind_ids(col.idx_delete, 1, col);
        if (rc == 0) rc = col.idx_delete.execute();
        if (rc == QO_NO_MORE_ROWS) rc = 0;
        for (size_t i = 0; rc == 0 && v && i < col.ids.size(); ++i) {
          if (col.ids[i] <= 0) continue;
          rc = host.insert_tag_values(inst, parsed.values, col.ids[i], *col.index, col.idx_update_insert);
          if (rc == QO_XML_TAG_CONFLICT) conflict = true, rc = 0;
        }
        if (rc) return fail(rc, "db_execute_update_xml Execute Error (%d)\n");
      }
      if (v) {
        int rc = xs_bind_text(col.doc_update, 3, parsed, &text);
        if (rc) return fail(rc, "db_execute_update_xml  Error (%d)\n");
        if ((rc = col.doc_update.setInt(2, conflict ? 0 : 1, 1)) != 0) {
          xs_xerr_to_stream(s, rc);
          DB_trans_user_rollback(inst);
          MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "db_execute_update_xml set conflict error (%d,%d)\n", rc,
                           common_state(s)->xerr.dbms_code);
          return rc;
        }
      }
      int rc = col.doc_update.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc) return fail(rc, "db_execute_update_xml Execute Error (%d)\n");
      col.has_ids = false;
      col.ids.clear();
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int stream_xml_update_state_docs(const StreamXmlHost& host, DB_STREAM* s, const std::u16string& business_table,
                                 const std::u16string& adds_table, const std::u16string& row_id_column,
                                 const int32_t* current_ids, bool from_other_state, const int16_t* indicators,
                                 void* const* values, bool* in_place) {
  StreamXml* x = host.state(s);
  if (in_place) *in_place = false;
  if (!x) return 0;
  if (!current_ids || !indicators || !values || !in_place) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(s)->instance;
  bool any_new = false;
  for (size_t k = 0; k < x->columns.size(); ++k) {
    StreamXmlColumn& col = *x->columns[k];
    col.new_document = false;
    col.has_ids = false;
    col.ids.clear();
    const int32_t current = current_ids[k];
    const bool value = xs_value(col, indicators, values) != nullptr;
    col.doc_id = 0;
    if (current <= 0) {
      col.new_document = value;
    } else {
      // A row of an older version keeps its document: the copy into the edited state
      // shares it. A row of the edited state shares it when another row refers to it.
      bool shared = from_other_state;
      if (!shared) {
        if (int rc = host.multiply_used(inst, s, business_table, adds_table, row_id_column, col.info.column_name,
                                        current, !col.use_test_ready, col.use_test, &shared))
          return rc;
        col.use_test_ready = true;
      }
      if (shared) {
        col.new_document = value;
      } else {
        const int16_t indicator = value ? DB_IND_VALUE : DB_IND_NULL;
        if (col.update_ids != 1 || col.update_indicator != indicator)
          if (int rc = xs_prepare_doc_update(host, s, col, 1, indicator)) return rc;
        if (col.info.index_id > 0 && col.index && col.update_ids != 1) {
          col.idx_update_insert.reset();
          if (int rc = host.prepare_index_insert(inst, col.idx_table, &col.idx_update_insert, s, true))
            return rc;
          const int32_t pairs[] = {DB_CT_INTEGER, 4};
          col.idx_delete.reset();
          if (int rc = col.idx_delete.prepareParamsKind(inst, s,
                                                        host.idx_delete_sql(col, 1),
                                                        1, pairs, false, vyr::odbc::kCursorPrimary))
            return rc;
        }
        col.update_ids = 1;
        col.ids = {current};
        col.has_ids = true;
        col.doc_id = value ? current : 0;
        *in_place = true;
      }
    }
    if (col.new_document) {
      if (!col.insert_ready) {
        if (int rc = stream_xml_prepare_inserts(host, s, x->registration, 0, nullptr)) {
          xs_xerr_to_stream(s, rc);
          return rc;
        }
      }
      const int64_t id = host.next_id(inst, x->registration.registration_id, col.info.column_name, 1);
      if (id < 0) return int(id);
      if (id == 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
      col.doc_id = int32_t(id);
      any_new = true;
    }
  }
  if (!any_new) return 0;
  // Only the new documents: the ones changed in place keep their ids out of the insert.
  std::vector<int32_t> kept(x->columns.size());
  for (size_t k = 0; k < x->columns.size(); ++k) {
    kept[k] = x->columns[k]->doc_id;
    if (!x->columns[k]->new_document) x->columns[k]->doc_id = 0;
  }
  int rc = stream_xml_execute_insert(host, s, indicators, values);
  for (size_t k = 0; k < x->columns.size(); ++k) x->columns[k]->doc_id = kept[k];
  if (rc) xs_xerr_to_stream(s, rc);
  return rc;
}

}  // namespace vyr::cli
