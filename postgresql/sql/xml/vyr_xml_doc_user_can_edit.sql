-- Whether the caller may write the document (and its index values) of one XML column:
-- the row policies of the column's document and index-values tables ask it. A document
-- that a row of the adds table holds in a state the caller may not edit (another user's
-- private or protected version) stays as it is, as the adds row itself does; the admin
-- and the table's owner write every document. It runs with the caller's rights: the adds
-- table is read as the writer may read it, and a caller who may not read it is refused.
DECLARE
  l_owner  {{REGISTRY}}.owner%TYPE;
  l_flags  {{REGISTRY}}.object_flags%TYPE;
  l_column {{XMLCOLUMNS}}.column_name%TYPE;
  l_adds   text;
  l_held   boolean;
BEGIN
  IF session_user::text = '{{ADMIN}}' THEN
    RETURN TRUE;
  END IF;
  SELECT owner, object_flags INTO l_owner, l_flags FROM {{REGISTRY}} WHERE registration_id = i_registration_id;
  IF NOT FOUND THEN
    RETURN FALSE;
  END IF;
  IF lower(l_owner) = lower(session_user::text) OR (l_flags & 8) = 0 THEN
    RETURN TRUE;
  END IF;
  SELECT column_name INTO l_column FROM {{XMLCOLUMNS}}
   WHERE column_id = i_column_id AND registration_id = i_registration_id;
  IF NOT FOUND THEN
    RETURN FALSE;
  END IF;
  l_adds := format('%I.%I', lower(l_owner), 'a' || i_registration_id);
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I = $1 AND NOT {{ADMIN}}.VYR_state_user_can_edit(vyr_state_id))',
                 l_adds, lower(l_column))
     INTO l_held USING i_xml_id;
  RETURN NOT l_held;
END;
