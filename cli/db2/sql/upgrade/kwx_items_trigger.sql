CREATE TRIGGER {schema}.{trigger} AFTER {event} ON {schema}.{table}
REFERENCING {referencing} AS N
FOR EACH ROW MODE DB2SQL
WHEN (N.TYPE NOT IN ({types}))
BEGIN ATOMIC
  IF EXISTS (SELECT 1 FROM {schema}.KWX_TABLES_LAST_MODIFIED WHERE table_name = '{table}') THEN
    UPDATE {schema}.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + 1
      WHERE table_name = '{table}';
  ELSE
    INSERT INTO {schema}.KWX_TABLES_LAST_MODIFIED (table_name, last_modified_count) VALUES ('{table}', 1);
  END IF;
END
