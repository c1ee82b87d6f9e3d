// Re-indexing of an XML column on Oracle: every document of its document table read in
// pieces, parsed with the index, its index rows written and its conflict mark brought in
// line; then the index table's text index synchronised.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_catalog.h"
#include "xml/ora_xml_stream_io.h"
#include "xml/ora_xml_tag_rows.h"

namespace vyr::ora {
namespace {

constexpr int32_t kReadPiece = 10240;
// OCI answers 99 (OCI_NEED_DATA) while pieces of a long value are due; 1403 is ORA-01403, the end
// of the rows.
constexpr int32_t kMorePieces = 99, kNoMoreRows = 1403;

// Ends the inflate state on every return of reindex; z stays null for an uncompressed column,
// which leaves nothing to end.
struct Inflater {
  MUB_ZSTREAM* z = nullptr;
  ~Inflater() {
    if (z) MUB_inflate_end(z);
  }
};

// Frees both statements on every return of reindex, so its error paths need no clean-up of their
// own.
struct Statements {
  DB_VYA select{}, insert{};
  ~Statements() {
    db_vya_free(&select);
    db_vya_free(&insert);
  }
};

// A DBMS error already recorded in the instance is kept; the statement's own error is copied there
// only while dbms_code is 0. It reads the statement, so it must run before the statement is freed.
int32_t failed(DB_INSTANCE* inst, DB_VYA* vya, const char* what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, vya->last_status);
  if (inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
  }
  return QO_DB_IO_ERROR;
}

// Walks the document table row by row and writes the index rows through one prepared insert. An
// error ends the walk at once, and what was written for earlier documents is not undone here.
int32_t reindex(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, const DB_XMLINDEX_INFO& index,
                const DB_REGINFO& reg) {
  const int32_t n = column.column_id;
  const std::u16string owner = reg.owner;
  int32_t kind = kXmlKindUnknown;
  if (int32_t rc = db_xml_get_doc_storage_kind(inst, reg.owner, db_make_xml_doc_table_name(n, nullptr).c_str(), &kind))
    return rc;
  // S_insert_indexed_tags takes a cache entry, so one is built from the caller's column and index;
  // the fields not set here stay zero.
  XMLCOLUMN_CACHE_ENTRY entry{};
  vyr::core::wcopy(entry.owner, 32, reg.owner);
  vyr::core::wcopy(entry.config_keyword, 32, column.config_keyword);
  entry.column_id = n;
  entry.xflags = column.xflags;
  entry.index = index;

  Statements st;
  if (int32_t rc = db_vya_init(inst, &st.select)) return rc;
  if (int32_t rc = db_vya_init(inst, &st.insert)) return rc;
  st.select.define_count = 3;
  st.insert.bind_count = 6;
  const std::u16string select = u"SELECT " + std::u16string(kXmlDocIdColumn) + u", xml_doc, doc_property FROM " +
                                db_make_xml_doc_table_name(n, reg.owner);
  int32_t id = 0, property = 0;
  int16_t doc_ind = 0, property_ind = 0;
  // A BLOB is read as long binary and text as long character data. The define below gives no
  // buffer, so the fetch asks for the document in pieces.
  const uint16_t doc_type = kind == kXmlKindBlob ? SQLT_LBI : SQLT_LNG;
  if (db_vya_prepare_stmt(&st.select, select.c_str()) != 0 ||
      db_vya_define_by_pos(&st.select, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&st.select, 2, nullptr, 0, doc_type, &doc_ind, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&st.select, 3, &property, 4, SQLT_INT, &property_ind, nullptr, nullptr) != 0)
    return failed(inst, &st.select, "DB_xml_index_values: prepare error (%d).\n");
  if (db_vya_prepare_stmt(&st.insert, db_xml_index_insert_sql(db_make_xml_idx_table_name(n, reg.owner)).c_str()) != 0)
    return failed(inst, &st.insert, "DB_xml_index_values: prepare error (%d).\n");
  // No rows is not a failure here; the text index below is synchronised all the same.
  if (int32_t rc = db_vya_execute_stmt(&st.select, 0, kExecDefault); rc != 0 && rc != kNoMoreRows)
    return failed(inst, &st.select, "DB_xml_index_values: execute error (%d).\n");

  Inflater z;
  if (!(column.xflags & DB_XML_UNCOMPRESSED) && MUB_inflate_init(&z.z) != 0) return QO_OUT_OF_MEMORY;
  // Text kinds hold wide text whatever the flags say.
  int32_t flags = column.xflags;
  if (kind != kXmlKindBlob) flags |= DB_XML_UNCOMPRESSED | (kind == kXmlKindNclob ? DB_XML_DOC_WIDE : DB_XML_DOC_TEXT);
  const int32_t case_sensitive = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
  int32_t method = kXmlTextUpdateNone;
  std::vector<uint8_t> stored, doc;
  for (;;) {
    stored.clear();
    // Both start from 0, so a -1 left by an earlier NULL does not carry over to this row.
    doc_ind = property_ind = 0;
    int32_t rc = db_vya_fetch(&st.select, 1);
    if (rc == kNoMoreRows) break;
    // Each pass adds one piece at the end: a document of 25000 bytes grows the buffer to 10240,
    // 20480 and 30720, and the last trim leaves 25000.
    while (rc == kMorePieces) {
      const size_t have = stored.size();
      stored.resize(have + size_t(kReadPiece));
      uint32_t length = uint32_t(kReadPiece);
      if (db_vya_set_piece(&st.select, stored.data() + have, length, &doc_ind, &length, nullptr) != OCI_SUCCESS)
        return failed(inst, &st.select, "DB_xml_index_values: piece error (%d).\n");
      rc = db_vya_fetch(&st.select, 1);
      // `length` holds the piece's real size only once the fetch has filled it, so the trim must
      // follow the fetch.
      stored.resize(have + std::min<size_t>(length, size_t(kReadPiece)));
    }
    if (rc != 0) return failed(inst, &st.select, "DB_xml_index_values: fetch error (%d).\n");
    // A row with a NULL document has nothing to index, and its conflict mark is left as it is.
    if (doc_ind == -1) continue;
    if (int32_t rc2 = db_xml_stored_to_doc(z.z, stored, flags, &doc)) return rc2;
    DbXmlParsedDoc parsed;
    if (int32_t rc2 = db_xml_parse_for_storage(inst, doc.data(), int32_t(doc.size()), &index, case_sensitive, &parsed))
      return rc2;
    bool marked = parsed.conflicts.count > 0;
    int32_t m = kXmlTextUpdateNone;
    // A tag conflict is an answer here, not a failure: it sets the mark and the walk goes on to
    // the next document.
    rc = S_insert_indexed_tags(inst, entry, owner, parsed.values, id, index, n, &st.insert, &m);
    // Keeps the last real update method, so a later document that needs none does not hide it from
    // the test after the loop.
    if (m != kXmlTextUpdateNone) method = m;
    if (rc == QO_XML_TAG_CONFLICT) {
      marked = true;
    } else if (rc != 0) {
      return rc;
    }
    // A NULL property counts as 0. With 0 stored, a parser's conflict writes 1; with 1 stored and
    // no conflict left, 0 is written; when mark and property agree nothing is written.
    const int32_t stored_property = property_ind == -1 ? 0 : property;
    // The indexer marks a conflict itself; a parser's conflict, and a document that has
    // none any more, are marked here.
    if (marked && stored_property != 1 && rc != QO_XML_TAG_CONFLICT) {
      if (int32_t rc2 = db_xml_set_doc_property(inst, owner, n, id, 1)) return rc2;
    } else if (!marked && stored_property == 1) {
      if (int32_t rc2 = db_xml_set_doc_property(inst, owner, n, id, 0)) return rc2;
    }
  }
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_table_load_keyword(inst, column.config_keyword[0] ? column.config_keyword : u"DEFAULTS", &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  // Runs after the loop, so the text index takes in the new rows in one go rather than per
  // document.
  if (int32_t rc = S_update_text_index_by_column(inst, n, true, db_xml_keyword_param(k, kXML_IDX_TEXT_UPDATE_MEMORY),
                                                 false))
    return rc;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (method != kXmlTextUpdateNone && hooks.xml_touch) return hooks.xml_touch(hooks.server_context);
  return 0;
}

}  // namespace
}  // namespace vyr::ora

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  // Must be cleared before the work starts, since failed() keeps a DBMS error that is already set.
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::ora::reindex(inst, *column, *index, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
