// The connection to the DBMS at start-up: the instance's open, its hooks and the
// configuration read with it.
#pragma once

#include <cstdint>

#include <vyr/backend/dbms_facts.h>

#include "core/svr_handle.h"

int32_t server_connect_dbms(SVR_HANDLE* h, const VYRWCHAR* password, int32_t admin_mode);
// The configuration property DISABLE_SCHEMA_LOCK into schema_lock_disabled (read at start-up
// on SQL Server in place of the default transaction); the back-end's code.
int32_t schema_lock_property_read(SVR_HANDLE* h);
void fill_instance_hooks(SVR_HANDLE* h, DB_INSTANCE_HOOKS* hooks);
// Splits "server^database;..." as the DBMS's facts say it carries a server part.
void split_server_part(const DB_SERVER_FACTS& facts, VYRWCHAR* database, VYRWCHAR* server_part,
                       int32_t server_part_cap);
