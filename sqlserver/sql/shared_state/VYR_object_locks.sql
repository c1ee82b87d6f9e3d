CREATE TABLE {db}.{owner}.VYR_object_locks (
  vyr_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  object_type INTEGER NOT NULL,
  application_id INTEGER NOT NULL,
  autolock CHAR(1) NOT NULL,
  lock_type CHAR(1) NOT NULL,
  lock_time DATETIME NOT NULL DEFAULT getdate(),
  CONSTRAINT object_locks_pk PRIMARY KEY (vyr_id, object_id, object_type, application_id, autolock, lock_type)
    {index_text}){table_text}
