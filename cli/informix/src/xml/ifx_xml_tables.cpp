/*
 * Creates, drops and rebuilds the index table and the indexes behind an XML column, and records
 * the outcome in the catalogue through stored procedures. DDL goes through db_xml_ddl, while
 * procedure calls and deletes go through an XmlCatalogueUnit, which gathers them on one cursor
 * until finish commits or undoes them. Table names come from the column id and the registration's
 * owner, and index names from the column id alone, so the code that drops an index and the code
 * that makes it must spell its name alike. Storage clauses and the text-search method come from
 * the column's DBTUNE keyword.
 */
#include "xml/ifx_xml_tables.h"

#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"
#include "xml/ifx_xpath_sql.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Parameter numbers under which the DBTUNE texts are looked up. They are keys into the
// configuration, so a changed value would fetch another parameter's text.
enum XmlParam : int32_t {
  kIdxIndexTag = 41,
  kIdxIndexDouble = 42,
  kIdxIndexString = 43,
  kFullTextParams = 45,
  kFullTextStorage = 46,
};

// The three tag indexes of the index table, each with its DBTUNE text; the first failure
// ends them.
int tag_indexes(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, int32_t n, const Text& idx) {
  const struct {
    const char16_t* suffix;
    const char16_t* column;
    int32_t param;
  } indexes[] = {{u"_tg", u"tag_id", kIdxIndexTag}, {u"_db", u"double_tag", kIdxIndexDouble},
                 {u"_st", u"string_tag", kIdxIndexString}};
  for (const auto& i : indexes) {
    Text storage;
    if (int rc = db_xml_dbtune_text(k, i.param, &storage)) return rc;
    // For column 7 the names are xmlix7_tg, xmlix7_db and xmlix7_st, the ones DB_xml_set_load_mode
    // drops. The closing blank keeps the storage text, added as it stands, apart from the column
    // list.
    Text sql = u"CREATE INDEX xmlix" + db_xml_number(n) + i.suffix + u" ON " + idx + u" (" + i.column + u") ";
    if (!storage.empty()) sql += storage;
    if (int rc = db_xml_ddl(inst, sql)) return rc;
  }
  return 0;
}

}  // namespace

// What the shared index-definition bodies ask of Informix: a definition read by id, and
// its removal.
const vyr::cli::XmlIndexPolicy& db_xml_index_policy() {
  // Built once, on first use, and shared from then on. Members not set here stay
  // value-initialised; the alteration code copies this policy and adds its own writes to the copy.
  static const vyr::cli::XmlIndexPolicy p = [] {
    vyr::cli::XmlIndexPolicy q{};
    q.select = [](DB_INSTANCE* inst) {
      return u"SELECT index_id, owner, index_name, index_type, description FROM " +
             db_make_system_table_name(inst, u"vyr_xml_indexes");
    };
    q.tags_select = [](DB_INSTANCE* inst) {
      return u"SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM " +
             db_make_system_table_name(inst, u"vyr_xml_index_tags") + u" WHERE index_id = ? ORDER BY tag_id";
    };
    // The two markers are the owner and the index name, in that order. The count is of the columns
    // that still refer to the definition.
    q.using_columns_select = [](DB_INSTANCE* inst) {
      return u"SELECT COUNT(*) FROM " + db_make_system_table_name(inst, u"vyr_xml_columns") +
             u" WHERE index_id = (SELECT index_id FROM " + db_make_system_table_name(inst, u"vyr_xml_indexes") +
             u" WHERE owner = ? AND index_name = ?)";
    };
    q.split_name = [](DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index) {
      db_split_table_name(inst, nullptr, vyr::core::wstr(name), owner, index);
      // A name that yields no owner or no index part is refused here, before it can be used to
      // look up a definition.
      return owner->empty() || index->empty() ? int(QO_INVALID_PARAM_VALUE) : 0;
    };
    q.current_user = [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; };
    // Answers 0 for equal and 1 for different, without an order, so it serves for matching but not
    // for sorting.
    q.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
      return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b)) ? 0 : 1;
    };
    // This version commits by itself through db_xml_procedure. An alteration replaces it with one
    // that joins the running unit.
    q.def_delete = [](DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& index) {
      return db_xml_procedure(inst, u"vyr_xmlidx_del", u"(?, ?)", {routine_wide(owner), routine_wide(index)});
    };
    return q;
  }();
  return p;
}


bool db_xml_multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

Text db_xml_column_object(const DB_REGINFO& reg, const char16_t* stem, int32_t n) {
  return db_make_registration_object_name(stem, n, reg.database_name, reg.owner);
}

// Walks the list by the address of each link, so that the head is unlinked like any other entry.
// The tags and the entry are released with free and must therefore come from malloc or its kin. A
// pointer to the entry obtained earlier is dead after this call; an id that is not cached changes
// nothing.
void db_xml_cache_drop(DB_INSTANCE* inst, int32_t column_id) {
  for (XMLCOLUMN_CACHE_ENTRY** link = &inst->common.xml_cache; *link; link = &(*link)->next) {
    XMLCOLUMN_CACHE_ENTRY* e = *link;
    if (e->column_id != column_id) continue;
    *link = e->next;
    std::free(e->index.tags);
    std::free(e);
    return;
  }
}

int db_xml_ddl(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql, true, kKeepOpen); }

int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return vyr::cli::db_xml_delete_orphan_docs(db_xml_orphan_policy(), inst, reg, db_xml_multiversioned(reg));
}

// A registration with an owner decides the database and owner of both tables. Without one they are
// parsed from the column's table name, and if that fails both stay empty and the names are built
// without them.
XmlColumnTables db_xml_column_tables(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, const DB_REGINFO* reg) {
  std::u16string database, owner;
  if (reg && reg->owner[0]) {
    database = vyr::core::wstr(reg->database_name);
    owner = vyr::core::wstr(reg->owner);
  } else {
    vyr::common::ObjectName name;
    if (db_parse_table_name(inst, column.table_name, nullptr, &name) == 0) {
      database = name.database;
      owner = name.owner;
    }
  }
  return {db_make_registration_object_name(u"vyr_xml_doc", column.column_id, database.c_str(), owner.c_str()),
          db_make_registration_object_name(u"vyr_xml_idx", column.column_id, database.c_str(), owner.c_str())};
}

// Answers false only where that is known: the column has no index id, or the cached definition
// with the same id is of a type without its own table. With no cached entry, or one for another
// index id, the answer is true, so callers treat the table as present.
bool db_xml_has_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column) {
  if (column.index_id <= 0) return false;
  const XMLCOLUMN_CACHE_ENTRY* e = db_xml_cached_column(inst, column.column_id);
  if (!e || e->index.index_id != column.index_id) return true;
  return e->index.index_type == DB_XML_INDEX_SHARED || e->index.index_type == DB_XML_INDEX_OWN;
}

// Runs one catalogue procedure on the given cursor without committing, which is left to the
// cursor's owner. The procedure answers with one row: the status alone, or the new id followed by
// the status when new_id is given. *new_id is written only on full success.
int db_xml_procedure_on(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, std::u16string_view name,
                        std::u16string_view markers, const std::vector<RoutineValue>& inputs, int32_t* new_id) {
  const Text routine = db_make_vyr_object_name(inst, name, true);
  std::vector<int32_t> pairs;
  // Each input takes two entries, its type and its size. An integer has size 4, and a text its
  // length plus one for the terminator, so "abc" gives 4.
  for (const RoutineValue& v : inputs) {
    pairs.push_back(v.type);
    pairs.push_back(v.type == DB_CT_INTEGER ? 4 : int32_t(v.text.size() + 1));
  }
  int rc = cursor.prepareParamsKind(inst, nullptr, u"{call " + routine + u" " + Text(markers) + u"}",
                                    int16_t(inputs.size()), pairs.data(), true, vyr::odbc::kCursorAutonomous);
  for (size_t i = 0; rc == 0 && i < inputs.size(); ++i) {
    const RoutineValue& v = inputs[i];
    rc = v.type == DB_CT_INTEGER ? cursor.setInt(int(i + 1), v.null ? 1 : 0, int32_t(v.number))
                                 : cursor.setWString(int(i + 1), v.null ? 1 : 0, v.text.c_str());
  }
  if (rc == 0) rc = cursor.executeQuery();
  int32_t answer = 0, id = 0;
  int null = 0, id_null = 0;
  if (rc == 0 && new_id) rc = cursor.getInt(1, &id_null, &id);
  if (rc == 0) rc = cursor.getInt(new_id ? 2 : 1, &null, &answer);
  // The procedure has to return a row, so an empty result is an error here, unlike in the read
  // loops of the catalogue.
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  if (rc) db_cli_set_instance_xerr(inst, cursor.lastError());
  // A NULL status counts as success; any other value but 0 is translated into an error code by
  // db_routine_result.
  if (rc == 0 && !null && answer != 0) rc = db_routine_result(inst, answer, routine);
  // A new row without its id is no success.
  if (rc == 0 && new_id && (id_null || id <= 0)) rc = QO_DB_IO_ERROR;
  if (rc == 0 && new_id) *new_id = id;
  (void)cursor.closeStatement(false);
  return rc;
}

// A unit of a single call, so the change is committed, or rolled back, by the time this returns.
// Steps that must stand or fall together need a shared XmlCatalogueUnit instead.
int db_xml_procedure(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view markers,
                     const std::vector<RoutineValue>& inputs) {
  XmlCatalogueUnit unit(inst);
  return unit.finish(unit.call(name, markers, inputs));
}

int XmlCatalogueUnit::call(std::u16string_view name, std::u16string_view markers,
                           const std::vector<RoutineValue>& inputs, int32_t* new_id) {
  // Set before the call runs, so that finish also rolls back after a call that failed halfway.
  used_ = true;
  return db_xml_procedure_on(inst_, cursor_, name, markers, inputs, new_id);
}

// Runs a plain statement inside the unit, with its inputs bound like those of a procedure call but
// no result row read.
int XmlCatalogueUnit::statement(const std::u16string& sql, const std::vector<RoutineValue>& inputs) {
  used_ = true;
  std::vector<int32_t> pairs;
  for (const RoutineValue& v : inputs) {
    pairs.push_back(v.type);
    pairs.push_back(v.type == DB_CT_INTEGER ? 4 : int32_t(v.text.size() + 1));
  }
  int rc = cursor_.prepareParamsKind(inst_, nullptr, sql, int16_t(inputs.size()), pairs.data(), false,
                                     vyr::odbc::kCursorAutonomous);
  for (size_t i = 0; rc == 0 && i < inputs.size(); ++i) {
    const RoutineValue& v = inputs[i];
    rc = v.type == DB_CT_INTEGER ? cursor_.setInt(int(i + 1), v.null ? 1 : 0, int32_t(v.number))
                                 : cursor_.setWString(int(i + 1), v.null ? 1 : 0, v.text.c_str());
  }
  if (rc == 0) rc = cursor_.execute();
  // Deleting nothing is a success: a dropped tag may have no values in the column.
  if (rc == kNoRowTouched || rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) db_cli_set_instance_xerr(inst_, cursor_.lastError());
  (void)cursor_.closeStatement(false);
  return rc;
}

// Ends the unit once; later calls return the rc they are given. A unit that ran nothing leaves the
// connection alone. A failed commit becomes QO_DB_IO_ERROR and goes on into the rollback. There
// the transaction is ended before the cursor is released, since releasing it first would commit
// the very work to be undone.
int XmlCatalogueUnit::finish(int rc) {
  if (done_) return rc;
  done_ = true;
  if (!used_) return rc;
  if (rc == 0) {
    // Releasing the secondary connection's cursor commits what it ran.
    if (cursor_.closeStatement(true) == 0) return 0;
    db_cli_set_instance_xerr(inst_, cursor_.lastError());
    rc = QO_DB_IO_ERROR;
  }
  // Nothing the calls did stays; the failure stays the extended error.
  const DB_XERR kept = inst_->common.xerr;
  (void)vyr::odbc::cli_end_transaction(inst_->autonomous, false);
  (void)cursor_.closeStatement(true);
  // The rollback and the release can set an extended error of their own, which would hide the one
  // that caused them.
  inst_->common.xerr = kept;
  return rc;
}

// Accepts blank text or a comma-separated list of name=value pairs, where a value is a bare word
// or a quoted string. The text is placed unbound inside the parentheses of CREATE INDEX, so a
// parenthesis or a semicolon passes only within quotes. For example, a=b, c='x''y' is accepted,
// while a= and a b are refused. Blanks are spaces only; a tab is refused.
bool db_xml_fulltext_params_ok(std::u16string_view text) {
  auto word = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.'; };
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && text[i] == u' ') ++i;
  };
  blanks();
  if (i == text.size()) return true;
  while (true) {
    const size_t start = i;
    while (i < text.size() && word(text[i])) ++i;
    if (i == start) return false;
    blanks();
    if (i == text.size() || text[i] != u'=') return false;
    ++i;
    blanks();
    if (i < text.size() && text[i] == u'\'') {
      // A quoted value, its quotes doubled inside.
      for (++i;; ++i) {
        // The text ended inside the quotes.
        if (i == text.size()) return false;
        if (text[i] != u'\'') continue;
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
          // Moves onto the second quote of a doubled pair, and the loop's own step then passes it:
          // in 'x''y' the scan goes on at y.
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else {
      const size_t value = i;
      while (i < text.size() && word(text[i])) ++i;
      if (i == value) return false;
    }
    blanks();
    if (i == text.size()) return true;
    if (text[i] != u',') return false;
    // After a comma the loop starts over and needs a name, so a trailing comma, as in a=b, is
    // refused.
    ++i;
    blanks();
  }
}

// Builds the statement without running it. Both the parameters and the storage text are settled
// before *out is assigned, so a failure leaves it untouched.
int db_xml_fulltext_index_sql(const DB_DBTUNE_KEYWORD* k, XmlFullText type, std::u16string_view name,
                              std::u16string_view table, std::u16string_view column, std::u16string* out) {
  Text params, storage;
  // The index's parameters are name='value' pairs, DELETE among the names.
  params = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kFullTextParams));
  if (!db_xml_fulltext_params_ok(params)) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_xml_dbtune_text(k, kFullTextStorage, &storage)) return rc;
  const Text method = db_xml_fulltext_name(type);
  *out = u"CREATE INDEX " + Text(name) + u" ON " + Text(table) + u" (" + Text(column) + u" " + method +
         u"_clob_ops) USING " + method;
  if (!params.empty()) *out += u" ( " + params + u" )";
  // The storage text here is just what follows IN, whereas for the tag indexes it is the whole
  // clause.
  if (!storage.empty()) *out += u" IN " + storage;
  return 0;
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  // Documents always live in the engine's document table here.
  *flags |= DB_XML_DOC_TABLE;
  return 0;
}

// The text-search indexes keep themselves current on Informix.
int DB_xmlindex_update_text_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO*) {
  return inst ? 0 : int(QO_INVALID_POINTER);
}

int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_xmlindex_delete(db_xml_index_policy(), inst, name);
}

// Drops the indexes so that a load need not maintain them; DB_xml_set_normal_mode makes them
// again. For column 7 these are xml_doc7_ix and xmldoc7_txt, and with an index table also
// xmlix7_tg, xmlix7_db, xmlix7_txt and xmlix7_st. The first failure ends the run.
int DB_xml_set_load_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    const Text n = db_xml_number(column->column_id);
    std::vector<Text> drops = {u"xml_doc" + n + u"_ix", u"xmldoc" + n + u"_txt"};
    if (db_xml_has_index_table(inst, *column))
      for (const char16_t* s : {u"_tg", u"_db", u"_txt", u"_st"}) drops.push_back(u"xmlix" + n + s);
    for (const Text& index : drops)
      if (int rc = db_xml_ddl(inst, u"DROP INDEX " + index + u" ")) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_set_normal_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    XmlFullText type{};
    if (int rc = db_xml_keyword(inst, column->config_keyword, &k, &type)) return rc;
    const XmlColumnTables t = db_xml_column_tables(inst, *column, nullptr);
    const int32_t id = column->column_id;
    const Text n = db_xml_number(id);
    if (int rc = db_xml_ddl(inst, u"CREATE INDEX xml_doc" + n + u"_ix ON " + t.doc + u" (doc_property)")) return rc;
    Text sql;
    int rc = db_xml_fulltext_index_sql(k, type, u"xmldoc" + n + u"_txt", t.doc, u"xml_doc_val", &sql);
    if (rc == 0) rc = db_xml_ddl(inst, sql);
    // Without an index table the work ends here, with the answer of the document table's full-text
    // index.
    if (!db_xml_has_index_table(inst, *column)) return rc;
    // The tag indexes follow a document full-text index that was made; the index
    // table's full-text index is tried in any case and its answer returned.
    if (rc == 0) (void)tag_indexes(inst, k, id, t.idx);
    rc = db_xml_fulltext_index_sql(k, type, u"xmlix" + n + u"_txt", t.idx, u"text_tag", &sql);
    return rc ? rc : db_xml_ddl(inst, sql);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Drops the table first, then clears the index from the column's catalogue row, then resets the
// documents. A table that is already gone does not stop it, so a run that broke off after the drop
// can be repeated to the end.
int DB_xml_delete_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO* reg) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    const XmlColumnTables t = db_xml_column_tables(inst, *column, reg);
    int rc = db_xml_ddl(inst, u"DROP TABLE " + t.idx);
    if (rc && rc != QO_TABLE_NOEXIST) return rc;
    rc = db_xml_procedure(inst, u"vyr_xmlcols_upd", u"(?,?,?,?,?)",
                          {routine_int(column->column_id), routine_int(0, true), routine_int(-1), routine_wide(u""),
                           routine_int(column->xflags)});
    if (rc) return rc;
    // Only positive values are reset; zero, negative and NULL ones stay. No matching row, or no
    // document table, means there is nothing to reset.
    rc = db_xml_ddl(inst, u"UPDATE " + t.doc + u" SET doc_property = NULL WHERE doc_property > 0");
    return rc == QO_TABLE_NOEXIST || rc == kNoRowTouched ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_create_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                              const DB_REGINFO* reg) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    XmlFullText type{};
    if (int rc = db_xml_keyword(inst, column->config_keyword, &k, &type)) return rc;
    const XmlColumnTables t = db_xml_column_tables(inst, *column, reg);
    const int32_t id = column->column_id;
    const Text n = db_xml_number(id);
    Text storage, text_storage;
    // Both storage texts are read before the table is created, so a failure here has nothing to
    // undo.
    if (int rc = db_xml_dbtune_text(k, 38, &storage)) return rc;
    if (int rc = db_xml_dbtune_text(k, 39, &text_storage)) return rc;
    // The cascading foreign key removes a document's index rows along with the document. A value
    // has three possible places, for numbers, short strings and long text, and all three may be
    // NULL.
    Text create = u"CREATE TABLE " + t.idx +
                  u" (xml_key_column SERIAL NOT NULL, vyr_xml_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, "
                  u"double_tag DOUBLE PRECISION, string_tag VARCHAR(255), text_tag CLOB, PRIMARY KEY (xml_key_column) "
                  u"CONSTRAINT xmlix" + n + u"_pk, FOREIGN KEY (vyr_xml_id) REFERENCES " + t.doc +
                  u" (vyr_xml_id) ON DELETE CASCADE CONSTRAINT xmlix" + n + u"_fk1) ";
    if (!storage.empty()) create += storage;
    if (int rc = db_xml_ddl(inst, create)) return rc;
    // From here on a failure takes the new table away again.
    auto made = [&]() -> int {
      if (!text_storage.empty())
        if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.idx + u" PUT text_tag IN ( " + text_storage + u" )")) return rc;
      // The grants are read by the table's owner and name, without its database.
      const size_t colon = t.doc.find(u':');
      // With a database in front, "db:owner.table" becomes "owner.table"; a name without a colon
      // is used whole.
      const Text source = colon == Text::npos ? t.doc : t.doc.substr(colon + 1);
      if (int rc = db_table_copy_privileges(inst, source, t.idx, false)) return rc;
      Text sql;
      if (int rc = db_xml_fulltext_index_sql(k, type, u"xmlix" + n + u"_txt", t.idx, u"text_tag", &sql)) return rc;
      if (int rc = db_xml_ddl(inst, sql)) return rc;
      if (int rc = tag_indexes(inst, k, id, t.idx)) return rc;
      // The given definition's id wins over the one in the column, and an id of 0 or less is sent
      // as NULL. This call comes last, so the catalogue names the index only once the table, its
      // grants and its indexes exist.
      const int32_t index_id = index && index->index_id > 0 ? index->index_id : column->index_id;
      return db_xml_procedure(inst, u"vyr_xmlcols_upd", u"(?,?,?,?,?)",
                              {routine_int(column->column_id), routine_int(index_id, index_id <= 0),
                               routine_int(column->minimum_id), routine_wide(vyr::core::wstr(column->config_keyword)),
                               routine_int(column->xflags)});
    };
    const int rc = made();
    if (rc == 0) return 0;
    // Dropping the table can overwrite the extended error, so the one that explains the failure is
    // saved and put back. The drop's own result is ignored, and the caller gets the first failure.
    const DB_XERR kept = inst->common.xerr;
    (void)db_xml_ddl(inst, u"DROP TABLE " + t.idx);
    inst->common.xerr = kept;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
