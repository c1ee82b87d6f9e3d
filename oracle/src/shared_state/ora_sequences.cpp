/*
 * Makes, drops, probes and draws from the Oracle sequences behind catalogue, raster and feature
 * ids. CREATE and DROP run in autonomous blocks, so an id can be drawn in the middle of a caller's
 * transaction without committing it. Raster and feature ids try the sequence first; when Oracle
 * reports it absent and the session's user owns the object, it is made and drawn from again.
 * Feature ids come in blocks of ten, whose unused rest waits in inst->fid_blocks and is handed out
 * without a query. Oracle's numbers become QO_ codes on the way: 2289 is an absent sequence, 8002
 * one this session has not drawn from yet.
 */
#include "shared_state/ora_sequences.h"

#include <algorithm>
#include <string>

#include "catalog/ora_names.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Digits and the minus sign are ASCII, so widening char by char gives the right UTF-16 text.
std::u16string decimal(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A name that can stand inside a quoted literal of a block: letters, digits, _ $ #.
bool plain_identifier(const std::u16string& s) {
  // Refusing an empty name here also makes s[0] below valid.
  if (s.empty() || s.size() > 128) return false;
  for (char16_t c : s) {
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'$' || c == u'#';
    if (!ok) return false;
  }
  // Oracle takes no unquoted identifier that starts with a digit: R12 passes, 12R does not.
  return !(s[0] >= u'0' && s[0] <= u'9');
}

// A sequence is often made on the first id drawn, inside the caller's transaction; DDL
// would commit that transaction, so each statement runs in an autonomous block of its
// own, which commits only itself. The text goes into a literal: its quotes are doubled.
std::u16string autonomous_block(const std::u16string& ddl_text) {
  std::u16string literal;
  // Without the doubling, a quote inside the DDL would end the literal early: 'X' is written as
  // ''X'' and Oracle reads it back as 'X'.
  for (char16_t c : ddl_text) {
    literal += c;
    if (c == u'\'') literal += c;
  }
  // PL/SQL accepts no DDL as a static statement, hence EXECUTE IMMEDIATE inside the block.
  return u"DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE IMMEDIATE '" + literal +
         u"'; END;";
}

// With report 0 the callers compare the result with Oracle's own error numbers (955, 1031, 2289);
// the grant route passes 1 and treats the result as a plain failure code.
int32_t autonomous_ddl(DB_INSTANCE* inst, const std::u16string& ddl_text, int32_t report) {
  return db_execute_immediate(inst, autonomous_block(ddl_text).c_str(), report, kExecDefault);
}

// The session's user grants directly on its own sequence. For another owner a procedure is created
// in that owner's schema, run once and dropped: for A.R7 it is A.gs2p_R7.
int32_t grant_to_public(DB_INSTANCE* inst, const std::u16string& name) {
  OraTableName parts;
  if (int rc = db_parse_table_name(name, db_connected_user(inst), &parts)) return rc;
  if (parts.owner == db_connected_user(inst))
    return autonomous_ddl(inst, u"GRANT SELECT ON " + name + u" TO PUBLIC", 1);
  // Only the owner may grant on its sequence: a procedure of the owner's runs the grant,
  // autonomous too. Its names go into a literal, so they must be plain.
  if (!plain_identifier(parts.owner) || !plain_identifier(parts.table)) return QO_INVALID_PARAM_VALUE;
  // A procedure without an AUTHID clause runs with its owner's rights, which is what lets the
  // grant succeed when another user calls it.
  const std::u16string proc = parts.owner + u".gs2p_" + parts.table;
  // This text already holds a quoted GRANT; autonomous_block doubles those quotes, so the nested
  // literal arrives whole.
  int32_t rc = autonomous_ddl(inst,
                              u"CREATE PROCEDURE " + proc + u" IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ "
                              u"EXECUTE IMMEDIATE 'GRANT SELECT ON " + parts.table + u" TO PUBLIC'; END;",
                              1);
  if (rc == 0) rc = db_execute_immediate(inst, (u"BEGIN /* Wendal plsql */ " + proc + u"; END;").c_str(), 1, kExecDefault);
  // The drop is tried even after a failed creation or call, so that no helper procedure stays
  // behind. The earlier error wins; the drop's own result counts only when the grant worked.
  const int32_t dropped = autonomous_ddl(inst, u"DROP PROCEDURE " + proc, 1);
  return rc != 0 ? rc : dropped;
}

// The execute also brings the first row, so column 1 is read without a fetch. An absent sequence
// keeps a code of its own because callers react to it by creating the sequence.
int32_t query_one(DB_INSTANCE* inst, const std::u16string& sql, int64_t* value) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return c.lastError().native == 2289 ? QO_SEQUENCE_NOEXIST : QO_DB_IO_ERROR;
  int ind = 0;
  return c.getInt64(1, &ind, value);
}

}  // namespace

// Name A.I5, increment 10, start 41, maximum 4294967295, no cycle and cache -1 give "CREATE
// SEQUENCE A.I5 INCREMENT BY 10 START WITH 41 NOCYCLE ".
std::u16string db_sequence_create_text(const std::u16string& name, int64_t increment, int64_t start,
                                       int64_t max_value, bool cycle, int32_t cache) {
  std::u16string sql = u"CREATE SEQUENCE " + name + u" INCREMENT BY " + decimal(increment) + u" START WITH " +
                       decimal(start) + u" ";
  // With 4294967295 no limit is written, so Oracle's far larger default maximum applies.
  if (max_value != 4294967295LL) sql += u"MAXVALUE " + decimal(max_value) + u" ";
  sql += cycle ? u"CYCLE " : u"NOCYCLE ";
  // Oracle refuses CACHE 1, so a cache of 1 is written as NOCACHE. With -1 no clause is written
  // and Oracle's default of 20 cached numbers applies.
  if (cache == 1)
    sql += u"NOCACHE ";
  else if (cache != -1)
    sql += u"CACHE " + decimal(cache) + u" ";
  return sql;
}

// The sequence is committed by its own block before the grant runs, so a failed grant returns an
// error while the sequence stays.
int OraSharedStateStore::sequence_create(DB_INSTANCE* inst, const std::u16string& name, int64_t increment,
                                         int64_t start, int64_t max_value, bool cycle, int32_t cache) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = db_sequence_create_text(name, increment, start, max_value, cycle, cache);
  const int32_t rc = autonomous_ddl(inst, sql, 0);
  // Tested before the log line: raster_id_next and layer_fid_next take this code as another
  // connection having been faster, not as a failure.
  if (rc == 955) return QO_SEQUENCE_EXISTS;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: <%U>\n", sql.c_str());
    return QO_DB_IO_ERROR;
  }
  return grant_to_public(inst, name);
}

// An absent sequence is answered with QO_TABLE_NOEXIST, not QO_SEQUENCE_NOEXIST;
// sequence_recreate, raster_ids_drop and layer_fids_drop test for exactly that code.
int OraSharedStateStore::sequence_drop(DB_INSTANCE* inst, const std::u16string& name) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t rc = autonomous_ddl(inst, u"DROP SEQUENCE " + name, 0);
  if (rc == 0) return 0;
  if (rc == 1031) return QO_NO_PERMISSIONS;
  if (rc == 2289) return QO_TABLE_NOEXIST;
  return QO_DB_IO_ERROR;
}

// Asks for CURRVAL rather than NEXTVAL, so the probe uses up no number.
int OraSharedStateStore::sequence_exists(DB_INSTANCE* inst, const std::u16string& name) {
  if (!inst) return QO_INVALID_POINTER;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT " + name + u".currval FROM dual").c_str());
  // A positive result is Oracle's error number; a negative one is the engine's own code and is
  // passed on at the end.
  int32_t ora = rc > 0 ? rc : 0;
  if (rc == 0) {
    rc = db_vya_execute_stmt(&vya, 0, kExecDefault);  // no fetch
    if (rc != 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      ora = e.code;
    }
  }
  db_vya_free(&vya);
  if (rc == 0 || ora == 8002) return 0;  // 8002: exists, not yet used by this session
  if (ora == 2289) return QO_SEQUENCE_NOEXIST;
  return rc < 0 ? rc : QO_DB_IO_ERROR;
}

// A drawn number does not come back on rollback, so ids can have gaps.
int OraSharedStateStore::sequence_get_nextval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value) {
  if (!inst || !value) return QO_INVALID_POINTER;
  return query_one(inst, u"SELECT " + name + u".NEXTVAL FROM dual", value);
}

int OraSharedStateStore::object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  const char16_t* name = nullptr;
  switch (id_type) {
    // The catalogue's own generators live in the VYR schema whatever the admin schema.
    case 5: return sequence_get_nextval(inst, u"VYR.LAYER_ID_GENERATOR", id);
    case 6: return sequence_get_nextval(inst, u"VYR.TABLE_ID_GENERATOR", id);
    case 7: return sequence_get_nextval(inst, u"VYR.RASTERCOLUMN_ID_GENERATOR", id);
    // Types 8 to 11 only pick a name here; the admin schema is put before it after the switch.
    case 8: name = u"STATE_ID_GENERATOR"; break;
    case 9: name = u"VERSION_ID_GENERATOR"; break;
    case 10: name = u"METADATA_ID_GENERATOR"; break;
    case 11: name = u"LOCATOR_ID_GENERATOR"; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  return sequence_get_nextval(inst, inst->admin_schema + u"." + name, id);
}

int OraSharedStateStore::sequence_recreate(DB_INSTANCE* inst, const std::u16string& name, int64_t increment,
                                           int64_t start, int64_t max_value, bool cycle, int32_t cache) {
  // An absent sequence is no error here. Drop and creation commit separately, so for a moment
  // other sessions find no sequence, and a failed creation leaves none.
  const int32_t rc = sequence_drop(inst, name);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  return sequence_create(inst, name, increment, start, max_value, cycle, cache);
}

// Takes the session's own CURRVAL, or else LAST_NUMBER of the dictionary. The latter can run ahead
// of the ids drawn, since Oracle advances it by whole caches: with start 1, increment 1 and a
// cache of 20 it reads 21 after the first draw.
int OraSharedStateStore::sequence_get_currval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value) {
  if (!inst || !value) return QO_INVALID_POINTER;
  *value = 0;
  {
    OraCursor c;
    int32_t rc = c.prepare(inst, nullptr, u"SELECT " + name + u".CURRVAL FROM dual");
    if (rc == 0) rc = c.execute();
    if (rc == 0) {
      int ind = 0;
      return c.getInt64(1, &ind, value);
    }
    if (c.lastError().native == 2289) return QO_SEQUENCE_NOEXIST;
    // Only 8002 goes on to the dictionary.
    if (c.lastError().native != 8002) return QO_DB_IO_ERROR;
  }
  // Not used by this session yet: the dictionary's last number.
  OraTableName parts;
  if (int rc = db_parse_table_name(name, db_connected_user(inst), &parts)) return rc;
  // The dictionary stores names without their quotes, so a quoted name is stripped before it is
  // bound. The size test keeps a lone quote from counting as both ends.
  auto bare = [](std::u16string s) {
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
    return s;
  };
  const std::u16string owner = bare(parts.owner), sequence = bare(parts.table);
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT last_number FROM all_sequences WHERE sequence_owner = :owner AND sequence_name = "
                         u":sequence");
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(c, {owner.c_str(), sequence.c_str()});
  // ALL_SEQUENCES lists what the user may access, so a sequence hidden from this user also counts
  // as absent.
  if (rc == QO_NO_MORE_ROWS) return QO_SEQUENCE_NOEXIST;
  if (rc != 0) return QO_DB_IO_ERROR;
  int ind = 0;
  rc = c.getInt64(1, &ind, value);
  if (ind == vyr::common::kCursorNull) return QO_SEQUENCE_NOEXIST;
  return rc;
}

std::u16string OraSharedStateStore::fid_sequence_make_name(const std::u16string& owner, uint32_t layer_id) {
  return owner + u".I" + decimal(layer_id);
}

std::u16string OraSharedStateStore::rowid_sequence_make_name(const std::u16string& owner, uint32_t registration_id) {
  return owner + u".R" + decimal(registration_id);
}

// Column 3 of owner A has two separate sequences: A.VYR_BID_3 for bands and A.VYR_RID_3 otherwise.
std::u16string OraSharedStateStore::raster_sequence_make_name(const std::u16string& owner, uint32_t column_id, bool bands) {
  return owner + (bands ? u".VYR_BID_" : u".VYR_RID_") + decimal(column_id);
}

namespace {

// The increment of the feature-id sequences the engine makes: the ids of one block.
constexpr int64_t kFidBlock = 10;

// The object's owner is the session's user: only then are its sequences made or dropped.
bool owned_by_user(DB_INSTANCE* inst, const VYRWCHAR* owner_name) {
  // ASCII letters are raised before comparing, so owner gis matches the connected user GIS.
  std::u16string owner(owner_name);
  for (char16_t& ch : owner)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  return !owner.empty() && owner == db_connected_user(inst);
}

bool owns_column(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column) { return owned_by_user(inst, column.owner); }

}  // namespace

// The usual call costs one query, as creation is tried only after QO_SEQUENCE_NOEXIST. The start
// callback supplies the first id of a new sequence; without it ids begin at 1, and a result of 0
// or less ends the call with QO_FAILURE.
int OraSharedStateStore::raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                                        int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user,
                                        int64_t* id) {
  if (!inst || !column || !id) return QO_INVALID_POINTER;
  *id = 0;
  const std::u16string name = raster_sequence_make_name(column->owner, uint32_t(column->rastercolumn_id), band != 0);
  int rc = sequence_get_nextval(inst, name, id);
  if (rc != QO_SEQUENCE_NOEXIST) return rc;
  if (!owns_column(inst, *column)) return QO_FAILURE;
  const int64_t first = start ? start(user, column) : 1;
  if (first <= 0) return QO_FAILURE;
  rc = sequence_create(inst, name, 1, first, 4294967295LL, false, -1);
  // Another connection may have made it first.
  if (rc != 0 && rc != QO_SEQUENCE_EXISTS) return rc;
  // Draws again instead of returning first: if another connection made the sequence, that number
  // may already be taken.
  return sequence_get_nextval(inst, name, id);
}

// Both a column of another user and an already absent sequence are answered with 0, so the call
// can be repeated.
int OraSharedStateStore::raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (!owns_column(inst, *column)) return 0;
  const int rc = sequence_drop(inst, raster_sequence_make_name(column->owner, uint32_t(column->rastercolumn_id), band != 0));
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// With n above 0 the id is used up. If NEXTVAL gives 41, the call returns 41 and keeps next 42
// with 9 left; the following nine calls return 42 to 50 without a query, and the one after draws a
// new block.
int OraSharedStateStore::layer_fid_next(DB_INSTANCE* inst, int32_t layer_id, int64_t n, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  // Ids of the block this connection drew last go first.
  auto block = std::find_if(inst->fid_blocks.begin(), inst->fid_blocks.end(),
                            [layer_id](const DB_INSTANCE::FidBlock& b) { return b.layer_id == layer_id; });
  if (block != inst->fid_blocks.end() && block->left > 0) {
    *id = block->next;
    if (n > 0) ++block->next, --block->left;
    return 0;
  }
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  // A layer of a DBMS geometry type or ST_Geometry keeps no feature ids of its own.
  if (layer->eflags & (QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_STGEOM_TYPE)) return QO_FUNCTION_NOT_SUPPORTED;
  const std::u16string name = fid_sequence_make_name(layer->owner, uint32_t(layer_id));
  int rc = 0;
  if (n == 0) {
    rc = sequence_get_currval(inst, name, id);
    if (rc == 0) {
      ++*id;
      return 0;
    }
  } else {
    rc = sequence_get_nextval(inst, name, id);
  }
  if (rc == QO_SEQUENCE_NOEXIST) {
    if (!owned_by_user(inst, layer->owner)) return QO_SEQUENCE_NOEXIST;
    int64_t highest = 0;
    // A new sequence starts above the ids already stored and not below the layer's minimum:
    // highest 57 with minimum 100 starts at 100, highest 250 at 251, and highest 0 with no minimum
    // at 1.
    if ((rc = DB_layer_get_max_fid(inst, layer_id, &highest))) return rc;
    rc = sequence_create(inst, name, kFidBlock, std::max<int64_t>(highest + 1, layer->minimum_id > 0 ? layer->minimum_id : 1),
                         4294967295LL, false, -1);
    // Another connection may have made it first.
    if (rc != 0 && rc != QO_SEQUENCE_EXISTS) return rc;
    rc = sequence_get_nextval(inst, name, id);
  }
  if (rc != 0 || n == 0) return rc;
  // The rest of the value's block is this connection's.
  if (block == inst->fid_blocks.end()) block = inst->fid_blocks.insert(block, {layer_id, 0, 0});
  // This holds only while the sequence steps by kFidBlock: with a smaller increment another
  // connection could draw an id inside this block.
  block->next = *id + 1;
  block->left = kFidBlock - 1;
  return 0;
}

// The block lives only in this handle, so the ids left in it are given up and become a gap.
void OraSharedStateStore::layer_fids_forget(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return;
  std::erase_if(inst->fid_blocks, [layer_id](const DB_INSTANCE::FidBlock& b) { return b.layer_id == layer_id; });
}

// Touches the sequence only; a block held in inst->fid_blocks is cleared by layer_fids_forget.
int OraSharedStateStore::layer_fids_drop(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  // Only the layer's owner drops it; for another user it stays.
  if (!owned_by_user(inst, layer->owner)) return 0;
  // Autonomous, as every sequence statement: the user's open transaction stays open.
  const int rc = sequence_drop(inst, fid_sequence_make_name(layer->owner, uint32_t(layer_id)));
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

}  // namespace vyr::ora
