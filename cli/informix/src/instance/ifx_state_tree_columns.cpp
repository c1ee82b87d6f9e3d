// The repair's clean-up of the rasters and documents of removed adds rows on Informix.
// Informix's raster triggers sit on the business table alone, so nothing marks the
// raster of an adds row that goes: the ids are read from the adds rows first (the
// repair's own condition, never a caller's text) and kept here, and after the rows are
// deleted each one no row of the business or adds table refers to is deleted with its
// bands (a raster) or its index rows (a document). The ids are numbers the DBMS gave.
#include "instance/ifx_state_tree_columns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "xml/ifx_xml_tables.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/archive_catalogue.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// One column of the table whose values are the ids of rasters or documents.
struct HeldColumn {
  Text column;
  int32_t rastercolumn_id = 0;  // a raster column; 0: a document column
  Text doc_table, idx_table;    // a document column's (no index table: empty)
  std::vector<int64_t> ids;
};

Text number(int64_t v) { return vyr::core::widen(std::to_string(v)); }

class HeldColumnsLog final : public vyr::cli::StateTreeFeatureLog {
 public:
  HeldColumnsLog(DB_INSTANCE* inst, const DB_REGINFO& registration, const vyr::cli::DeltaNames& names)
      : inst_(inst), reg_(registration), names_(names) {}

  int log(const Text& condition) override {
    if (int rc = columns()) return rc;
    for (HeldColumn& c : columns_)
      if (int rc = read_ids(c, condition)) return rc;
    return 0;
  }
  bool active() const override { return true; }
  int clean_up() override {
    for (HeldColumn& c : columns_) {
      for (int64_t id : c.ids) {
        const int rc = c.rastercolumn_id ? raster_gone(c, id) : document_gone(c, id);
        if (rc != 0) {
          MUB_print_vyrerr(inst_->common.log, 0,
                           c.rastercolumn_id ? "S_registered_table_clean_mvdata(): Error removing orphan raster, "
                                               "result = %d.\n"
                                             : "S_registered_table_clean_mvdata(): Error removing orphan xml docs, "
                                               "result = %d.\n",
                           rc);
          return rc;
        }
      }
      c.ids.clear();
    }
    return 0;
  }
  // Nothing of the DBMS's is kept for the ids.
  void discard() override {}

 private:
  // The raster column and the XML columns of the table, read once.
  int columns() {
    if (read_) return 0;
    const Text table = vyr::core::wstr(reg_.owner) + u"." + vyr::core::wstr(reg_.table_name);
    if (reg_.object_flags & DB_REG_RASTER) {
      QO_RASTERCOLUMN raster{};
      if (int rc = DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, nullptr, &raster))
        return rc;
      HeldColumn c;
      c.column = vyr::core::wstr(raster.column_name);
      c.rastercolumn_id = raster.rastercolumn_id;
      columns_.push_back(std::move(c));
    }
    if (reg_.object_flags & DB_REG_XML) {
      // From the catalogue by the registration's id: the administration entry points
      // that run the repair pass no server hooks for the cache to find the table by.
      std::vector<vyr::cli::ArchiveXmlColumn> xml;
      if (int rc = vyr::cli::db_archive_xml_columns(inst_, db_make_system_table_name(inst_, u"vyr_xml_columns"), 32,
                                                    reg_.registration_id, &xml))
        return rc;
      for (const vyr::cli::ArchiveXmlColumn& x : xml) {
        HeldColumn c;
        c.column = x.name;
        c.doc_table = db_make_registration_object_name(u"vyr_xml_doc", x.id, reg_.database_name, reg_.owner);
        DB_XMLCOLUMN_INFO info{};
        info.column_id = x.id;
        info.index_id = x.index_id;
        if (db_xml_has_index_table(inst_, info))
          c.idx_table = db_make_registration_object_name(u"vyr_xml_idx", x.id, reg_.database_name, reg_.owner);
        columns_.push_back(std::move(c));
      }
    }
    for (const HeldColumn& c : columns_)
      if (!db_ddl_identifier_ok(c.column)) return QO_INVALID_NAME;
    read_ = true;
    return 0;
  }

  int read_ids(HeldColumn& c, const Text& condition) {
    const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst_,
                           u"SELECT DISTINCT " + c.column + u" FROM " + names_.adds + u" WHERE (" + condition +
                               u") AND " + c.column + u" IS NOT NULL",
                           {}, true);
    if (rc == 0) rc = st.execute();
    for (; rc == 0; rc = st.fetch()) {
      bool null = false;
      int64_t id = 0;
      if ((rc = calls.int64(st, 1, &null, &id)) != 0) break;
      if (!null) c.ids.push_back(id);
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }

  // "NOT EXISTS" a row of the business or adds table that holds the id.
  Text unheld(const HeldColumn& c, int64_t id) const {
    return u"NOT EXISTS (SELECT 1 FROM " + names_.business + u" WHERE " + c.column + u" = " + number(id) +
           u") AND NOT EXISTS (SELECT 1 FROM " + names_.adds + u" WHERE " + c.column + u" = " + number(id) + u")";
  }

  int raster_gone(const HeldColumn& c, int64_t id) {
    int64_t unused = 0;
    if (int rc = ifx_primary_calls().fetch_int64(
            inst_, u"SELECT COUNT(*) FROM sysmaster:informix.sysdual WHERE " + unheld(c, id), &unused))
      return rc;
    if (unused == 0) return 0;
    return DB_raster_def_delete(inst_, c.rastercolumn_id, int32_t(id), 0);
  }

  // The index rows first: they name the document. An index without a table of its own
  // has no rows to lose.
  int document_gone(const HeldColumn& c, int64_t id) {
    for (const Text* table : {&c.idx_table, &c.doc_table}) {
      if (table->empty()) continue;
      const int rc = db_execute_ddlsql(
          inst_, u"DELETE FROM " + *table + u" WHERE vyr_xml_id = " + number(id) + u" AND " + unheld(c, id), true,
          kKeepOpen);
      if (rc == QO_TABLE_NOEXIST && table == &c.idx_table) continue;
      if (rc != 0 && rc != kNoRowTouched) return rc;
    }
    return 0;
  }

  DB_INSTANCE* inst_;
  const DB_REGINFO reg_;
  const vyr::cli::DeltaNames names_;
  std::vector<HeldColumn> columns_;
  bool read_ = false;
};

}  // namespace

std::unique_ptr<vyr::cli::StateTreeFeatureLog> db_state_tree_columns_log(DB_INSTANCE* inst,
                                                                         const DB_REGINFO& registration,
                                                                         const vyr::cli::DeltaNames& names) {
  return std::make_unique<HeldColumnsLog>(inst, registration, names);
}

}  // namespace vyr::informix
