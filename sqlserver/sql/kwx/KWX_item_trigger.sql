ALTER TRIGGER {owner}.{item_trigger} ON {owner}.{item_table} FOR INSERT, UPDATE, DELETE AS
BEGIN
  SET NOCOUNT ON;
  IF EXISTS (SELECT 1 FROM inserted WHERE Type NOT IN ({item_types})) OR EXISTS (SELECT 1 FROM deleted WHERE Type NOT IN ({item_types}))
  BEGIN
    UPDATE {owner}.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + 1 WHERE table_name = '{item_table}';
    IF @@ROWCOUNT = 0 INSERT INTO {owner}.KWX_TABLES_LAST_MODIFIED (table_name, last_modified_count) VALUES ('{item_table}', 1)
  END
END
