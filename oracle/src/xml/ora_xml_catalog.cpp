/*
 * Reads and writes the catalog entries of XML indexes, their tags and XML columns. For a write, a
 * builder puts the admin schema into a PL/SQL block, the caller binds values by the names in it,
 * and db_xml_procedure_run executes it and logs a failure. For a read, the definition query is run
 * and closed before S_xmlindex_get_tags loads the tags. An index record owns its heap array of
 * tags, and the loading functions overwrite a record without freeing what it held, so it must come
 * in empty.
 */
#include "xml/ora_xml_catalog.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_index_row.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Tags come 100 rows a round trip into arrays defined once.
constexpr int32_t kTagBatch = 100;
// db_xml_index_row_read gets nothing but the cursor, so the order of these columns has to match
// what it reads by position. The queries by id, by owner and name, and for the shared list all
// start with it.
constexpr char16_t kSelectList[] = u"SELECT index_id, owner, index_name, index_type, description";
// Every block ends the same way: the package's exception hands back its code and text.
constexpr char16_t kBlockEnd[] = u" EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// Before C++26 operator+ does not join a string with a string_view, so the schema name is copied
// into a string first.
Text t(std::u16string_view s) { return Text(s); }

// The prepared and bound definition query run for one row, then its tags.
int32_t S_fetch_index_definition(DB_INSTANCE* inst, OraCursor& c, int32_t rc, DB_XMLINDEX_INFO* out) {
  // Wiped first, so that the clean-up below finds a null tag pointer even if the query never ran.
  // The rc passed in carries the caller's prepare and bind result, which leaves the error handling
  // to one place.
  std::memset(out, 0, sizeof *out);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_XML_INDEX_NOEXIST;
  if (rc == 0) rc = vyr::common::db_xml_index_row_read(c, out);
  c.close();
  if (rc == 0) rc = S_xmlindex_get_tags(inst, out->index_id, out);
  if (rc != 0) {
    DB_xmlindex_free_tags(out);
    std::memset(out, 0, sizeof *out);
  }
  // Callers can tell a missing index and lack of memory apart; other failures come back as
  // QO_DB_IO_ERROR, with the record zeroed.
  return rc == QO_OUT_OF_MEMORY || rc == QO_XML_INDEX_NOEXIST || rc == 0 ? rc : QO_DB_IO_ERROR;
}

}  // namespace

// Runs the statement in the mode that ends the transaction, so callers must not count on a later
// rollback. A missing table gets its own code and no log entry; other errors are logged with the
// statement's text.
int db_xml_ddl(DB_INSTANCE* inst, const std::u16string& sql) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  if (ora == 942) return QO_TABLE_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", sql.c_str());
  return QO_DB_IO_ERROR;
}

// A null keyword and a parameter without a string both give an empty text, so callers need no null
// test.
std::u16string db_xml_keyword_param(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* v = k ? vyr::common::db_dbtune_param_get_string(k, id) : nullptr;
  return v ? Text(v) : Text();
}


// The schema name is built into the text because PL/SQL cannot bind an identifier; the values are
// bound. The record gets no index_id here: that field is set by the update block.
std::u16string db_xml_columns_insert_block(std::u16string_view a) {
  return u"DECLARE xml_column_t " + t(a) +
         u".xml_util.xml_columns_record_t; BEGIN /* Wendal plsql */ xml_column_t.column_id         := :column_id; "
         u"xml_column_t.registration_id   := :registration_id; xml_column_t.column_name       := :column_name; "
         u"xml_column_t.minimum_id        := :minimum_id; xml_column_t.config_keyword    := :config_keyword; "
         u"xml_column_t.xflags            := :xflags; " +
         t(a) + u".xml_util.xml_columns_def_insert(xml_column_t);" + kBlockEnd;
}

// The column is addressed by column_id alone; its registration and name are not part of the
// update.
std::u16string db_xml_columns_update_block(std::u16string_view a) {
  return u"DECLARE xml_column_t " + t(a) +
         u".xml_util.xml_columns_record_t; BEGIN /* Wendal plsql */ xml_column_t.column_id         := :column_id; "
         u"xml_column_t.index_id          := :index_id; xml_column_t.minimum_id        := :minimum_id; "
         u"xml_column_t.config_keyword    := :config_keyword; xml_column_t.xflags            := :xflags; " +
         t(a) + u".xml_util.xml_columns_def_update(xml_column_t);" + kBlockEnd;
}

std::u16string db_xml_columns_delete_block(std::u16string_view a) {
  return u"DECLARE column_id_t " + t(a) +
         u".xml_util.xml_columns_column_id_t; BEGIN /* Wendal plsql */ column_id_t      := :column_id; " + t(a) +
         u".xml_util.xml_columns_def_delete(column_id_t);" + kBlockEnd;
}

// The index id is an input: the block copies it into the record and does not hand one back.
std::u16string db_xml_indexes_insert_block(std::u16string_view a) {
  return u"DECLARE xml_index " + t(a) +
         u".xml_util.xml_indexes_record_t; BEGIN /* Wendal plsql */ xml_index.index_id    := :index_id; "
         u"xml_index.index_name  := :index_name; xml_index.owner       := :owner; xml_index.index_type  := "
         u":index_type; xml_index.description := :description; " +
         t(a) + u".xml_util.xml_indexes_def_insert(xml_index);" + kBlockEnd;
}

// Takes id, name and description only. Owner and index type cannot be changed this way, which fits
// DB_xml_alter_index refusing a change between shared and own.
std::u16string db_xml_indexes_update_block(std::u16string_view a) {
  return u"DECLARE index_id          " + t(a) + u".xml_util.xml_indexes_index_id_t;index_name        " + t(a) +
         u".xml_util.xml_indexes_name_t;description       " + t(a) +
         u".xml_util.xml_indexes_description_t;BEGIN /* Wendal plsql */ index_id          := :index_id; "
         u"index_name        := :index_name; description       := :description; " +
         t(a) + u".xml_util.xml_indexes_def_update(index_id, index_name, description);" + kBlockEnd;
}

// Addresses the index by owner and name, where the update block goes by id.
std::u16string db_xml_indexes_delete_block(std::u16string_view a) {
  return u"DECLARE ownerVal " + t(a) + u".xml_util.xml_indexes_owner_t; indexNameVal " + t(a) +
         u".xml_util.xml_indexes_name_t; BEGIN /* Wendal plsql */ ownerVal          := :owner; indexNameVal      "
         u":= :index_name; " +
         t(a) + u".xml_util.xml_indexes_def_delete(ownerVal, indexNameVal);" + kBlockEnd;
}

// Defines one tag per run. The tag id and data type are set here and are absent from the update
// block.
std::u16string db_xml_index_tags_insert_block(std::u16string_view a) {
  return u"DECLARE indexIdVal   " + t(a) + u".xml_util.xml_index_tags_index_id_t; index_tag   " + t(a) +
         u".xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ indexIdVal              := :index_id; "
         u"index_tag.tag_id        := :tag_id; index_tag.tag_name      := :tag_name; index_tag.data_type     := "
         u":data_type; index_tag.tag_alias         := :alias; index_tag.description   := :description; "
         u"index_tag.is_excluded   := :is_excluded; " +
         t(a) + u".xml_util.xml_index_tags_def_insert(indexIdVal, index_tag);" + kBlockEnd;
}

// Sets neither tag_id nor data_type, so a tag that changes kind has to be deleted and inserted
// again.
std::u16string db_xml_index_tags_update_block(std::u16string_view a) {
  return u"DECLARE indexIdVal   " + t(a) + u".xml_util.xml_index_tags_index_id_t; index_tag   " + t(a) +
         u".xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ indexIdVal              := :index_id; "
         u"index_tag.tag_name      := :tag_name; index_tag.tag_alias         := :alias; index_tag.description   := "
         u":description; index_tag.is_excluded   := :is_excluded; " +
         t(a) + u".xml_util.xml_index_tags_def_update(indexIdVal, index_tag);" + kBlockEnd;
}

// :tag_list is an array bind passed straight to the procedure, so one run can delete many tags.
std::u16string db_xml_index_tags_delete_block(std::u16string_view a) {
  return u"DECLARE indexIdVal   " + t(a) + u".xml_util.xml_index_tags_index_id_t; index_tag   " + t(a) +
         u".xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ " + t(a) +
         u".xml_util.xml_index_tags_def_delete(:index_id, :tag_list);" + kBlockEnd;
}

// The block decides what is executed; name and owner serve only the message. Since the blocks
// catch their own exceptions, a failure in the package arrives through :sql_code and
// :error_string, which the callers' bind lists leave to db_package_run.
int32_t db_xml_procedure_run(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                             const char* name, std::u16string_view owner, int32_t also_success) {
  if (!inst) return QO_INVALID_POINTER;
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(Text(owner).c_str()) + "." + name;
  const int32_t rc = db_package_run(inst, block, binds, message.c_str(), also_success);
  if (rc != 0) {
    // The instance still holds the error of the run just made, so nothing that clears it may come
    // between the run and this log entry.
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "VYR Oracle Error: %d.\nVYR Oracle Ext Error: %d.\n%s\n\n",
                     x.code, x.dbms_code, message.c_str());
    if (x.text[0]) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%U\n\n", x.text);
  }
  return rc;
}

// Both outputs are written only if the name parses. They come out without identifier quotes.
int32_t db_xmlindex_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner,
                               std::u16string* index) {
  OraTableName parts;
  if (int32_t rc = db_parse_table_name(name, inst->current_user, &parts)) return rc;
  *owner = db_strip_identifier_quotes(parts.owner);
  *index = db_strip_identifier_quotes(parts.table);
  return 0;
}

// Loads the tags in batches into an array the record then owns. The old pointer is dropped
// unfreed, so the record must not hold tags on entry. On failure the tags gathered so far are
// released.
int32_t S_xmlindex_get_tags(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  index->tags = nullptr;
  index->tag_count = 0;
  struct Batch {
    int32_t tag_id[kTagBatch], data_type[kTagBatch], alias[kTagBatch], excluded[kTagBatch];
    char16_t name[kTagBatch][DB_XMLINDEX_TAG_NAME_LEN + 1];
    char16_t description[kTagBatch][DB_XMLINDEX_DESCRIPTION_LEN + 1];
    int16_t alias_ind[kTagBatch], description_ind[kTagBatch], name_ind[kTagBatch];
    uint16_t name_len[kTagBatch], description_len[kTagBatch];
  };
  // The batch is large, so it lives on the heap. The nothrow form turns lack of memory into a
  // return code, and the braces zero the buffers.
  std::unique_ptr<Batch> b(new (std::nothrow) Batch{});
  if (!b) return QO_OUT_OF_MEMORY;
  // Ordering by tag id gives callers the same sequence on each load.
  const Text sql = u"SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM " +
                   db_make_xml_index_tags_table_name(inst) + u"     WHERE index_id = :index_id ORDER BY tag_id";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  // Six defines, one for each column of the select list, whose order the positions 1 to 6 follow.
  vya.define_count = 6;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":index_id", &index_id, sizeof index_id, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, b->tag_id, sizeof(int32_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&vya, 2, b->name, sizeof b->name[0], SQLT_STR, b->name_ind, b->name_len, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 3, b->data_type, sizeof(int32_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 4, b->alias, sizeof(int32_t), SQLT_INT, b->alias_ind, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&vya, 5, b->description, sizeof b->description[0], SQLT_STR, b->description_ind,
                              b->description_len, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 6, b->excluded, sizeof(int32_t), SQLT_INT, nullptr, nullptr, nullptr);
  // A positive code is a DBMS error, recorded now. It is then replaced by the engine's own code,
  // which becomes the status below.
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  // Executing also fetches the first batch of up to 100 rows; a setup error skips this and goes
  // straight to the clean-up.
  int32_t status = rc == 0 ? db_vya_execute_stmt(&vya, kTagBatch, kExecDefault) : rc;
  int64_t taken = 0;
  // 1403 is Oracle's no data found. It can arrive together with the last rows, so the batch is
  // copied before the loop ends.
  while (status == 0 || status == 1403) {
    // The row count is cumulative, so the rows already taken are subtracted. For 250 tags it reads
    // 100, 200 and 250, giving batches of 100, 100 and 50.
    const int64_t got = db_vya_get_row_count(&vya) - taken;
    if (got > 0) {
      // The array grows by a whole batch before the batch is copied.
      void* grown = std::realloc(index->tags, size_t(index->tag_count + kTagBatch) * sizeof(DB_XMLINDEX_TAG));
      // A failed realloc leaves the old array valid and still in index->tags, where the clean-up
      // frees it.
      if (!grown) {
        status = QO_OUT_OF_MEMORY;
        break;
      }
      index->tags = static_cast<DB_XMLINDEX_TAG*>(grown);
    }
    for (int64_t k = 0; k < got; ++k) {
      DB_XMLINDEX_TAG& tag = index->tags[index->tag_count++];
      // realloc does not clear new memory; the zeros also stand as empty text for a NULL name or
      // description.
      std::memset(&tag, 0, sizeof tag);
      tag.tag_id = b->tag_id[k];
      tag.data_type = b->data_type[k];
      tag.tag_alias = b->alias_ind[k] == -1 ? 0 : b->alias[k];
      tag.is_excluded = b->excluded[k];
      // The returned lengths are in bytes and are halved to get UTF-16 units: 10 bytes are 5
      // units.
      if (b->name_ind[k] != -1)
        vyr::core::wcopy(tag.tag_name, DB_XMLINDEX_TAG_NAME_LEN, std::u16string_view(b->name[k], b->name_len[k] / 2));
      if (b->description_ind[k] != -1)
        vyr::core::wcopy(tag.description, DB_XMLINDEX_DESCRIPTION_LEN,
                         std::u16string_view(b->description[k], b->description_len[k] / 2));
    }
    taken += got;
    // A short batch is the last one. With exactly 200 tags the second batch is full, so a third
    // fetch is made that brings no rows and ends the loop.
    if (status == 1403 || got < kTagBatch) {
      status = 0;
      break;
    }
    status = db_vya_fetch(&vya, kTagBatch);
  }
  if (status > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    status = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (status != 0) {
    DB_xmlindex_free_tags(index);
    return status == QO_OUT_OF_MEMORY ? status : QO_DB_IO_ERROR;
  }
  // No tags: no array.
  if (index->tag_count == 0) DB_xmlindex_free_tags(index);
  return 0;
}

int32_t db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, Text(kSelectList) + u" FROM " + db_make_xml_indexes_table_name(inst) +
                                            u" WHERE index_id = :index_id");
  if (rc == 0) rc = c.setInt(1, 0, index_id);
  return S_fetch_index_definition(inst, c, rc, out);
}

// Owner and name are compared exactly, so they must be given as stored, without quotes and in the
// same letter case.
int32_t db_xmlindex_get_info_by_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                                     DB_XMLINDEX_INFO* out) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, Text(kSelectList) + u" FROM " + db_make_xml_indexes_table_name(inst) +
                                            u" WHERE owner = :owner and index_name = :index_name");
  // A string_view need not end in NUL, which c_str() requires. The copies also live until the
  // query has run.
  const Text o(owner), n(name);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, n.c_str());
  return S_fetch_index_definition(inst, c, rc, out);
}

// Returns every shared index with its tags, in an array the caller has to free along with each
// entry's tags. No shared index is a success with count 0 and a null list.
int32_t db_xmlindex_get_shared_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  *count = 0;
  *list = nullptr;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, Text(kSelectList) + u" FROM " + db_make_xml_indexes_table_name(inst) +
                                            u" WHERE index_type = " + vyr::core::widen(std::to_string(DB_XML_INDEX_SHARED)));
  if (rc == 0) rc = c.execute();
  while (rc == 0) {
    void* grown = std::realloc(*list, size_t(*count + 1) * sizeof(DB_XMLINDEX_INFO));
    if (!grown) {
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    *list = static_cast<DB_XMLINDEX_INFO*>(grown);
    DB_XMLINDEX_INFO& got = (*list)[*count];
    std::memset(&got, 0, sizeof got);
    // Counted before the row is read, so that clean-up includes an entry whose read failed; its
    // zeroed tag pointer makes that possible.
    ++*count;
    rc = vyr::common::db_xml_index_row_read(c, &got);
    if (rc == 0) rc = c.fetch();
  }
  c.close();
  // The tags once the definitions' query is closed.
  if (rc == QO_NO_MORE_ROWS) {
    rc = 0;
    for (int32_t i = 0; i < *count && rc == 0; ++i) rc = S_xmlindex_get_tags(inst, (*list)[i].index_id, &(*list)[i]);
  }
  // The result is all or nothing: if the tags of the third index fail to load, the first two are
  // released as well.
  if (rc != 0 || *count == 0) {
    for (int32_t i = 0; i < *count; ++i) DB_xmlindex_free_tags(&(*list)[i]);
    std::free(*list);
    *list = nullptr;
    *count = 0;
  }
  return rc == 0 || rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
}

// Gives the target its own tag array, so either record can be freed alone. The target's former
// array is not freed, and source and target must be different records, as the target's pointer is
// cleared before the source's tags are read.
int32_t db_xmlindex_copy(const DB_XMLINDEX_INFO* source, DB_XMLINDEX_INFO* target) {
  if (!source || !target) return QO_INVALID_POINTER;
  *target = *source;
  target->tags = nullptr;
  if (source->tag_count <= 0 || !source->tags) {
    target->tag_count = 0;
    return 0;
  }
  const size_t bytes = size_t(source->tag_count) * sizeof(DB_XMLINDEX_TAG);
  target->tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(bytes));
  if (!target->tags) {
    // Out of memory leaves the plain fields copied but no tags, with count and pointer agreeing.
    target->tag_count = 0;
    return QO_OUT_OF_MEMORY;
  }
  std::memcpy(target->tags, source->tags, bytes);
  return 0;
}

// In use here means by at least two columns: one column gives count 1 and false, two give count 2
// and true. An alteration of a column's own index is therefore not blocked by that column.
int32_t S_xmlindex_in_use(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use) {
  *in_use = false;
  OraCursor c;
  // An unknown owner or name makes the subquery NULL, no index_id equals it, and the count is 0.
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT COUNT(*) FROM " + db_make_xmlcolumns_table_name(inst) +
                             u" WHERE index_id = (SELECT index_id FROM " + db_make_xml_indexes_table_name(inst) +
                             u"    WHERE owner = :owner AND index_name = :index_name)");
  const Text o(owner), n(name);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, n.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int32_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &count);
  if (rc != 0) return QO_DB_IO_ERROR;
  *in_use = count >= 2;
  return 0;
}

// Index id, minimum id, keyword and flags are sent together on each call, so the caller supplies
// all of them even to change one. A null or empty keyword goes in as NULL.
int32_t S_update_column_definition(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                                        const VYRWCHAR* keyword, int32_t xflags) {
  Text kw = keyword ? Text(keyword) : Text();
  int16_t kw_ind = kw.empty() ? -1 : 0;
  const OraPackageBind binds[] = {
      {":column_id", &column_id, sizeof column_id, SQLT_INT},
      {":index_id", &index_id, sizeof index_id, SQLT_INT},
      {":minimum_id", &minimum_id, sizeof minimum_id, SQLT_INT},
      {":config_keyword", kw.data(), int32_t((kw.size() + 1) * 2), SQLT_STR, &kw_ind},
      {":xflags", &xflags, sizeof xflags, SQLT_INT},
  };
  return db_xml_procedure_run(inst, db_xml_columns_update_block(inst->admin_schema), binds,
                              "xml_util.xml_columns_def_update", inst->admin_schema);
}

}  // namespace vyr::ora
