// Tag tables of earlier releases brought to the current layout: the two-table tag
// layout moved into one tags table, and index tables given their string_tag column.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

// Brings older XML tag storage to the current layout through two independent entry points, each
// running its SQL on the instance it is given. One copies the joined rows of two tag tables into a
// temporary table, drops the two sources and gives the copy the final name, so its steps depend on
// their order. The other lists the columns that have an XML index, describes each one's index
// table, and adds and indexes string_tag where it is missing. Both report failures as QO codes,
// while run() hands Oracle's own number to the step that called it.
constexpr int32_t kBatch = 100;
// NVARCHAR2 lengths count characters, not bytes, so this goes into the ALTER TABLE text as it is.
constexpr int32_t kStringTagChars = 256;

// Oracle's number for a failed statement, 0 on success.
int32_t run(DB_INSTANCE* inst, const std::u16string& sql, int32_t kind = kExecEndsTransaction) {
  return db_execute_immediate(inst, sql.c_str(), 0, kind);
}

// Cuts at the last dot, so "ADM.TAGS_temp" gives "TAGS_temp"; a name without a dot comes back
// whole.
std::u16string bare(const std::u16string& qualified) {
  const size_t dot = qualified.rfind(u'.');
  return dot == std::u16string::npos ? qualified : qualified.substr(dot + 1);
}

struct IndexedColumn {
  int32_t column_id = 0;
  // keyword stays empty when the registration's config_keyword is NULL; the DEFAULTS keyword is
  // then read instead.
  std::u16string owner, keyword;
};

// Appends one entry for each distinct column with an index_id above 0. `out` is not cleared first,
// and after a failed fetch it may already hold earlier batches.
int32_t indexed_columns(DB_INSTANCE* inst, std::vector<IndexedColumn>* out) {
  const std::u16string sql = u"SELECT DISTINCT x.column_id, t.owner, t.config_keyword FROM " +
                             db_make_registration_table_name(inst) + u" t INNER JOIN " +
                             db_make_xmlcolumns_table_name(inst) +
                             u" x ON t.registration_id = x.registration_id WHERE x.index_id > 0";
  DB_VYA vya;
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.define_count = 3;
  std::vector<int32_t> ids(kBatch);
  // A text slot is 33 UTF-16 units: the 66 bytes given to the defines and the stride used when row
  // k is read at k * 33. The three must change together.
  std::vector<VYRWCHAR> owners(size_t(kBatch) * 33), keywords(size_t(kBatch) * 33);
  std::vector<int16_t> keyword_ind(kBatch);
  // The error has to be read out of the statement before db_vya_free, so every failure after the
  // init leaves through here.
  auto failed = [&]() {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_update_xml_index_tables() Error (%d).\n", e.code);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  };
  if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0 ||
      db_vya_define_by_pos(&vya, 1, ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 2, owners.data(), 66, SQLT_STR, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 3, keywords.data(), 66, SQLT_STR, keyword_ind.data(), nullptr, nullptr) != 0)
    return failed();
  int32_t rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
  if (rc != 0 && rc != 1403) return failed();
  uint64_t seen = 0;
  for (;;) {
    rc = db_vya_fetch(&vya, kBatch);
    if (rc != 0 && rc != 1403) return failed();
    // row_count is a running total over all fetches, so the rows now in the buffers are those from
    // seen up to total. With 250 rows the totals are 100, 200 and 250, and the last pass reads
    // slots 0 to 49.
    const uint64_t total = uint64_t(vya.row_count);
    for (uint64_t i = seen; i < total; ++i) {
      const size_t k = size_t(i - seen);
      IndexedColumn c;
      c.column_id = ids[k];
      c.owner = &owners[k * 33];
      if (keyword_ind[k] != -1) c.keyword = &keywords[k * 33];
      out->push_back(std::move(c));
    }
    seen = total;
    // End of data can come together with a partly filled batch, so it is tested only after the
    // rows are copied.
    if (rc == 1403) break;
  }
  db_vya_free(&vya);
  return 0;
}

}  // namespace

// `create_temp` is the caller's CREATE TABLE text and has to create the tags table's name plus
// "_temp", because the later steps use that name. A failed rename or dropped foreign key at the
// start is only logged; a failure to create, fill or rename the new table ends the migration.
int32_t db_migrate_xml_tags(DB_INSTANCE* inst, const std::u16string& create_temp) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string tags = db_make_xml_index_tags_table_name(inst);
  const std::u16string temp = tags + u"_temp";
  const std::u16string old_tags = db_make_xml_tags_table_name(inst);
  VYR_ERRLOG* log = inst->common.log;
  // The new table takes the constraint names of the old one.
  if (run(inst, u"ALTER TABLE " + tags + u" RENAME CONSTRAINT xml_indextags_pk TO xml_indextags_pk2") != 0 ||
      run(inst, u"ALTER INDEX " + inst->admin_schema + u".xml_indextags_pk RENAME TO xml_indextags_pk2") != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: warning, failed to rename pk on %U.\n", tags.c_str());
  if (run(inst, u"ALTER TABLE " + tags + u" DROP CONSTRAINT xml_indextags_fk1") != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: warning, failed to drop fk on %U.\n", tags.c_str());
  int32_t ora = run(inst, create_temp);
  // ORA-00955 says the name is already taken, as by the temporary table of an interrupted run. It
  // is emptied so that the copy below does not add to rows already there.
  if (ora == 955) {
    if (run(inst, u"TRUNCATE TABLE " + temp) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: failed to truncate %U.\n", temp.c_str());
      return QO_DB_IO_ERROR;
    }
  } else if (ora != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: failed to create %U with SQL '%U'.\n", temp.c_str(),
                     create_temp.c_str());
    return QO_DB_IO_ERROR;
  }
  // The inner join copies only index rows whose tag_id is found in the old tags table. is_excluded
  // comes from the index side, the tag's name, type, alias and description from the tags side. The
  // copy has to succeed before either source is dropped.
  if (run(inst,
          u"INSERT INTO " + temp +
              u" (index_id, tag_id, tag_name, data_type, tag_alias, description, is_excluded) SELECT I.index_id, "
              u"T.tag_id, T.tag_name, T.data_type, T.tag_alias, T.description, I.is_excluded FROM " + tags + u" I "
              u"INNER JOIN " + old_tags + u" T ON I.tag_id = T.tag_id",
          kExecCommit) != 0)
    return QO_DB_IO_ERROR;
  if (run(inst, u"DROP TABLE " + tags) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: Failed to drop table %U.\n", tags.c_str());
    return QO_DB_IO_ERROR;
  }
  // From here on the temporary table holds the only copy of the tags. A leftover old table does
  // not stop the migration, since no later step reads it.
  if (run(inst, u"DROP TABLE " + old_tags) != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: Failed to drop table %U.\n", old_tags.c_str());
  // Oracle's RENAME takes names without a schema, so both are stripped of their owner.
  if (run(inst, u"RENAME " + bare(temp) + u" TO " + bare(tags)) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_migrate_xml_tags: Failed to rename table %U.\n", temp.c_str());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// Handles the indexed columns one after another. A table that already has a suitable string_tag is
// passed over, so the update can be run again on tables that are current.
int32_t db_update_xml_index_tables(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<IndexedColumn> columns;
    if (int32_t rc = indexed_columns(inst, &columns)) return rc;
    int32_t result = 0;
    for (const IndexedColumn& c : columns) {
      const std::u16string n = vyr::common::db_decimal(c.column_id);
      const std::u16string table = u"VYR_XML_IDX" + n;
      // The describe call's array is released with std::free on the error path as well as after
      // the columns are checked.
      DB_VYA_COLUMN* described = nullptr;
      int32_t count = 0, is_view = 0;
      uint32_t object_id = 0;
      int32_t rc = db_describe_table(inst, c.owner.c_str(), table.c_str(), &described, &count, &is_view, &object_id);
      if (rc != 0) {
        std::free(described);
        return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
      }
      int32_t state = 1;  // 1 missing, 0 current, else the failure
      for (int32_t i = 0; i < count; ++i) {
        if (vyr::core::wstr(described[i].name) != u"STRING_TAG") continue;
        const bool national = described[i].type == SQLT_CHR && described[i].charset_form == SQLCS_NCHAR;
        // NVARCHAR2 is described as SQLT_CHR with the NCHAR character set form, so a plain
        // VARCHAR2 string_tag is refused as a wrong type. A NOT NULL one is refused too.
        state = !national ? QO_INVALID_COLUMN_TYPE : described[i].nullable ? 0 : QO_COLUMN_NOT_NULLABLE;
      }
      std::free(described);
      if (state <= 0) {
        // This relies on the QO codes being negative, which keeps them apart from the states 1 and
        // 0.
        if (state < 0) return state;
        result = 0;
        continue;
      }
      const std::u16string qualified = c.owner + u"." + table;
      if (int32_t ora = run(inst, u"Alter table " + qualified + u" add (string_tag NVARCHAR2(" +
                                      vyr::common::db_decimal(kStringTagChars) + u"))")) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_update_xml_index_tables() Error (%d)\n", ora);
        return QO_DB_IO_ERROR;
      }
      DB_DBTUNE_KEYWORD* k = nullptr;
      if (int rc2 = db_table_load_keyword(inst, c.keyword.empty() ? u"DEFAULTS" : c.keyword.c_str(), &k)) return rc2;
      if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
      result = 0;
      if (int32_t ora = run(inst, u"CREATE INDEX " + c.owner + u".xmlix" + n + u"_st ON " + qualified +
                                      u" (string_tag) " + db_xml_keyword_param(k, kXML_IDX_INDEX_STRING))) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_upgrade_XML() Error (%d)\n", ora);
        inst->common.xerr.code = QO_DB_IO_ERROR;
        result = QO_DB_IO_ERROR;
      }
    }
    return result;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
