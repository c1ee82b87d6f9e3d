/*
 * Keeps the coordinate-system table in step with the installed file, and works out the authority
 * and code of a spatial reference. DB_coordinate_sys_load compares the version text in the table's
 * row 0 with the file's, refreshes the table when they differ, otherwise fills it only when it is
 * empty, and then makes sure of row 500000. Rows go in through the installed insert function on
 * the secondary connection, either as one batch with a single commit or singly with a commit of
 * their own. db_coordsys_get_authority uses the single form for a system the table lacks.
 */
#include "spatial_ref/pg_coordsys.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "statement/pg_cursor.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/progress.h"
#include "vyr/core/env.h"
#include "vyr/proj/rq.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

const char kSeedFileName[] = "gcspcs.seed";
const char kLoadStep[] = "loading coordinate systems";

std::string csys_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_coordinate_systems"); }

std::u16string insert_sql(DB_INSTANCE* inst) {
  return from_utf8("SELECT " + db_systab_name(inst, "VYR_coord_sys_def_insert") + " ($1, $2, $3, $4, $5)");
}

// Types and sizes of $1 to $5: id, name, organization, definition, description. bind_and_run binds
// in this order, so insert_sql, this array and the binding have to change together.
const PgParamDef kInsertDefs[5] = {
    {PG_CT_INTEGER, 4}, {PG_CT_STRING, 128}, {PG_CT_STRING, 128}, {PG_CT_STRING, 2048}, {PG_CT_STRING, 128}};

// Gives two results: the return value tells whether the statement ran, and *answer holds the
// number the insert function gave back. The batch load tests both, since a statement that ran can
// still carry a non-zero answer.
int bind_and_run(DBCursor& cur, const CsysRecord& r, int32_t* answer) {
  cur.setInt(1, 0, r.id);
  cur.setString(2, 0, r.name.c_str());
  cur.setString(3, 0, r.organization.c_str());
  cur.setString(4, 0, r.definition.c_str());
  cur.setString(5, 0, r.description.c_str());
  int rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  *answer = 0;
  return cur.getInt(1, &ind, answer);
}

}  // namespace

void db_coordsys_read_seeds(DB_INSTANCE* inst, SrefSeedMap* seeds) {
  seeds->clear();
  std::string text, path;
  if (db_coordsys_read_file(&text, &path) != 0) return;
  size_t slash = path.rfind('/');
  // The seed file is looked for beside the coordinate-system file: /data/gcspcs.cref gives
  // /data/gcspcs.seed, and a path without a slash gives the bare file name.
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kSeedFileName;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  text.clear();
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  int bad_line = 0;
  if (db_sref_seed_parse(text, seeds, &bad_line) != 0)
    log_print(inst, 1, "Spatial reference seeds %s: line %d is malformed; the seeds are worked out instead.\n",
              path.c_str(), bad_line);
}

int S_get_coordinate_sys_version(DB_INSTANCE* inst, std::string* version) {
  version->clear();
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT Description FROM " + csys_table(inst) + " WHERE ID = 0");
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  // A table without row 0 is a success with an empty version, which
  // db_coordinate_sys_needs_refresh takes as a reason to refresh.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    log_print(inst, 0, "S_get_coordinate_sys_version: error getting coordinate description.\n");
    return rc;
  }
  char text[512] = {};
  int ind = 0;
  cur.getString(1, &ind, text, sizeof text);
  if (ind >= 0) *version = text;
  return 0;
}

int db_coordinate_sys_file_version(DB_INSTANCE* inst, std::string* version) {
  version->clear();
  std::string text;
  int rc = db_coordsys_read_file(&text);
  if (rc != 0) return rc;
  std::vector<CsysRecord> recs;
  int bad_line = 0;
  if ((rc = db_coordsys_parse(text, &recs, &bad_line)) != 0) {
    if (bad_line != 0) log_print(inst, 1, "Coordinate-system file: record on line %d is malformed or too long.\n", bad_line);
    return rc;
  }
  // Only a first record with id 0 carries the version. Otherwise the version stays empty, and a
  // table that has a version is then left as it is.
  if (recs[0].id == 0) *version = recs[0].description;
  return 0;
}

int db_coordinate_sys_needs_refresh(DB_INSTANCE* inst) {
  std::string installed, file;
  int rc = S_get_coordinate_sys_version(inst, &installed);
  if (rc != 0) return rc;
  // Tested before the file is read, so a table without a version asks for the refresh even when
  // the file can't be read; the load then reports that failure.
  if (installed.empty()) return 4;
  if ((rc = db_coordinate_sys_file_version(inst, &file)) != 0) return rc;
  if (file.empty()) return 0;
  // Any difference counts, not only a newer file: the texts are compared for equality, so an older
  // file also replaces the rows.
  return file != installed ? 4 : 0;
}

int db_coordinate_sys_refresh(DB_INSTANCE* inst, int32_t limit) {
  // Spatial references point at coordinate systems through this foreign key, so it has to go
  // before the delete, which could otherwise fail on a system still referred to. A constraint or
  // table that is not there is no obstacle.
  int rc = db_sql_run(inst, "ALTER TABLE " + db_srid_table_name() + " DROP CONSTRAINT SPATIAL_REF_FK1", 0, 3);
  if (rc != 0 && rc != QO_TYPE_MISSING && rc != QO_TABLE_NOEXIST) {
    log_print(inst, 1, "Error(%d) dropping foreign key constraint 'SPATIAL_REF_FK1' \n", rc);
    return QO_DB_IO_ERROR;
  }
  // With a limit of 200000, rows 0 to 199999 go and row 500000 stays. Row 0 is among them, so the
  // reload also brings in the file's version text.
  rc = db_sql_run(inst, "DELETE FROM " + csys_table(inst) + " WHERE ID < " + std::to_string(limit), 0, 3);
  if (rc != 0) {
    log_print(inst, 1, "Error(%d) deleting records from 'VYR_COORDINATE_SYSTEMS' \n", rc);
    return QO_DB_IO_ERROR;
  }
  if ((rc = db_coordinate_sys_load_file(inst, limit)) != 0) {
    log_print(inst, 1, "Error(%d) updating coordinate references. \n", rc);
    // A QO_TEMP_FILE_WRITE keeps its own code for the caller; other load failures are reported as
    // QO_DB_IO_ERROR, with the exact code only in the log.
    return rc == QO_TEMP_FILE_WRITE ? QO_TEMP_FILE_WRITE : QO_DB_IO_ERROR;
  }
  return 0;
}

int db_coordinate_sys_load_file(DB_INSTANCE* inst, int32_t limit) {
  int64_t has_500000 = 0;
  int rc = db_sql_int64(inst, "SELECT count(*) From " + csys_table(inst) + " Where ID = 500000", &has_500000);
  if (rc != 0) {
    log_print(inst, 1, "Error checking COORDINATE_SYSTEMS table records.\n");
    return rc;
  }
  // The caller's limit counts only when row 500000 is present. Without that row the limit is
  // 1000000, so a call with 200000 then loads ids up to 999999.
  int32_t effective = has_500000 != 0 ? limit : 1000000;
  std::string text;
  if ((rc = db_coordsys_read_file(&text)) != 0) return rc;
  std::vector<CsysRecord> recs;
  int bad_line = 0;
  if ((rc = db_coordsys_parse(text, &recs, &bad_line)) != 0) {
    if (bad_line != 0) log_print(inst, 1, "Coordinate-system file: record on line %d is malformed or too long.\n", bad_line);
    return rc;
  }
  DBCursor cur;
  if ((rc = db_coordsys_insert_prepare(inst, &cur)) != 0) {
    log_print(inst, 1, "DB_coordinate_sys_load prepare error.\n");
    return rc;
  }
  // The counts are of systems: the file's version row (id 0) goes in with them but is
  // none, so that the console's figures agree with the seeds' and vyrsetup's.
  int64_t total = 0, done = 0;
  // This test has to match the loop's below, or the reported progress would not end at the total.
  for (const CsysRecord& r : recs) total += r.id < effective && r.id != 0 ? 1 : 0;
  log_print(inst, 2, "Loading %lld coordinate systems.\n", static_cast<long long>(total));
  common::progress_report(kLoadStep, 0, total);
  for (const CsysRecord& r : recs) {
    if (r.id >= effective) continue;
    int32_t answer = 0;
    if (r.id != 0) common::progress_report(kLoadStep, ++done, total);
    // A statement that fails and a non-zero answer from the function both undo the whole batch, as
    // nothing is committed before the last row.
    if ((rc = db_coordsys_insert_run(&cur, r, &answer)) != 0) {
      log_print(inst, 1, "DB_coordinate_sys_load Execute error.\n");
      db_trans_rollback_secondary(inst);
      return rc;
    }
    if (answer != 0) {
      db_trans_rollback_secondary(inst);
      return answer;
    }
  }
  return db_trans_commit_secondary(inst);
}

// Has to run before db_coordsys_insert_run on the same cursor. The connection and savepoint
// settings are made before the prepare, and committing or rolling back is left to the caller.
int db_coordsys_insert_prepare(DB_INSTANCE* inst, DBCursor* cur) {
  cur->useConnection(1);
  // The caller's transaction undoes everything on a failure: no savepoint per row.
  cur->disableSavepoint();
  std::u16string sql = insert_sql(inst);
  return cur->prepareWithParams(inst, nullptr, sql.c_str(), 5, kInsertDefs);
}

int db_coordsys_insert_run(DBCursor* cur, const CsysRecord& rec, int32_t* answer) {
  return bind_and_run(*cur, rec, answer);
}

// For example, 4326 gives EPSG 4326 and 102100 gives TULO 102100, while 0, a negative code and
// 32768 all share TULO 500000.
void db_coordsys_authority_of(int32_t factory, std::string* authority, int32_t* code) {
  if (factory >= 1 && factory <= 32767) {
    *authority = "EPSG";
    *code = factory;
  } else {
    *authority = "TULO";
    *code = factory <= 0 || factory == 32768 ? 500000 : factory;
  }
}

// For a single row outside a batch: it prepares its own statement and ends the secondary
// connection's transaction itself, so it does not belong inside a batch that is still open there.
int db_coordinate_sys_insert_row(DB_INSTANCE* inst, const CsysRecord& rec) {
  DBCursor cur;
  cur.useConnection(1);
  std::u16string sql = insert_sql(inst);
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 5, kInsertDefs);
  if (rc != 0) {
    log_print(inst, 0, "S_ssys_parse_bind_and_exec parse error.\n");
    return rc;
  }
  int32_t answer = 0;
  if ((rc = bind_and_run(cur, rec, &answer)) != 0) {
    log_print(inst, 0, "db_find_srid() Execute error.\n");
    db_trans_rollback_secondary(inst);
    return rc;
  }
  if ((rc = db_trans_commit_secondary(inst)) != 0) return rc;
  return answer;
}

int db_coordsys_get_authority(DB_INSTANCE* inst, const char* text, int32_t storage, std::string* authority,
                              int32_t* code) {
  if (!inst || !text || !authority || !code) return QO_INVALID_POINTER;
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_coordsys_from_string(text), rq_coordsys_del);
  // A text that can't be parsed counts as factory code 0, which gives TULO 500000. Authority and
  // code are set before the table is looked at, whether or not a row is added.
  db_coordsys_authority_of(cs ? rq_factory_code(cs.get()) : 0, authority, code);
  bool add = (storage & 0x4000000) || ((storage & 0x8000000) && *code < 32768);
  if (!add) return 0;
  int64_t count = 0;
  int rc = db_sql_int64(inst, "SELECT count(*) From " + csys_table(inst) + " WHERE id = " + std::to_string(*code),
                        &count);
  // Returns 0 when the system is already in the table, or the failure of the count.
  if (rc != 0 || count > 0) return rc;
  CsysRecord rec;
  char name[RQ_NAME_MAX] = {};
  if (cs) rq_coordsys_name(cs.get(), name, sizeof name);
  rec.name = std::string(name).substr(0, kCsysNameMax);
  rec.description = rec.name;
  // Only the description gets spaces: the name WGS_1984 is kept and described as "WGS 1984".
  for (char& c : rec.description)
    if (c == '_') c = ' ';
  rec.definition = text;
  // A name that is too long is cut, but a definition is refused, since a shortened definition
  // would no longer describe the system.
  if (rec.definition.size() > kCsysDefinitionMax) return QO_INVALID_PARAM_VALUE;
  rec.organization = *authority;
  rec.id = *code;
  rc = db_coordinate_sys_insert_row(inst, rec);
  return rc;
}

int db_coordinate_sys_seed_unknown(DB_INSTANCE* inst) {
  int64_t count = 0;
  int rc = db_sql_int64(inst, "SELECT count(*) From " + csys_table(inst) + " Where ID = 500000", &count);
  if (rc != 0 || count > 0) return rc;
  // The row an unidentified text would get on demand, so that rows made either way agree.
  std::string authority;
  int32_t code = 0;
  // Factory code 0 gives TULO and 500000, the id counted above. The name and description stay
  // empty.
  db_coordsys_authority_of(0, &authority, &code);
  CsysRecord rec;
  rec.id = code;
  rec.organization = authority;
  rec.definition = "UNKNOWN";
  return db_coordinate_sys_insert_row(inst, rec);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_coordinate_sys_load(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = 0;
  if (db_coordinate_sys_needs_refresh(inst) == 4) {
    // Ids from 200000 up survive a refresh, so systems stored there are not lost when a new file
    // arrives.
    rc = db_coordinate_sys_refresh(inst, 200000);
    if (rc != 0) {
      log_print(inst, 1, "Error updating COORDINATE_SYSTEMS table records.\n");
      return rc;
    }
  } else {
    // A failed version check also leads here. The table is then filled only if it has no rows at
    // all, and existing rows are not touched.
    int64_t count = 0;
    rc = db_sql_int64(inst, "SELECT count(*) From " + db_systab_name(inst, "vyr_coordinate_systems") + " ", &count);
    if (rc != 0) {
      log_print(inst, 1, "Error checking COORDINATE_SYSTEMS table records.\n");
      return rc;
    }
    if (count == 0 && (rc = db_coordinate_sys_load_file(inst, 5000000)) != 0) {
      log_print(inst, 1, "Error(%d) updating coordinate references. \n", rc);
      return rc == QO_TEMP_FILE_WRITE ? QO_TEMP_FILE_WRITE : QO_DB_IO_ERROR;
    }
  }
  // Only the admin may add coordinate systems; an editor's first reference without a
  // known system needs this row, so every install and upgrade run makes sure of it.
  if ((rc = db_coordinate_sys_seed_unknown(inst)) != 0)
    log_print(inst, 1, "Error(%d) adding the unknown coordinate system. \n", rc);
  return rc;
}

}  // extern "C"
