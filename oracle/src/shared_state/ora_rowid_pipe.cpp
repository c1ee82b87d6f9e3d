/*
 * Hands out ranges of row ids from two sources: ranges parked on a DBMS_PIPE pipe named after the
 * registration, and an Oracle sequence of which one value stands for a whole block of ids. A
 * request tries the pipe first and draws from the sequence when the pipe has nothing; surplus ids
 * go back to the pipe. The operations that advance, re-step or reset the sequence keep the pipe in
 * step, by parking ids already drawn or by draining ranges that a restarted sequence would hand
 * out again. A lost range only leaves a gap, while one handed out twice would break uniqueness.
 */
#include "shared_state/ora_rowid_pipe.h"

#include <algorithm>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sequences.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// No range on the pipe can be larger: a larger one is no range this system parked.
constexpr int64_t kPipeRangeMost = int64_t(1) << 31;

std::u16string pipe_name(int32_t registration_id) { return u"Wendal_IdPipe" + vyr::core::widen(std::to_string(registration_id)); }

const char kPipeMessage[] = "Error executing PL/SQL block to access Row ID pipe";

std::u16string rowid_sequence(const DB_REGINFO& reg) {
  return OraSharedStateStore::rowid_sequence_make_name(reg.owner, uint32_t(reg.registration_id));
}

// The range as far as it is sane for the registration: its count above 0 and within
// the most a range holds, its ids from the minimum id on (a straddling range cut there)
// and not past what the sequence has handed out. false: nothing of it can be used.
bool pipe_range_sane(OraSharedStateStore& store, DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t* first, int64_t* count) {
  if (*count <= 0 || *count > kPipeRangeMost || *first <= 0) return false;
  const int64_t minimum = reg.minimum_id > 0 ? reg.minimum_id : 1;
  // With minimum 100, the range 80..99 (first 80, count 20) gives 100 <= 100 and is refused, while
  // 90..109 is cut to first 100, count 10.
  if (*first + *count <= minimum) return false;
  if (*first < minimum) {
    *count = *first + *count - minimum;
    *first = minimum;
  }
  int64_t last = 0;
  // A sequence that cannot be read makes the range unusable instead of failing the request: the
  // caller drops it and reads the next one.
  if (store.sequence_get_currval(inst, rowid_sequence(reg), &last) != 0) return false;
  return *first + *count - 1 <= last;
}

}  // namespace

// Takes one range off the pipe without waiting, as the timeout in the block is 0. The two numbers
// are unpacked in the order rowid_pipe_send packs them, start then count, so both blocks must
// change together. The outputs are zeroed first and filled only when a message was received.
int32_t OraSharedStateStore::rowid_pipe_receive(DB_INSTANCE* inst, int32_t registration_id, int64_t* first, int64_t* count) {
  *first = *count = 0;
  std::u16string name = pipe_name(registration_id);
  int32_t result = 0;
  int64_t start = 0, n = 0;
  const std::u16string block =
      u"DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ pipe_result := "
      u"DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0); :pipe_result := pipe_result;IF pipe_result = 0 THEN "
      u"DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_start := temporary; DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_count "
      u":= temporary; END IF;:sql_code := " +
      inst->admin_schema +
      u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN DBMS_PIPE.RESET_BUFFER; :sql_code := SQLCODE; "
      u":error_string := SQLERRM; END;";
  // The length is in bytes and includes the terminator: Wendal_IdPipe7 has 14 units, so (14 + 1) *
  // 2 = 30.
  const OraPackageBind binds[] = {{":pipe_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
                                  {":pipe_result", &result, sizeof result, SQLT_INT},
                                  {":id_start", &start, sizeof start, SQLT_INT},
                                  {":id_count", &n, sizeof n, SQLT_INT}};
  if (int32_t rc = db_package_run(inst, block, binds, kPipeMessage)) return rc;
  // Any result but 0, a timeout included, counts as an empty pipe.
  if (result != 0) return QO_PIPE_EMPTY;
  *first = start;
  *count = n;
  return 0;
}

// Parks the ids first to first + count - 1 for a later request. The session's message buffer is
// reset before packing, since items left there by an earlier failed call would otherwise go out
// ahead of these two. A full pipe is waited on for up to 4 seconds.
int32_t OraSharedStateStore::rowid_pipe_send(DB_INSTANCE* inst, int32_t registration_id, int64_t first, int64_t count) {
  std::u16string name = pipe_name(registration_id);
  int32_t result = 0;
  int64_t start = first, n = count;
  const std::u16string block =
      u"DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; "
      u"temporary := :id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; DBMS_PIPE.PACK_MESSAGE "
      u"(temporary); pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); :pipe_result := pipe_result;:sql_code := " +
      inst->admin_schema +
      u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const OraPackageBind binds[] = {{":id_start", &start, sizeof start, SQLT_INT},
                                  {":id_count", &n, sizeof n, SQLT_INT},
                                  {":pipe_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
                                  {":pipe_result", &result, sizeof result, SQLT_INT}};
  if (int32_t rc = db_package_run(inst, block, binds, kPipeMessage)) return rc;
  if (result == 0) return 0;
  // The pipe stayed full: the range is lost to the system (ids stay unique, with a gap).
  const std::string message = "Error code (" + std::to_string(result) + ") on send to pipe " + vyr::core::narrow(name);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s\n", message.c_str());
  // The block itself ran without an Oracle error here, so the error record is filled by hand with
  // the pipe's result as the DBMS code.
  DB_XERR& x = inst->common.xerr;
  x.code = QO_DB_IO_ERROR;
  x.dbms_code = result;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, vyr::core::widen(message).c_str());
  x.text[0] = 0;
  return QO_DB_IO_ERROR;
}

// Receives and discards ranges until the pipe reports empty. The ids are not kept anywhere, so
// this suits only a sequence about to be restarted.
int32_t OraSharedStateStore::rowid_pipe_drain(DB_INSTANCE* inst, int32_t registration_id) {
  for (;;) {
    int64_t first = 0, count = 0;
    const int32_t rc = rowid_pipe_receive(inst, registration_id, &first, &count);
    if (rc == QO_PIPE_EMPTY) return 0;
    if (rc != 0) return rc;
  }
}

// Returns one contiguous range, whose count may be smaller or larger than wanted, so the caller
// must go by *count. block has to match the sequence's increment, because each value drawn is
// taken to cover block ids. last_empty is the caller's memory of when the pipe was last found
// empty and is updated here.
int32_t OraSharedStateStore::rowid_range_get(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t wanted, int32_t block, int64_t now,
                            int64_t* last_empty, int64_t* first, int64_t* count) {
  *first = *count = 0;
  if (wanted <= 0) return 0;
  if (block <= 0) return QO_INVALID_PARAM_VALUE;
  // After an empty read the pipe is left alone for kRowidPipeRetrySeconds, which saves a round
  // trip on requests that follow closely.
  if (now - *last_empty > kRowidPipeRetrySeconds) {
    for (;;) {
      int64_t f = 0, n = 0;
      const int32_t rc = rowid_pipe_receive(inst, reg.registration_id, &f, &n);
      if (rc == QO_PIPE_EMPTY) {
        *last_empty = now;
        break;
      }
      if (rc != 0) return rc;
      // A range that is no range this system parked is dropped.
      if (!pipe_range_sane(*this, inst, reg, &f, &n)) continue;
      // Wanting 5 from first 100, count 16 returns 100..104 and parks 105..115, count 11.
      if (n > wanted) {
        // More than asked: the rest goes back for the next to ask.
        rowid_pipe_send(inst, reg.registration_id, f + wanted, n - wanted);
        n = wanted;
      }
      *first = f;
      *count = n;
      return 0;
    }
  }
  const std::u16string sequence = rowid_sequence(reg);
  // Rounded up to whole blocks: 20 wanted with block 16 makes (20 + 15) / 16 = 2 draws, and the
  // caller gets all 32 ids if they adjoin.
  const int32_t blocks = (wanted + block - 1) / block;
  for (int32_t i = 0; i < blocks; ++i) {
    int64_t value = 0;
    int32_t rc = sequence_get_nextval(inst, sequence, &value);
    if (rc == QO_SEQUENCE_NOEXIST) {
      // Only the table's owner makes the missing sequence, after the table's ids.
      if (db_wstr_casecmp(inst, db_connected_user(inst).c_str(), reg.owner) != 0) return QO_SEQUENCE_NOEXIST;
      int64_t highest = 0;
      const std::u16string table = std::u16string(reg.owner) + u"." + reg.table_name;
      if ((rc = column_get_max_id(inst, table, reg.rowid_column, &highest))) return rc;
      const bool one_at_a_time = (reg.object_flags & 0x1000) != 0;
      // Starts above the ids already in the table: with highest 120 and minimum 1 the first value
      // is 121. If another session made the sequence in the meantime, that one is used.
      rc = sequence_create(inst, sequence, one_at_a_time ? 1 : 16,
                               std::max<int64_t>(highest + 1, reg.minimum_id > 0 ? reg.minimum_id : 1), 4294967295LL,
                               false, one_at_a_time ? 1 : -1);
      if (rc != 0 && rc != QO_SEQUENCE_EXISTS) return rc;
      rc = sequence_get_nextval(inst, sequence, &value);
    }
    if (rc != 0) {
      // Blocks gathered in earlier rounds are parked before failing, since the caller is told it
      // got nothing.
      if (*count > 0) rowid_pipe_send(inst, reg.registration_id, *first, *count);
      *first = *count = 0;
      return rc;
    }
    if (*count == 0) {
      *first = value;
      *count = block;
    } else if (value == *first + *count) {
      *count += block;
    } else {
      // Another connection drew in between: that block waits on the pipe.
      rowid_pipe_send(inst, reg.registration_id, value, block);
      // With first 33 and count 16 the next value must be 49; if 65 comes, 65..80 is parked and
      // the caller gets 33..48 only.
      break;
    }
  }
  return 0;
}

}  // namespace vyr::ora

namespace vyr::ora {

namespace {

// Reads the sequence's step from the dictionary, which holds the owner without quotes, hence the
// stripping. No row means the sequence is missing or not visible to this user; both give
// QO_SEQUENCE_NOEXIST.
int32_t rowid_increment(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t* increment) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT  /* TULO PLK_9 */ increment_by FROM   all_sequences WHERE  sequence_owner = :owner AND "
                     u"sequence_name = :sequence");
  const std::u16string owner = db_strip_identifier_quotes(reg.owner);
  const std::u16string name = u"R" + vyr::core::widen(std::to_string(reg.registration_id));
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(c, {owner.c_str(), name.c_str()});
  if (rc == QO_NO_MORE_ROWS) return QO_SEQUENCE_NOEXIST;
  if (rc != 0) return rc;
  int ind = 0;
  *increment = 0;
  if (int32_t got = c.getInt64(1, &ind, increment)) return got;
  // A null increment is no sequence to draw from.
  if (ind == vyr::common::kCursorNull) {
    *increment = 0;
    return QO_SEQUENCE_NOEXIST;
  }
  return 0;
}

}  // namespace

// Moves the sequence up to the registration's minimum id after that was raised. A gap over 10000
// is closed by recreating the sequence with the same increment, a smaller one by drawing values.
int32_t OraSharedStateStore::rowid_sequence_advance(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const std::u16string sequence = rowid_sequence(reg);
  int64_t increment = 0, current = 0;
  if (int32_t rc = rowid_increment(inst, reg, &increment)) return rc;
  if (int32_t rc = sequence_get_currval(inst, sequence, &current)) return rc;
  const int64_t minimum = reg.minimum_id > 0 ? reg.minimum_id : 1;
  if (minimum - current > 10000) {
    // Far ahead: the sequence starts again at the minimum id.
    return sequence_recreate(inst, sequence, increment, minimum, 4294967295LL, false, increment == 1 ? 1 : -1);
  }
  int64_t value = current;
  // Stops at the first block that reaches the minimum. With increment 16, current 1 and minimum 40
  // it draws 17, then 33, whose block ends at 48; the send below then parks 40..48, count 9.
  while (value + increment - 1 < minimum)
    if (int32_t rc = sequence_get_nextval(inst, sequence, &value)) return rc;
  // The ids from the minimum to the end of the block reached wait on the pipe.
  if (value + increment - 1 >= minimum && value <= minimum + increment)
    return rowid_pipe_send(inst, reg.registration_id, std::max(minimum, value), value + increment - std::max(minimum, value));
  return 0;
}

// Changes the step to the registration's block size, and issues no DDL when it already fits. Going
// down to 1, a block is drawn and parked before the ALTER, while one value still stands for
// increment ids.
int32_t OraSharedStateStore::rowid_sequence_set_increment(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const std::u16string sequence = rowid_sequence(reg);
  const int64_t wanted = rowid_block_size(reg);
  int64_t increment = 0;
  if (int32_t rc = rowid_increment(inst, reg, &increment)) return rc;
  if (increment == wanted) return 0;
  int64_t parked = 0;
  if (wanted == 1) {
    // The block already drawn waits on the pipe.
    if (sequence_get_nextval(inst, sequence, &parked) == 0)
      rowid_pipe_send(inst, reg.registration_id, parked, increment);
  }
  const std::u16string sql =
      u"ALTER SEQUENCE " + sequence + u" INCREMENT BY " + vyr::core::widen(std::to_string(wanted)) + (wanted == 1 ? u" NOCACHE" : u"");
  if (int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction))
    return ora == 2289 ? QO_SEQUENCE_NOEXIST : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
  // parked is still 0 if the draw before the ALTER failed, and then there is no block to step
  // over.
  if (wanted == 1 && parked > 0) {
    int64_t value = 0;
    // Single steps now run through the parked block, so those values are thrown away. With parked
    // 33 and increment 16, everything below 49 is skipped, and the first value from 49 on is
    // parked as a range of one id.
    do {
      if (sequence_get_nextval(inst, sequence, &value) != 0) return 0;
    } while (value < parked + increment);
    rowid_pipe_send(inst, reg.registration_id, value, 1);
  }
  return 0;
}

int32_t OraSharedStateStore::rowid_sequence_reset(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  int32_t cluster = 0;
  const std::u16string block =
      db_package_block(inst->admin_schema, u"",
                       u"IF DBMS_UTILITY.is_cluster_database THEN :is_cluster := 1; ELSE :is_cluster := 0; END IF;");
  const OraPackageBind binds[] = {{":is_cluster", &cluster, sizeof cluster, SQLT_INT}};
  if (int32_t rc = db_package_run(inst, block, binds, "Error executing stored procedure dbms_utility.is_cluster_database"))
    return rc;
  // On a cluster nothing is reset and the call still returns 0. A pipe lives in one instance's
  // memory, so ranges parked on the others could not be drained from here.
  if (cluster != 0) return 0;
  // Drained before the restart, and a failed drain stops it: the sequence begins again at the
  // minimum id, and old ranges left on the pipe would be handed out a second time.
  if (int32_t rc = rowid_pipe_drain(inst, reg.registration_id)) return rc;
  const bool single = rowid_block_size(reg) == 1;
  return sequence_recreate(inst, rowid_sequence(reg), rowid_block_size(reg), reg.minimum_id > 0 ? reg.minimum_id : 1,
                           4294967295LL, false, single ? 1 : -1);
}

}  // namespace vyr::ora
