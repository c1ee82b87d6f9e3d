// PgThrowingStatement: the exception-based statement class of the raster code, beside the
// cursor face (DBCursor). One statement at a time on one connection of the instance,
// binary parameters and results; on the primary connection every statement runs under
// the savepoint "vyr_savepoint", so a failure undoes only itself. DBMS failures throw
// VyrPGError, usage errors an int code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/pg_error.h"
#include "connection/pg_instance.h"
#include "vyr/errors.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace vyr::pg {

struct PgPixelBlock;

// Logs "Error: <name> / SQL state / message" at level 0.
void db_pg_print_error(DB_INSTANCE* inst, const char* name, const char* sqlstate, const char* message);

class VyrPGError {
 public:
  VyrPGError(DB_INSTANCE* inst, const DB_PG_ERROR& err, int32_t code = QO_DB_IO_ERROR)
      : instance(inst), error(err), code(code) {}
  void print(const char* name) const;

  DB_INSTANCE* instance;
  DB_PG_ERROR error;
  int32_t code;
};

class PgThrowingStatement {
 public:
  explicit PgThrowingStatement(DB_INSTANCE* inst);
  virtual ~PgThrowingStatement();
  PgThrowingStatement(const PgThrowingStatement&) = delete;
  PgThrowingStatement& operator=(const PgThrowingStatement&) = delete;

  // Moves to the secondary connection, except inside a user transaction.
  void useSecondaryConnection();
  // "$n" markers keep their number, "?" markers count in order; a text mixing both
  // throws -66.
  void setStatement(const VYRWCHAR* sql);
  void setText(const char* utf8, int count);
  const char* toUtf8(const VYRWCHAR* text);
  void execute();
  void executeQuery(const char* utf8);
  void executeQueryText(const VYRWCHAR* text);
  void executeImmediate(const char* utf8);
  void commit();
  void executeAndCommit(int flag);
  void reset();
  void makeStatementName();
  void allocParams(int count);
  void freeParams();
  void clearResult(bool with_savepoint);
  const DB_PG_ERROR& getError();

  int getRowCount() const;
  DB_INSTANCE* getInstance() const { return inst_; }
  bool onSecondaryConnection() const;
  int paramCapacity() const { return capacity_; }
  const char* statementName() const { return name_; }

  // Parameters, index from 0; all sent in binary form.
  void setInt(int i, int32_t value, int is_null = 0);
  void setUInt(int i, uint32_t value, int is_null = 0) { setInt(i, int32_t(value), is_null); }
  void setInt32(int i, int32_t value, int is_null = 0) { setInt(i, value, is_null); }
  void setInt64(int i, int64_t value, int is_null = 0);
  void setDouble(int i, double value);
  // The bytes are not copied: they must live until the statement has run.
  void setBytes(int i, const void* data, int32_t length, uint32_t type_oid);
  void setString(int i, const char* text);
  void setWString(int i, const VYRWCHAR* text);

  // Columns of the current row, index from 0. The text and byte readers return false
  // for NULL.
  bool isNull(int i) const;
  int32_t getInt(int i) const;
  int32_t getIntOr(int i, int32_t* out, int32_t fallback) const;
  int64_t getInt64(int i) const;
  double getDouble(int i, double* out) const;
  bool getWString(int i, VYRWCHAR* buffer, int n) const;
  bool getString(int i, char* buffer, int n) const;
  bool getBytes(int i, void* buffer, int32_t* length) const;
  bool getPixelBlock(int i, PgPixelBlock* block) const;
  // Bytes of a column in place (valid until the next statement), null for NULL.
  const unsigned char* getBytesInPlace(int i, int32_t* length) const;
  // Moves to the next row of the result; false after the last one.
  bool nextRow();

 private:
  void savepoint();
  void checkResult(bool with_savepoint);
  void deallocate();
  void param(int i, uint32_t oid, const char* value, int32_t length);

  DB_INSTANCE* inst_;
  PGconn* conn_;
  DB_PG_ERROR last_error_{};
  char name_[128] = {};
  char* text_buf_ = nullptr;
  size_t text_cap_ = 0;
  int current_row_ = 0;
  const char* text_ = nullptr;
  PGresult* res_ = nullptr;
  int capacity_ = 0;
  unsigned char* block_ = nullptr;
  std::vector<std::unique_ptr<char[]>> scratch_;  // converted texts, kept to the end
  int count_ = 0;
  int32_t* lengths_ = nullptr;
  int32_t* formats_ = nullptr;
  uint32_t* types_ = nullptr;
  const char** values_ = nullptr;
  int32_t* ints_ = nullptr;
  int64_t* int64s_ = nullptr;
  double* doubles_ = nullptr;
  bool prepared_ = false;
};

}  // namespace vyr::pg
