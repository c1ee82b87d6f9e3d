// The coordinate systems of the ST_Geometry type, read from the file every back-end's
// installation reads (vyr/common/coordsys_file.h) and inserted through the type's own
// package, which owns the table.
#include "layers/ora_stgeom_coordsys.h"

#include <vector>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "layers/ora_stgeom_srids.h"
#include "shared_state/ora_sm_store.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/coordsys_file.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CsysRecord;
using vyr::common::CursorParam;
using vyr::common::ParamDirection;

// Exclusive limit: a reload takes id 199999 and skips 200000. The DELETE in
// db_stgeom_coordinate_ref_update spells out the same number, so the two must change together or
// rows are deleted that no reload brings back.
constexpr int32_t kFileIdLimit = 200000;
constexpr int32_t kRowsPerCommit = 500;
// Counted in 16-bit units without the terminator; the buffers that receive the text add one unit
// for it.
constexpr size_t kCrefErrorUnits = 512;

// The type owner goes into the block's text: only a plain name does.
bool plain_owner(const std::u16string& owner) {
  // The empty name is turned away first, then whatever the identifier check refuses, then a double
  // quote anywhere in the name, so a quoted owner never reaches the SQL text.
  return !owner.empty() && db_ddl_name_check(owner) == 0 && owner.find(u'"') == std::u16string::npos;
}

int32_t read_records(std::vector<CsysRecord>* recs) {
  std::string text;
  if (const int rc = vyr::common::db_coordsys_read_file(&text)) return rc;
  return vyr::common::db_coordsys_parse(text, recs);
}

// Both public loaders come here and differ only in the id filter. One prepared block is executed
// again for each record with fresh binds. The function issues no rollback of its own, so on an
// error the rows since the last commit are left to the caller.
int32_t load(DB_INSTANCE* inst, bool file_ids_only) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (!plain_owner(st)) return QO_INVALID_PARAM_VALUE;
  std::vector<CsysRecord> recs;
  if (const int32_t rc = read_records(&recs)) return rc;
  const CursorParam params[] = {{DB_CT_INTEGER, 0},
                                {DB_CT_NSTRING, 128},
                                {DB_CT_NSTRING, 128},
                                {DB_CT_NSTRING, 256},
                                {DB_CT_NSTRING, 2048},
                                {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                {DB_CT_NSTRING, int32_t(kCrefErrorUnits), ParamDirection::kOutput}};
  OraCursor c;
  bool prepared = false;
  int32_t counted = 0;
  for (const CsysRecord& r : recs) {
    if (file_ids_only && r.id >= kFileIdLimit) continue;
    // Prepared on the first record that passes the filter, so a file with nothing to insert sends
    // no block and goes straight to the final commit.
    if (!prepared) {
      const int rc = c.prepareCall(
          inst, nullptr,
          u"DECLARE cref " + st + u".st_cref_util.cref_record_t; BEGIN /* Wendal plsql */ cref.id := :cref_id; "
          u"cref.name := :cref_name; cref.organization := :cref_org; cref.description := :cref_desc; cref.definition "
          u":= :cref_def; " + st + u".st_cref_util.insert_cref(cref); :sql_code := " + st +
              u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
              u"END;",
          params, false);
      if (rc != 0) return QO_DB_IO_ERROR;
      prepared = true;
    }
    const std::u16string name = vyr::core::widen(r.name.c_str()), org = vyr::core::widen(r.organization.c_str()),
                         desc = vyr::core::widen(r.description.c_str()), def = vyr::core::widen(r.definition.c_str());
    int rc = c.setInt(1, 0, r.id);
    if (rc == 0) rc = c.setWString(2, 0, name.c_str());
    if (rc == 0) rc = c.setWString(3, 0, org.c_str());
    if (rc == 0) rc = c.setWString(4, 0, desc.c_str());
    if (rc == 0) rc = c.setWString(5, 0, def.c_str());
    if (rc == 0) rc = c.execute();
    if (rc != 0) return QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR text[kCrefErrorUnits + 1] = {};
    // Position 6 is :sql_code in params. The block catches its own exceptions, so execute()
    // returning 0 does not mean the row went in; this test is what tells.
    if (db_block_failed(c, 6, &code, text, kCrefErrorUnits + 1)) {
      const std::string message =
          "Error executing stored procedure " + vyr::core::narrow(st.c_str()) + ".st_cref_util.insert_cref";
      // The text length is passed in bytes, two for each unit: a message of 40 characters goes as
      // 80.
      return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                        int32_t(std::u16string_view(text).size() * 2));
    }
    // With 1,200 records the commits come after 500 and 1,000, and the last 200 rows depend on the
    // commit after the loop.
    if (++counted == kRowsPerCommit) {
      if (const int32_t crc = db_commit(inst)) return crc;
      counted = 0;
    }
  }
  return db_commit(inst);
}

}  // namespace

int32_t db_stgeom_load_coordinate_systems(DB_INSTANCE* inst) { return load(inst, false); }

int32_t db_stgeom_reload_coordinate_systems(DB_INSTANCE* inst) { return load(inst, true); }

int32_t db_stgeom_read_cref_stamp(DB_INSTANCE* inst, std::u16string* stamp) {
  if (!inst || !stamp) return QO_INVALID_POINTER;
  // Cleared before the file is read, so a failure leaves an empty stamp rather than the caller's
  // old text.
  stamp->clear();
  std::vector<CsysRecord> recs;
  if (const int32_t rc = read_records(&recs)) return rc;
  if (recs.front().id == 0) *stamp = vyr::core::widen(recs.front().description.c_str());
  return 0;
}

int32_t db_stgeom_check_cref_stamp(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string loaded;
  if (const int rc = db_stgeom_get_cs0_description(inst, &loaded)) return rc;
  // With no description loaded the file is not opened at all and the reload is asked for at once.
  // Otherwise a reload needs a file stamp that is present and different from the loaded one.
  if (!loaded.empty()) {
    std::u16string file;
    if (const int32_t rc = db_stgeom_read_cref_stamp(inst, &file)) return rc;
    if (file.empty() || file == loaded) return 0;
  }
  inst->st_flags |= kInstallCoordRefs;
  return 4;
}

int32_t db_stgeom_coordinate_ref_update(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Leaves the detailed code and the object's name in the connection's error record while the
  // caller gets QO_DB_IO_ERROR. The message is copied into a string first because it is both
  // source and destination of the wcopy.
  const auto fail = [&](int32_t code, const char16_t* object) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_coordinate_ref_update() ExImmed Error (%d)\n", code);
    inst->common.xerr.code = code;
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN,
                     std::u16string(inst->common.xerr.message) + u" " + object);
    db_rollback(inst);
    return QO_DB_IO_ERROR;
  };
  // The rows go only when the file that replaces them reads.
  {
    std::vector<CsysRecord> recs;
    if (const int32_t rc = read_records(&recs)) return rc;
  }
  // A schema without the constraint counts as done.
  int32_t rc = db_execute_immediate(inst, u"ALTER TABLE ST_SPATIAL_REFERENCES DISABLE CONSTRAINT ST_SPREFS_FK1", 1,
                                    kExecEndsTransaction);
  // Oracle commits around DDL, so both ALTER statements have to run before the DELETE; placed
  // after it, they would make the deletion permanent before the reload had begun.
  if (rc == 0)
    rc = db_execute_immediate(inst, u"ALTER TABLE ST_SPATIAL_REFERENCES DROP CONSTRAINT ST_SPREFS_FK1", 1,
                              kExecEndsTransaction);
  // The missing-constraint code may come from either ALTER and is let through from both.
  if (rc != 0 && rc != QO_CONSTRAINT_MISSING) return fail(rc, u"ST_SPREFS_FK1");
  rc = db_execute_immediate(inst, u"DELETE FROM ST_COORDINATE_SYSTEMS WHERE ID < 200000", 1, kExecDefault);
  if (rc != 0) return fail(rc, u"ST_COORDINATE_SYSTEMS");
  rc = db_stgeom_reload_coordinate_systems(inst);
  if (rc != 0) {
    // The rollback may overwrite the error record, so the reload's own error is set aside and put
    // back for the caller.
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
  }
  return rc;
}

int32_t db_stgeom_reset_spref_sequence(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string name = db_stgeom_type_owner(inst) + u".ST_SPREF_SEQ";
  int64_t value = 0;
  if (const int rc = db_shared_state_store().sequence_get_currval(inst, name, &value)) return rc;
  // A current value of 300000 is left alone, since the next number is already above the range;
  // 299999 still has the sequence made again.
  if (value > 299999) return 0;
  return db_shared_state_store().sequence_recreate(inst, name, 1, 300001, 4294967295LL, false, 1);
}

// Every failure answers 0, the same as "present", so a caller never takes an unreadable table for
// one without its default references.
int32_t db_stgeom_default_sprefs_missing(DB_INSTANCE* inst) {
  if (!inst) return 0;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (!plain_owner(st)) return 0;
  OraCursor c;
  if (c.prepare(inst, nullptr,
                u"select count(*) from " + st +
                    u".ST_SPATIAL_REFERENCES where srid >= :min_id and srid <= :max_id") != 0)
    return 0;
  int32_t count = 0;
  int ind = 0;
  // Both bounds are inclusive. count(*) without grouping yields a row even for an empty table, so
  // a count of 0 is read as a value, not as a missing row.
  int rc = c.setInt(1, 0, 2000);
  if (rc == 0) rc = c.setInt(2, 0, 300000);
  if (rc == 0) rc = c.execute();
  if (rc == 0) rc = c.getInt(1, &ind, &count);
  if (rc != 0) return 0;
  return count < 1 ? 1 : 0;
}

}  // namespace vyr::ora
