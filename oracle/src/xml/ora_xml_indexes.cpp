// XML index definitions (created with their tags, a failed tag taking the half-made
// definition with it; replaced by delete and create; deleted by their owner while at
// most one column uses them), the index tables of the engine's document storage and
// the synchronisation of a column's text indexes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/xml.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

constexpr int32_t kStringTagUnits = 256;
constexpr size_t kIndexNameFold = 160;
constexpr size_t kOwnerFold = 32;
constexpr size_t kTagNameUnits = 1024;


Text upper(std::u16string_view s, size_t most) {
  Text out(s);
  for (size_t i = 0; i < out.size() && i < most; ++i)
    if (out[i] >= u'a' && out[i] <= u'z') out[i] = char16_t(out[i] - u'a' + u'A');
  return out;
}

bool same_user(DB_INSTANCE* inst, std::u16string_view owner) {
  return vyr::core::wequal_nocase(db_strip_identifier_quotes(owner), db_strip_identifier_quotes(inst->current_user));
}



// The column's keyword (DEFAULTS when it names none); -87 when it has no rows.
int column_keyword(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_DBTUNE_KEYWORD** k) {
  const VYRWCHAR* keyword = column->config_keyword[0] ? column->config_keyword : u"DEFAULTS";
  const int rc = db_table_load_keyword(inst, keyword, k);
  return rc == 0 && !*k ? QO_DBTUNE_KEYWORD_NOTFOUND : rc;
}

int32_t S_insert_index_definition(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  int64_t id = 0;
  if (int rc = db_shared_state_store().sequence_get_nextval(inst, inst->admin_schema + u".XML_INDEX_ID_GENERATOR", &id))
    return rc;
  index->index_id = int32_t(id);
  Text name = upper(vyr::core::wstr(index->index_name), kIndexNameFold);
  Text owner = vyr::core::wstr(index->owner);
  if (owner.empty() || owner[0] != u'"') owner = upper(owner, kOwnerFold);
  Text description = vyr::core::wstr(index->description);
  int16_t description_ind = description.empty() ? -1 : 0;
  int32_t index_id = index->index_id, index_type = index->index_type;
  auto bytes = [](const Text& s) { return int32_t((s.size() + 1) * 2); };
  const OraPackageBind binds[] = {
      {":index_id", &index_id, sizeof index_id, SQLT_INT},
      {":index_name", name.data(), bytes(name), SQLT_STR},
      {":owner", owner.data(), bytes(owner), SQLT_STR},
      {":index_type", &index_type, sizeof index_type, SQLT_INT},
      {":description", description.data(), bytes(description), SQLT_STR, &description_ind},
  };
  return db_xml_procedure_run(inst, db_xml_indexes_insert_block(inst->admin_schema), binds,
                              "xml_util.xml_indexes_def_insert", inst->admin_schema);
}

}  // namespace

namespace vyr::ora {
// One block a tag, each drawing its tag id first; the first failure ends it.
int32_t S_insert_index_tags(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id) {
  const Text block = db_xml_index_tags_insert_block(inst->admin_schema);
  const Text sequence = inst->admin_schema + u".XML_TAG_ID_GENERATOR";
  for (int32_t i = 0; i < count; ++i) {
    DB_XMLINDEX_TAG& tag = tags[i];
    int64_t id = 0;
    if (int rc = db_shared_state_store().sequence_get_nextval(inst, sequence, &id)) return rc;
    tag.tag_id = int32_t(id);
    Text name = vyr::core::wstr(tag.tag_name).substr(0, kTagNameUnits);
    Text description = vyr::core::wstr(tag.description);
    int16_t alias_ind = tag.tag_alias == 0 ? -1 : 0;
    int16_t description_ind = description.empty() ? -1 : 0;
    int32_t idx = index_id, tag_id = tag.tag_id, type = tag.data_type, alias = tag.tag_alias,
            excluded = tag.is_excluded;
    const OraPackageBind binds[] = {
        {":index_id", &idx, sizeof idx, SQLT_INT},
        {":tag_id", &tag_id, sizeof tag_id, SQLT_INT},
        {":tag_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
        {":data_type", &type, sizeof type, SQLT_INT},
        {":alias", &alias, sizeof alias, SQLT_INT, &alias_ind},
        {":description", description.data(), int32_t((description.size() + 1) * 2), SQLT_STR, &description_ind},
        {":is_excluded", &excluded, sizeof excluded, SQLT_INT},
    };
    if (int32_t rc = db_xml_procedure_run(inst, block, binds, "xml_util.xml_tags_def_insert", inst->admin_schema))
      return rc;
  }
  return 0;
}
}  // namespace vyr::ora

namespace {

// The synchronisation block of one text index, the memory text quoted as a literal.
int32_t sync_text_index(DB_INSTANCE* inst, const Text& index_name, const Text& memory) {
  Text block = u"BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('" + index_name + u"'";
  if (!memory.empty()) block += u" , '" + db_escape_quotes(memory) + u"'";
  block += u"); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const int32_t rc = db_xml_procedure_run(inst, block, {}, "ctx_ddl.sync_index", u"ctxsys");
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_update_text_index_by_column: Error updating text index '%U'.\n\n", index_name.c_str());
  return rc;
}

}  // namespace

namespace vyr::ora {

int32_t S_update_text_index_by_column(DB_INSTANCE* inst, int32_t column_id, bool has_index, const Text& memory,
                                           bool documents) {
  if (has_index) {
    if (int32_t rc = sync_text_index(inst, u"xmlix" + vyr::common::db_decimal(column_id) + u"_tx", memory)) return rc;
  }
  if (!documents) return 0;
  if (int32_t rc = sync_text_index(inst, u"xmldocix" + vyr::common::db_decimal(column_id) + u"_tx", memory)) return rc;
  const Text doc = db_make_xml_doc_table_name(column_id, nullptr);
  const Text idx = db_make_xml_idx_table_name(column_id, nullptr);
  int rc = db_xml_ddl(inst, u"ALTER TABLE " + doc + u" MODIFY LOB(xml_doc) (CACHE)");
  if (rc == 0) rc = db_xml_ddl(inst, u"ALTER TABLE " + doc + u" MODIFY LOB(xml_doc_val) (CACHE)");
  if (rc == 0 && has_index) rc = db_xml_ddl(inst, u"ALTER TABLE " + idx + u" MODIFY LOB(text_tag) (CACHE)");
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_text_index_by_column: Error alter table '%U'.\n\n",
                     doc.c_str());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace vyr::ora

extern "C" {

int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    std::memset(out, 0, sizeof *out);
    Text owner, index;
    if (int32_t rc = db_xmlindex_split_name(inst, name, &owner, &index)) return rc;
    return db_xmlindex_get_info_by_name(inst, owner, index, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  if (!inst || !count || !list) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return db_xmlindex_get_shared_list(inst, count, list);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    vyr::core::wcopy(index->owner, DB_XMLINDEX_NAME_LEN, inst->current_user);
    int32_t rc = S_insert_index_definition(inst, index);
    if (rc != 0 || index->tag_count <= 0) return rc;
    rc = S_insert_index_tags(inst, index->tag_count, index->tags, index->index_id);
    if (rc != 0) {
      // The definition goes again; the caller hears of the tag's failure.
      const DB_XERR kept = inst->common.xerr;
      const Text qualified = vyr::core::wstr(index->owner) + u"." + vyr::core::wstr(index->index_name);
      DB_xmlindex_delete(inst, qualified.c_str());
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    Text owner, index;
    if (int32_t rc = db_xmlindex_split_name(inst, name, &owner, &index)) return rc;
    if (!same_user(inst, owner)) return QO_NOT_XML_INDEX_OWNER;
    bool in_use = false;
    if (int32_t rc = S_xmlindex_in_use(inst, owner, index, &in_use)) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    const OraPackageBind binds[] = {
        {":owner", owner.data(), int32_t((owner.size() + 1) * 2), SQLT_STR},
        {":index_name", index.data(), int32_t((index.size() + 1) * 2), SQLT_STR},
    };
    return db_xml_procedure_run(inst, db_xml_indexes_delete_block(inst->admin_schema), binds,
                                "xml_util.xml_indexes_def_delete", inst->admin_schema);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Replaced whole: the definition comes back with a new index id and new tag ids.
int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text given_owner = vyr::core::wstr(index->owner);
    if (!given_owner.empty() && !same_user(inst, given_owner)) return QO_NOT_XML_INDEX_OWNER;
    const Text name = (given_owner.empty() ? inst->current_user : given_owner) + u"." + vyr::core::wstr(index->index_name);
    Text owner, bare;
    if (int32_t rc = db_xmlindex_split_name(inst, name.c_str(), &owner, &bare)) return rc;
    bool in_use = false;
    if (int32_t rc = S_xmlindex_in_use(inst, owner, bare, &in_use)) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    if (int32_t rc = DB_xmlindex_delete(inst, name.c_str())) return rc;
    return DB_xmlindex_create(inst, index);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_create_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                              const DB_REGINFO*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const int32_t n = column->column_id;
    const Text table = db_make_xml_idx_table_name(n, nullptr);
    const Text doc = db_make_xml_doc_table_name(n, nullptr);
    const Text sequence = db_make_xml_idx_id_generator_name(n, inst->current_user.c_str());
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = column_keyword(inst, column, &k)) return rc;
    const Text ix = u"xmlix" + vyr::common::db_decimal(n);
    Text sql = u"CREATE TABLE " + table + u"   (xml_key_column INTEGER NOT NULL,   " + kXmlDocIdColumn +
               u"             INTEGER NOT NULL,   tag_id         INTEGER NOT NULL,   double_tag     DOUBLE PRECISION,   "
               u"string_tag \t   NVARCHAR2(" +
               vyr::common::db_decimal(kStringTagUnits) + u"),     text_tag       CLOB,   CONSTRAINT " + ix +
               u"_pk PRIMARY KEY (xml_key_column)";
    if (const Text pk = db_xml_keyword_param(k, kXML_IDX_INDEX_PK); !pk.empty()) sql += u" USING INDEX " + pk;
    sql += u", CONSTRAINT " + ix + u"_fk1 FOREIGN KEY (" + kXmlDocIdColumn + u")REFERENCES " + doc + u" (" +
           kXmlDocIdColumn + u") ON DELETE CASCADE)";
    if (const Text lob = db_xml_keyword_param(k, kXML_IDX_TEXT_TAG_STORAGE); !lob.empty()) sql += u" LOB (text_tag) STORE AS (" + lob + u") ";
    if (const Text storage = db_xml_keyword_param(k, kXML_IDX_STORAGE); !storage.empty()) sql += u" " + storage;
    if (int rc = db_xml_ddl(inst, sql)) return rc;
    int rc = db_shared_state_store().sequence_create(inst, sequence, 10, 1, 4294967295LL, false, -1);
    if (rc != 0) {
      // The table is not left without its sequence.
      const DB_XERR kept = inst->common.xerr;
      db_xml_ddl(inst, u"DROP TABLE " + table);
      inst->common.xerr = kept;
      return rc;
    }
    auto index_ddl = [&](const char16_t* suffix, const Text& columns, int32_t id) {
      return db_xml_ddl(inst, u"CREATE INDEX " + ix + suffix + u" ON " + table + u" (" + columns + u") " + db_xml_keyword_param(k, id));
    };
    rc = index_ddl(u"_id", kXmlDocIdColumn, kXML_IDX_INDEX_ID);
    // The dictionary holds the unquoted name in upper case.
    if (rc == 0) rc = db_table_copy_grants(inst, upper(doc, doc.size()).c_str(), table, false);
    if (rc == 0) rc = index_ddl(u"_tg", u"tag_id", kXML_IDX_INDEX_TAG);
    if (rc == 0) rc = index_ddl(u"_db", u"double_tag", kXML_IDX_INDEX_DOUBLE);
    if (rc == 0) rc = index_ddl(u"_st", u"string_tag", kXML_IDX_INDEX_STRING);
    if (rc == 0) {
      Text text = u"CREATE INDEX " + ix + u"_tx ON " + table + u" (text_tag) INDEXTYPE IS CTXSYS.CONTEXT";
      // The parameters are a literal: their quotes doubled.
      if (const Text p = db_xml_keyword_param(k, kXML_IDX_INDEX_TEXT); !p.empty()) text += u" PARAMETERS('" + db_escape_quotes(p) + u"')";
      rc = db_xml_ddl(inst, text);
    }
    if (rc == 0) {
      const int32_t index_id = index ? index->index_id : column->index_id;
      rc = S_update_column_definition(inst, n, index_id, -1, column->config_keyword, column->xflags);
    }
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      db_xml_ddl(inst, u"DROP TABLE " + table);
      db_shared_state_store().sequence_drop(inst, sequence);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_delete_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const int32_t n = column->column_id;
    int rc = db_xml_ddl(inst, u"DROP TABLE " + db_make_xml_idx_table_name(n, nullptr));
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    rc = db_shared_state_store().sequence_drop(inst, db_make_xml_idx_id_generator_name(n, inst->current_user.c_str()));
    if (rc != 0) return rc;
    if ((rc = S_update_column_definition(inst, n, -1, 0, nullptr, -1)) != 0) return rc;
    // A change in the caller's transaction.
    const Text clear = u"UPDATE " + db_make_xml_doc_table_name(n, nullptr) + u" SET doc_property = NULL WHERE doc_property > 0";
    const int32_t ora = db_execute_immediate(inst, clear.c_str(), 0, kExecDefault);
    return ora == 0 || ora == 942 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_update_text_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = db_parse_table_name(column->table_name, inst->current_user, &name)) return rc;
    // Only the table's owner synchronises its indexes.
    if (!same_user(inst, name.owner)) return 0;
    Text memory;
    if (column->config_keyword[0]) {
      DB_DBTUNE_KEYWORD* k = nullptr;
      if (int rc = column_keyword(inst, column, &k)) return rc;
      memory = db_xml_keyword_param(k, kXML_IDX_TEXT_UPDATE_MEMORY);
    }
    return S_update_text_index_by_column(inst, column->column_id, column->index_id > 0, memory, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
