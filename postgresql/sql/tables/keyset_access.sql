-- Body of vyr_keyset_access(tableNameVal): true when the name is a keyset table name
-- (keyset_<connection id>) of a connection the caller may act for. Keeps the keyset
-- functions off every other table of the admin schema.
DECLARE
  l_name text := lower(tableNameVal);
BEGIN
  IF l_name !~ '^keyset_[0-9]{1,9}$' THEN
    RETURN false;
  END IF;
  RETURN vyr.VYR_pinfo_user_can_modify(substr(l_name, 8)::integer)
         AND EXISTS (SELECT 1 FROM vyr.vyr_process_information WHERE vyr_id = substr(l_name, 8)::integer)
         OR session_user::text = {{ADMIN}};
END;
