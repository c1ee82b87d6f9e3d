// The DBTUNE table written to a dbtune file of the installation's etc folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/ora_dbtune.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// A bare file name only: the export never writes outside etc. Every keyword is written,
// also those the connection may not use: an import of the file replaces the table.
int DB_instance_export_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string name = file ? std::u16string(file) : std::u16string();
  if (name.empty() || name.find(u"..") != std::u16string::npos) return QO_INVALID_PARAM_VALUE;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c < 0x20) return QO_INVALID_PARAM_VALUE;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  if (int rc = vyr::ora::db_dbtune_list_read(inst, nullptr, nullptr, &list, &count,
                                                vyr::ora::DbtuneListing::kAll)) return rc;
  if (count == 0) return 0;
  const char* home = std::getenv("DIZUVEV");
  if (!home || !home[0]) {
    std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
    MUB_dbtunekeywordinfo_free_list(list, count);
    return QO_NO_HOME;
  }
  const std::u16string path = vyr::core::widen(std::string(home) + "/etc/") + name;
  const int rc = MUB_dbtuneinfo_write_file(list, count, path.c_str());
  MUB_dbtunekeywordinfo_free_list(list, count);
  return rc;
}

}  // extern "C"
