// The Altibase build's root, with the reduced server. Like every light build it keeps no
// layers, registrations, XML or raster columns, and its shared-state store keeps nothing.
#include "connection/ab_instance.h"
#include "instance/ab_services.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registration.h"
#include "vyr/common/backend.h"
#include "vyr/light/odbc/light_profile.h"
#include "vyr/light/light_services.h"

namespace {

vyr::light::LightServices root(vyr::light::light_facts(VYR_DBMS_ALTIBASE, "Altibase", nullptr), u"SPATIAL_REF_SYS",
                               {.rev_suffix = " for Altibase ",
                                .session_user_sql = u"SELECT USER_NAME() FROM DUAL",
                                .current_time_sql = u"SELECT SYSTIMESTAMP FROM DUAL",
                                .pagination_suffix = u" LIMIT ?,?",
                                .pagination_support = 6,
                                .reduced_build = true});
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);
// The CLI cursor's profile: the build's SQLSTATE rules over the light family's.
const vyr::light::LightCliProfile cli_profile_object(vyr::altibase::sqlstate_rules());
const vyr::odbc::CliProfileRegistration cli_registration(cli_profile_object);

}  // namespace

namespace vyr::altibase {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::altibase
