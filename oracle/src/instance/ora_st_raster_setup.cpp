// The ST_Raster types, package and library, installed into the admin schema when one of
// them is missing: the old types dropped, the library made, each script run piece by
// piece, EXECUTE granted, and the versions and the library checked afterwards.
#include "instance/ora_st_raster_setup.h"

#include "catalog/ora_packages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// Negative, to keep it apart from the positive DBMS error numbers: db_st_raster_install returns it
// without logging a DBMS message.
constexpr int32_t kLibraryIncompatible = -492;

// The name serves twice, as the stem of the script files and as the object whose getVersion() is
// called. is_type selects the file extensions, and expected is the version a fresh install must
// report.
struct RasterItem {
  const char* name;
  bool is_type;
  int32_t expected;
};
// The order is the order of installation, and its index is shared with the installed[3] arrays. A
// new item also needs the literal 3 in those arrays and loops changed.
constexpr RasterItem kRasterItems[] = {{"st_pixeldata", true, 1000}, {"st_raster", true, 1100},
                                       {"st_raster_util", false, 1100}};
constexpr const char* kRasterGrants[] = {"st_raster_util", "st_pixeldata",       "st_raster",
                                         "st_rasterband",  "st_rasterband_list", "qo_coord",
                                         "qo_extent",      "qo_rasterproperty",  "qo_rasterproperty_list"};
// Oracle refuses to drop a type on which another still depends unless FORCE is given, and these
// drops give none, so the order of the list matters.
constexpr const char* kRasterDrops[] = {"st_raster",         "st_rasterband_list",     "st_rasterband", "st_rasterblock",
                                        "st_rasteraux",      "qo_rasterproperty_list", "qo_rasterproperty",
                                        "st_pixeldata",      "qo_extent",              "qo_coord"};

// A failure of a step: a text for the log (answered -1), else the code.
struct SetupFailure {
  // Success is code 0 together with an empty text, and the installer tests both before each next
  // step. A text is set with code 0, so testing the code alone would miss a script file that was
  // not found.
  int32_t code = 0;
  std::string text;
};

int32_t run(DB_INSTANCE* inst, const std::string& sql) {
  return db_execute_immediate(inst, vyr::core::widen(sql).c_str(), 0, kExecEndsTransaction);
}

std::string home() {
  const char* h = std::getenv("DIZUVEV");
  // Without the variable the result is empty, and the paths built from it then start at /bin and
  // /lib.
  return h ? h : "";
}

// False has two meanings, told apart by *ora: 0 says that the library is not there, another value
// is the DBMS error of the failed query. Only the connected user's own libraries are seen.
bool library_exists(DB_INSTANCE* inst, int32_t* ora) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, u"select count(*) from user_libraries where library_name = 'KEMORVIN'");
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &n);
  *ora = rc == 0 || rc == QO_NO_MORE_ROWS ? 0 : int32_t(c.lastError().native);
  return rc == 0 && n == 1;
}

SetupFailure create_library(DB_INSTANCE* inst) {
  int32_t ora = 0;
  // A library that is already there is kept with the path it has; only a missing one is created.
  if (library_exists(inst, &ora)) return {};
  if (ora) return {ora, ""};
  // The path is the home's: a quote would end the literal.
  const std::string path = home() + "/bin/kemorvin_ora.so";
  if (path.find('\'') != std::string::npos) return {QO_INVALID_PARAM_VALUE, ""};
  if (int32_t rc = run(inst, "create library KEMORVIN as '" + path + "'")) return {rc, ""};
  return {};
}

// Runs two scripts for each item, for example st_pixeldata.wts and then st_pixeldata.wtb, or
// st_raster_util.wps and then .wpb. The first piece that fails ends the installation with its
// code.
SetupFailure install_types(DB_INSTANCE* inst) {
  const std::string lib = home() + "/lib/";
  for (const RasterItem& item : kRasterItems)
    for (const char* ext : {item.is_type ? ".wts" : ".wps", item.is_type ? ".wtb" : ".wpb"}) {
      std::vector<std::string> pieces;
      const std::string path = lib + item.name + ext;
      if (int32_t rc = db_raster_script_pieces(path, &pieces)) {
        if (rc == QO_FILE_OPEN_FAILED) return {0, "File " + path + " not found!"};
        return {0, "Failed to read file " + path + "!"};
      }
      for (const std::string& piece : pieces)
        if (int32_t rc = run(inst, piece)) return {rc, ""};
    }
  return {};
}

SetupFailure grant_access(DB_INSTANCE* inst) {
  for (const char* name : kRasterGrants) {
    std::string sql = std::string("grant execute on ") + name + " to public";
    // st_raster alone is granted with the right to pass the grant on.
    if (std::string(name) == "st_raster") sql += " with grant option";
    if (int32_t rc = run(inst, sql)) return {rc, ""};
  }
  return {};
}

// Gives 0 both when the object is missing and when the call fails, so 0 stands for not usable and
// the callers need no error code.
int32_t version_of(DB_INSTANCE* inst, const char* name) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"select " + inst->admin_schema + u"." + vyr::core::widen(name) + u".getVersion() from dual");
  if (rc == 0) rc = c.execute();
  int32_t v = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  return rc == 0 ? v : 0;
}

// The versions in place, up to the first item that has none: false there.
bool read_versions(DB_INSTANCE* inst, int32_t (&installed)[3]) {
  // Stops at the first 0 and leaves later entries untouched, so callers pass an array set to zero.
  for (size_t i = 0; i < 3; ++i) {
    installed[i] = version_of(inst, kRasterItems[i].name);
    if (installed[i] == 0) return false;
  }
  return true;
}

SetupFailure check_library(DB_INSTANCE* inst) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, u"select vyr.st_raster_util.checkLibraryVersion() from dual");
  if (rc == 0) rc = c.execute();
  VYRWCHAR text[257] = {};
  int ind = 0;
  if (rc == 0) rc = c.getWString(1, &ind, text, 257);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return {int32_t(c.lastError().native), ""};
  // Only the start of the answer is compared, so text may follow the word. An answer without a row
  // leaves the buffer empty and counts as incompatible.
  if (std::u16string(text).rfind(u"Compatible", 0) != 0) return {kLibraryIncompatible, ""};
  return {};
}

}  // namespace

// Splits a script at its lines of a single slash. For "a\n/\nb\n/" the pieces are "a\n" and "b\n":
// the slash is removed and the newline before it stays. The list is emptied first, also when the
// file cannot be opened.
int32_t db_raster_script_pieces(const std::string& path, std::vector<std::string>* pieces) {
  pieces->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return QO_FILE_OPEN_FAILED;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  // fread gives 0 at the end of the file and on an error alike, so the error state is asked before
  // the file is closed; a script read in part must not be run.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return QO_TEMP_FILE_ERROR;
  // The separator is searched as newline, slash, newline, so a script with CRLF line ends would
  // not be split without this.
  strip_carriage_returns(text);
  const std::string& clean = text;
  // A piece ends at a line of only "/", the text's last line too; a piece of nothing but
  // blanks is not sent.
  const auto keep = [pieces](std::string piece) {
    if (piece.find_first_not_of(" \t\n") != std::string::npos) pieces->push_back(std::move(piece));
  };
  size_t at = 0;
  while (at < clean.size()) {
    const size_t sep = clean.find("\n/\n", at);
    if (sep == std::string::npos) {
      std::string last = clean.substr(at);
      // A closing slash without a newline after it is not found by the search above, so it is
      // removed here.
      if (last.size() >= 2 && last.compare(last.size() - 2, 2, "\n/") == 0) last.pop_back();
      else if (last == "/") last.clear();
      keep(last);
      break;
    }
    keep(clean.substr(at, sep + 1 - at));
    at = sep + 3;
  }
  return 0;
}

int32_t db_st_raster_install(DB_INSTANCE* inst) {
  // The results are ignored because on a first installation there are no types to drop.
  for (const char* name : kRasterDrops) run(inst, std::string("drop type ") + name);
  SetupFailure f = create_library(inst);
  if (!f.code && f.text.empty()) f = install_types(inst);
  if (!f.code && f.text.empty()) f = grant_access(inst);
  if (!f.code && f.text.empty()) {
    // The return value is not needed: an item that was not reached keeps version 0, which differs
    // from its expected version and gives the message. Unlike the check before an installation,
    // this one wants the exact version.
    int32_t installed[3] = {};
    read_versions(inst, installed);
    for (size_t i = 0; i < 3 && f.text.empty(); ++i)
      if (installed[i] != kRasterItems[i].expected)
        f.text = "Current version of type/package " + std::string(kRasterItems[i].name) + " is " +
                 std::to_string(installed[i]) + ", version " + std::to_string(kRasterItems[i].expected) + " expected.";
  }
  if (!f.code && f.text.empty()) f = check_library(inst);
  if (!f.text.empty()) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s\n", f.text.c_str());
    return -1;
  }
  // Only DBMS errors are positive and have a server message to print; negative codes go back to
  // the caller without one.
  if (f.code > 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ST_RasterSetup::install() DBMS error %d: %U\n", f.code,
                     inst->common.xerr.message);
  return f.code;
}

// Installs when an item is missing or too old. Versions 1000, 1000, 1100 lead to an installation
// because st_raster needs 1100, while 1000, 1200, 1100 are left alone.
int32_t db_st_raster_ensure_installed(DB_INSTANCE* inst) {
  int32_t installed[3] = {};
  bool current = read_versions(inst, installed);
  // Types older than this release are upgraded; a newer one is not taken back.
  for (size_t i = 0; i < 3 && current; ++i) current = installed[i] >= kRasterItems[i].expected;
  if (current) return 0;
  return db_st_raster_install(inst);
}

}  // namespace vyr::ora

extern "C" {

// The storage clauses and the drop flag are not used: the types keep no tables.
int DB_instance_st_raster_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::ora::db_st_raster_ensure_installed(inst);
}

// Does the same as the create call, since the installed versions alone decide whether there is
// work to do.
int DB_instance_st_raster_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::ora::db_st_raster_ensure_installed(inst);
}

}  // extern "C"
