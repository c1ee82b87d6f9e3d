CREATE TABLE {db}.{owner}.VYR_state_locks (
  vyr_id INTEGER NOT NULL,
  state_id BIGINT NOT NULL,
  autolock CHAR(1) NOT NULL,
  lock_type CHAR(1) NOT NULL,
  lock_time DATETIME NOT NULL DEFAULT getdate(),
  CONSTRAINT state_locks_pk PRIMARY KEY (vyr_id, state_id, autolock, lock_type) {index_text}){table_text}
