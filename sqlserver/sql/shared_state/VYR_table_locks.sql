CREATE TABLE {db}.{owner}.VYR_table_locks (
  vyr_id INTEGER NOT NULL,
  registration_id INTEGER NOT NULL,
  lock_type CHAR(1) NOT NULL,
  lock_time DATETIME NOT NULL DEFAULT getdate(),
  CONSTRAINT table_locks_pk PRIMARY KEY (vyr_id, registration_id, lock_type) {index_text}){table_text}
