// The installation's configuration files under the home directory (syntax in
// docs/core-formats.md): the defaults file (etc/pemvar.defs) and the service file
// (etc/dbinit.vyr).
#pragma once

#include <cstdint>

#include "vyr/types.h"

typedef struct VYR_CONFIG VYR_CONFIG;

extern "C" {

// Reads a defaults file: settings before any section apply to every DBMS, those of a
// section "[POSTGRESQL]" (a DBMS name) only to that DBMS id; a later line overrides an
// earlier one. *settings is cleared first and owned by the caller (vyr_config_free).
// 0; QO_FILE_OPEN_FAILED when the file cannot be opened; QO_INVALID_PARAM_VALUE for a
// malformed line (reported on standard error with its line number unless quiet);
// QO_CORE_OUT_OF_MEMORY; QO_INVALID_POINTER.
VYR_EXPORT int32_t read_configuration(VYR_CONFIG** settings, const char* defaults_file,
                                      int32_t dbms_id, int32_t quiet);
// The value of a setting (names compare ignoring ASCII case), or null.
VYR_EXPORT const char* vyr_config_get(const VYR_CONFIG* settings, const char* name);
VYR_EXPORT int32_t vyr_config_count(const VYR_CONFIG* settings);
// Name / value of setting i (0 .. count-1, file order), or null.
VYR_EXPORT const char* vyr_config_name(const VYR_CONFIG* settings, int32_t i);
VYR_EXPORT const char* vyr_config_value(const VYR_CONFIG* settings, int32_t i);
VYR_EXPORT void vyr_config_free(VYR_CONFIG* settings);

// The service of an installation: the one given to Etc_dbinit_set for that home in this
// process, else the SERVICE setting of <home>/etc/dbinit.vyr. 0 with the name in service
// (capacity bytes); non-zero when there is none (QO_ROW_NOEXIST) or it does not fit
// (QO_ICU_CAPACITY).
VYR_EXPORT int32_t Etc_service_get(const char* home, char* service, int32_t capacity);
// Records the home and service this process works with (flags must be 0).
// 0, QO_INVALID_POINTER, QO_INVALID_PARAM_VALUE.
VYR_EXPORT int32_t Etc_dbinit_set(const char* home, const char* service, int32_t flags);

}  // extern "C"
