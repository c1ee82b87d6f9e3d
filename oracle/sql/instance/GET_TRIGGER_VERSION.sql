-- Whether a trigger's body carries the marker of the current cascade-delete trigger.
CREATE OR REPLACE FUNCTION {owner}.GET_TRIGGER_VERSION(tname IN VARCHAR2)
RETURN NUMBER  AS   l_tmp  LONG;  BEGIN    SELECT TRIGGER_BODY INTO l_tmp
FROM ALL_TRIGGERS      WHERE TRIGGER_NAME = tname;    RETURN INSTR(l_tmp, '-- Wendal 9.2 --');
END GET_TRIGGER_VERSION;
