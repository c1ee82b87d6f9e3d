CREATE TABLE {db}.{owner}.VYR_mvtables_modified (
  state_id BIGINT NOT NULL,
  registration_id INTEGER NOT NULL,
  CONSTRAINT mvtables_modified_pk PRIMARY KEY (state_id, registration_id) {index_text}){table_text}
