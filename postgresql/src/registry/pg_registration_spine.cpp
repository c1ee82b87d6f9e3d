// Least forms of the exports the server's registration spine calls that no other area
// of this back-end serves: version names split, and the existing adds and deletes
// tables of a registration.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

// The adds and deletes tables of a versioned registration, where they exist.
int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR*,
                                         VYRWCHAR*** names, int32_t* count) {
  if (!inst || !registration || !names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  // A registration without the multiversion flag succeeds with no names, and so does a versioned
  // one when neither table is found.
  if (!(registration->object_flags & DB_REG_MULTIVERSION)) return 0;
  std::string schema;
  schema = vyr::core::narrow(registration->owner);
  // The catalog query compares the schema by exact text, so the owner is folded to lower case
  // first; only A to Z are changed.
  for (char& c : schema)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const std::string id = std::to_string(registration->registration_id);
  std::vector<std::string> found;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 64}, {PG_CT_STRING, 64}};
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT tablename::text FROM pg_catalog.pg_tables WHERE schemaname = $1 AND "
                                 u"tablename IN ($2, $3) ORDER BY tablename",
                                 3, defs);
  // Registration 42 looks for a42 and d42. A missing table gives no row, and the ordering puts the
  // adds table first when both exist.
  std::string adds = "a" + id, deletes = "d" + id;
  if (rc == 0) rc = cur.setString(1, 0, schema.c_str());
  if (rc == 0) rc = cur.setString(2, 0, adds.c_str());
  if (rc == 0) rc = cur.setString(3, 0, deletes.c_str());
  // execute delivers the first row and fetch the later ones, so a complete read leaves the loop
  // with QO_NO_MORE_ROWS. Any other code is returned as an error once the cursor is closed.
  for (rc = rc == 0 ? cur.execute() : rc; rc == 0; rc = cur.fetch()) {
    char buf[64] = {};
    int ind = 0;
    cur.getString(1, &ind, buf, sizeof buf);
    found.push_back(buf);
  }
  cur.close();
  db_trans_commit_secondary(inst);
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (found.empty()) return 0;
  auto** out = static_cast<VYRWCHAR**>(std::calloc(found.size(), sizeof(VYRWCHAR*)));
  if (!out) return QO_OUT_OF_MEMORY;
  for (const std::string& f : found) {
    std::u16string w = from_utf8(f);
    // When a copy fails, the partly filled array is still handed out, with *count covering just
    // the strings already copied, so the caller can release them.
    if (!(out[*count] = MUB_wstrdup(w.c_str()))) {
      *names = out;
      return QO_OUT_OF_MEMORY;
    }
    ++*count;
  }
  *names = out;
  return 0;
}

}  // extern "C"
