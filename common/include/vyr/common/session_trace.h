// The session trace level a back-end reads from VYRSERVERTRACE when an instance opens.
#pragma once

// 0 when unset; an unreadable or negative value 1; above 2, 2.
int db_session_trace_level(const char* value);
