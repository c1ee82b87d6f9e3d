CREATE TRIGGER {owner}.table_registry_ins ON {owner}.VYR_table_registry INSTEAD OF INSERT AS
BEGIN
  IF EXISTS (SELECT 1 FROM inserted i WHERE i.database_name <> DB_NAME() AND i.database_name NOT IN (SELECT r.database_name FROM {owner}.VYR_table_registry r WHERE r.database_name IS NOT NULL))
  BEGIN
    RAISERROR ('You cannot create data in this database from an Brisko 10.0 client; the database is not part of an existing multiple-spatial database model kwexstore and cannot be added to it.', 16, -1)
    RETURN
  END
  INSERT INTO {owner}.VYR_table_registry (registration_id, database_name, table_name, owner, rowid_column, description, object_flags, registration_date, config_keyword, minimum_id, imv_view_name) SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, registration_date, config_keyword, minimum_id, imv_view_name FROM inserted
END
