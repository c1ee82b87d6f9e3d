// Parses statement texts with an independent DB2 grammar (node-sql-parser, dialect db2),
// for the DB2 and DB2 for z/OS builds alike.
// Usage: node db2_check.js <gaps file> <statements file>
// The statements file holds one text a line. ODBC markers ("?") become :p1, :p2, ...
// first (not in literals, quoted names or comments): the grammar refuses "?". The test
// programs reach the same check through tests/support/grammar_server.js.
//
// A text the grammar rejects is a fault unless db2_grammar_gaps.list excuses it (the
// form of its lines, and how they apply, in tests/support/grammar_check.js). The ODBC
// call escape ({call name(...)}, {? = call name(...)}) is unwrapped into CALL. An SQL PL
// block, a procedure's, a function's or a trigger's body or a compound statement sent
// alone, is never excused whole: the check reads its frame itself (the routine's header,
// BEGIN and END, labels, the conditions of IF, ELSEIF, WHILE and UNTIL, declarations,
// handlers, LEAVE, ITERATE, RETURN and SIGNAL) and parses each statement inside it, each
// condition as a query's WHERE and each value as a query's select list.
// Exit status 1 when any text is reported, 2 on a usage or set-up error.
'use strict';
const { grammarCheck, nodeSqlParser, runCheck } = require('../../tests/support/grammar_check');

// The one-row table a condition or a value is parsed over.
const DUMMY = ' FROM SYSIBM.SYSDUMMY1';

// Walks a text outside literals, quoted names and comments: visit(i) for each such
// character, which may return how many characters it took. Comments are handed to
// comment(start, end) when given.
function walk(text, visit, comment) {
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (c === "'" || c === '"') {
      // A doubled quote inside stays inside.
      let j = i + 1;
      while (j < text.length && (text[j] !== c || text[j + 1] === c)) j += text[j] === c ? 2 : 1;
      i = j + 1;
    } else if (c === '-' && text[i + 1] === '-') {
      const end = text.indexOf('\n', i);
      const j = end < 0 ? text.length : end;
      if (comment) comment(i, j);
      i = j;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      const j = end < 0 ? text.length : end + 2;
      if (comment) comment(i, j);
      i = j;
    } else {
      i += visit(i) || 1;
    }
  }
}

// "?" outside literals, quoted names and comments becomes :p<n>.
function named(sql) {
  let out = '';
  let at = 0;
  let n = 0;
  walk(sql, (i) => {
    if (sql[i] !== '?') return;
    out += sql.slice(at, i) + ':p' + ++n;
    at = i + 1;
  });
  return out + sql.slice(at);
}

// The text with its comments made blanks, so that the frame's words are found.
function uncommented(text) {
  let out = '';
  let at = 0;
  walk(text, () => {}, (start, end) => {
    out += text.slice(at, start) + ' ';
    at = end;
  });
  return out + text.slice(at);
}

// The pieces of a text at the character `sep` outside literals and parentheses.
function splitAt(text, sep) {
  const out = [];
  let depth = 0;
  let start = 0;
  walk(text, (i) => {
    const c = text[i];
    if (c === '(') ++depth;
    else if (c === ')') --depth;
    else if (c === sep && depth === 0) {
      out.push(text.slice(start, i).trim());
      start = i + 1;
    }
  });
  out.push(text.slice(start).trim());
  return out.filter((p) => p);
}

// Where the first of `words` stands outside literals, parentheses and CASE ... END; -1
// when none does.
function wordAt(text, words) {
  let depth = 0;
  let cases = 0;
  let found = -1;
  walk(text, (i) => {
    if (found >= 0) return text.length;
    const c = text[i];
    if (c === '(') ++depth;
    else if (c === ')') --depth;
    else if (/\w/.test(c) && (i === 0 || !/[\w:.$#@]/.test(text[i - 1]))) {
      const word = text.slice(i).match(/^\w+/)[0];
      const upper = word.toUpperCase();
      if (depth === 0 && upper === 'CASE') ++cases;
      else if (depth === 0 && upper === 'END' && cases) --cases;
      else if (depth === 0 && !cases && words.includes(upper)) found = i;
      return word.length;
    }
  });
  return found;
}

// The ODBC call escape unwrapped: CALL and its arguments, the return value's marker
// dropped.
const callEscape = /^\{\s*(?::p\d+\s*=\s*)?call\s+([\w."$#@]+)\s*(\(.*\))?\s*\}$/i;

function callForm(text) {
  const m = text.trim().match(callEscape);
  return m ? 'CALL ' + m[1] + (m[2] || '') : text;
}

const NAME = '(?:"[^"]+"|[\\w$#@]+)';
const QUALIFIED = NAME + '(?:\\.' + NAME + ')?';

// The clauses of a routine between its parameters and its body.
const routineOption = new RegExp(
  '^(?:' +
    [
      'LANGUAGE\\s+SQL',
      'SPECIFIC\\s+' + QUALIFIED,
      'DYNAMIC\\s+RESULT\\s+SETS\\s+\\d+',
      '(?:MODIFIES|READS)\\s+SQL\\s+DATA',
      'CONTAINS\\s+SQL',
      'NO\\s+SQL',
      '(?:NOT\\s+)?DETERMINISTIC',
      'CALLED\\s+ON\\s+NULL\\s+INPUT',
      'RETURNS\\s+NULL\\s+ON\\s+NULL\\s+INPUT',
      '(?:NO\\s+)?EXTERNAL\\s+ACTION',
      'INHERIT\\s+SPECIAL\\s+REGISTERS',
      '(?:OLD|NEW)\\s+SAVEPOINT\\s+LEVEL',
      'COMMIT\\s+ON\\s+RETURN\\s+(?:YES|NO)',
      'AUTONOMOUS',
      '(?:NOT\\s+)?(?:SECURED|FENCED|THREADSAFE)',
      '(?:ALLOW|DISALLOW)\\s+PARALLEL',
      'STATIC\\s+DISPATCH',
      'PARAMETER\\s+CCSID\\s+(?:ASCII|UNICODE|EBCDIC)',
      'QUALIFIER\\s+' + NAME,
      'PACKAGE\\s+OWNER\\s+' + NAME,
      'ISOLATION\\s+LEVEL\\s+(?:CS|RR|RS|UR)',
      'VERSION\\s+\\w+',
      'WLM\\s+ENVIRONMENT\\s+(?:FOR\\s+DEBUG\\s+MODE\\s+)?' + NAME,
      'ASUTIME\\s+(?:NO\\s+LIMIT|LIMIT\\s+\\d+)',
      'DISABLE\\s+DEBUG\\s+MODE',
      'APPLICATION\\s+ENCODING\\s+SCHEME\\s+(?:ASCII|EBCDIC|UNICODE)',
    ].join('|') +
    ')(?:\\s+|$)',
  'i');

// The text after a parenthesised list that starts at `at`: [list, rest], or null.
function parenthesised(text, at) {
  if (text[at] !== '(') return null;
  let depth = 0;
  let end = -1;
  walk(text.slice(at), (i) => {
    if (end >= 0) return text.length;
    const c = text[at + i];
    if (c === '(') ++depth;
    else if (c === ')' && --depth === 0) end = at + i;
  });
  return end < 0 ? null : [text.slice(at + 1, end), text.slice(end + 1).trim()];
}

// Parameters or returned columns as the columns of a table, for the grammar to read their
// types (a procedure's parameter modes dropped).
function asColumns(list, modes) {
  const columns = splitAt(list, ',').map((p) => (modes ? p.replace(/^(IN|OUT|INOUT)\s+/i, '') : p));
  return columns.length ? ['CREATE TABLE vyr_routine_columns (' + columns.join(', ') + ')'] : [];
}

// A routine's header read: the statements its parameters, options and body give, or
// null when it is not of the form (the text then goes to the grammar whole).
const routineHead = new RegExp('^CREATE\\s+(?:OR\\s+REPLACE\\s+)?(PROCEDURE|FUNCTION)\\s+' + QUALIFIED + '\\s*', 'i');

function routine(text) {
  const head = text.match(routineHead);
  if (!head) return null;
  const procedure = /^PROCEDURE$/i.test(head[1]);
  let rest = text.slice(head[0].length);
  const out = [];
  const params = parenthesised(rest, 0);
  if (params) {
    out.push(...asColumns(params[0], procedure));
    rest = params[1];
  } else if (!procedure) {
    return null;
  }
  if (!procedure) {
    const returns = rest.match(/^RETURNS\s+/i);
    if (!returns) return null;
    rest = rest.slice(returns[0].length);
    const table = rest.match(/^TABLE\s*/i);
    const columns = table && parenthesised(rest, table[0].length);
    if (columns) {
      out.push(...asColumns(columns[0], false));
      rest = columns[1];
    } else {
      // The returned type runs to the first option or the body.
      const type = rest.match(/^(\w+(?:\s+PRECISION)?(?:\s*\([^()]*\))?(?:\s+FOR\s+BIT\s+DATA)?)\s*/i);
      if (!type) return null;
      out.push('CREATE TABLE vyr_routine_columns (returned ' + type[1] + ')');
      rest = rest.slice(type[0].length);
    }
  }
  for (let m; (m = rest.match(routineOption));) rest = rest.slice(m[0].length);
  // The body: a block, or (a function's) one RETURN.
  if (!/^(\w+\s*:\s*)?BEGIN\b/i.test(rest) && !(!procedure && /^RETURN\b/i.test(rest))) return null;
  return out.concat(block(rest));
}

// A trigger's header read: its WHEN condition and its body's statements, or null.
const triggerHead = new RegExp(
  '^CREATE\\s+(?:OR\\s+REPLACE\\s+)?TRIGGER\\s+' + QUALIFIED +
    '\\s+(?:NO\\s+CASCADE\\s+BEFORE|BEFORE|AFTER|INSTEAD\\s+OF)' +
    '\\s+(?:INSERT|DELETE|UPDATE(?:\\s+OF\\s+' + NAME + '(?:\\s*,\\s*' + NAME + ')*)?)' +
    '(?:\\s+OR\\s+(?:INSERT|DELETE|UPDATE(?:\\s+OF\\s+' + NAME + '(?:\\s*,\\s*' + NAME + ')*)?))*' +
    '\\s+ON\\s+' + QUALIFIED +
    '(?:\\s+REFERENCING(?:\\s+(?:OLD|NEW)(?:\\s+TABLE|_TABLE)?(?:\\s+AS)?\\s+' + NAME + ')+)?' +
    '\\s+FOR\\s+EACH\\s+(?:ROW|STATEMENT)(?:\\s+MODE\\s+DB2SQL)?\\s*',
  'i');

function trigger(text) {
  const head = text.match(triggerHead);
  if (!head) return null;
  let rest = text.slice(head[0].length);
  const out = [];
  const when = rest.match(/^WHEN\s*/i);
  if (when) {
    const condition = parenthesised(rest, when[0].length);
    if (!condition) return null;
    out.push('SELECT 1' + DUMMY + ' WHERE ' + condition[0]);
    rest = condition[1];
  }
  return out.concat(block(rest));
}

// SQL PL's own statements that hold no SQL to parse, whole.
const frameOnly = [
  /^(LEAVE|ITERATE)\s+\w+$/i,
  /^DECLARE\s+\w+\s+CONDITION\s+FOR\s+(SQLSTATE\s+(VALUE\s+)?'[0-9A-Z]{5}'|-?\d+)$/i,
  /^GET\s+(CURRENT\s+|STACKED\s+)?DIAGNOSTICS\s+\w+\s*=\s*\w+(\s*,\s*\w+\s*=\s*\w+)*$/i,
  /^GET\s+(CURRENT\s+|STACKED\s+)?DIAGNOSTICS\s+EXCEPTION\s+\d+\s+\w+\s*=\s*\w+(\s*,\s*\w+\s*=\s*\w+)*$/i,
  /^RETURN$/i,
];

const blockEnd = /^END(\s+(IF|WHILE|LOOP|REPEAT|FOR))?\b(\s+(?!(IF|WHILE|LOOP|REPEAT|FOR)\b)[A-Za-z_]\w*(?=\s*$))?\s*/i;
const cursorHead =
  /^DECLARE\s+\w+\s+CURSOR(\s+WITH(OUT)?\s+HOLD)?(\s+WITH(OUT)?\s+RETURN(\s+TO\s+(CALLER|CLIENT))?)?\s+FOR\s+/i;
const handlerCondition = "(SQLSTATE\\s+(VALUE\\s+)?'[0-9A-Z]{5}'|SQLEXCEPTION|SQLWARNING|NOT\\s+FOUND|\\w+)";
const handlerHead = new RegExp(
  '^DECLARE\\s+(CONTINUE|EXIT|UNDO)\\s+HANDLER\\s+FOR\\s+' + handlerCondition + '(\\s*,\\s*' + handlerCondition + ')*\\s+',
  'i');
const variableHead = /^DECLARE\s+(?!GLOBAL\s+TEMPORARY\b)(\w+(\s*,\s*\w+)*)\s+(?!(CURSOR|CONDITION|CONTINUE|EXIT|UNDO)\b)/i;
const signalHead = /^(SIGNAL|RESIGNAL)(\s+SQLSTATE(\s+VALUE)?\s+'[0-9A-Z]{5}'|\s+(?!SET\b)\w+)?\s*/i;

// The head of a piece of a block that is frame, and what of it to parse: [length taken,
// statements], or null when the piece is a statement.
function frame(piece) {
  let m;
  if ((m = piece.match(/^[A-Za-z_]\w*\s*:(?!=)\s*/))) return [m[0].length, []];
  if ((m = piece.match(/^BEGIN(\s+NOT)?(\s+ATOMIC)?\b\s*/i))) return [m[0].length, []];
  if ((m = piece.match(blockEnd))) return [m[0].length, []];
  if ((m = piece.match(/^(ELSE|LOOP|REPEAT)\b\s*/i))) return [m[0].length, []];
  if (frameOnly.some((re) => re.test(piece))) return [piece.length, []];
  // A condition up to its THEN or DO.
  if ((m = piece.match(/^(IF|ELSEIF|WHILE)\s+/i))) {
    const rest = piece.slice(m[0].length);
    const at = wordAt(rest, /^WHILE$/i.test(m[1]) ? ['DO'] : ['THEN']);
    if (at < 0) return null;
    const word = rest.slice(at).match(/^\w+\s*/)[0];
    return [m[0].length + at + word.length, ['SELECT 1' + DUMMY + ' WHERE ' + rest.slice(0, at).trim()]];
  }
  if ((m = piece.match(/^UNTIL\s+/i))) {
    const rest = piece.slice(m[0].length);
    const at = wordAt(rest, ['END']);
    const until = at < 0 ? rest : rest.slice(0, at);
    return [m[0].length + until.length, ['SELECT 1' + DUMMY + ' WHERE ' + until.trim()]];
  }
  // A FOR loop's query up to its DO.
  if ((m = piece.match(/^FOR\s+\w+\s+AS\s+(\w+\s+CURSOR(\s+WITH(OUT)?\s+HOLD)?\s+FOR\s+)?/i))) {
    const rest = piece.slice(m[0].length);
    const at = wordAt(rest, ['DO']);
    if (at < 0) return null;
    return [m[0].length + at + 2, [rest.slice(0, at).trim()]];
  }
  // A cursor's query; a handler's statement follows it.
  if ((m = piece.match(cursorHead)))
    return /^\w+$/.test(piece.slice(m[0].length)) ? [piece.length, []] : [m[0].length, []];
  if ((m = piece.match(handlerHead))) return [m[0].length, []];
  // A variable's type, read as a column's, and its default value.
  if ((m = piece.match(variableHead))) {
    const rest = piece.slice(m[0].length);
    const at = wordAt(rest, ['DEFAULT']);
    const type = (at < 0 ? rest : rest.slice(0, at)).trim();
    const columns = m[1].split(/\s*,\s*/).map((v) => v + ' ' + type);
    const out = ['CREATE TABLE vyr_routine_columns (' + columns.join(', ') + ')'];
    if (at >= 0) out.push('SELECT ' + rest.slice(at + 'DEFAULT'.length).trim() + DUMMY);
    return [piece.length, out];
  }
  // A value returned, or a condition signalled with its message.
  if ((m = piece.match(/^RETURN\s+/i))) {
    const value = piece.slice(m[0].length);
    return [piece.length, [/^\(?\s*(SELECT|WITH)\b/i.test(value) ? value : 'SELECT ' + value + DUMMY]];
  }
  if ((m = piece.match(signalHead))) {
    const rest = piece.slice(m[0].length);
    const message = rest.match(/^SET\s+MESSAGE_TEXT\s*=\s*([\s\S]+)$/i) || rest.match(/^\(([\s\S]+)\)$/);
    if (message) return [piece.length, ['SELECT ' + message[1] + DUMMY]];
    if (!rest) return [piece.length, []];
    return null;
  }
  return null;
}

// A block's statements: parted at its semicolons, each piece's frame read off its head
// and the rest parsed as a statement.
function block(text) {
  const out = [];
  for (let piece of splitAt(uncommented(text), ';')) {
    for (let f; piece && (f = frame(piece));) {
      out.push(...f[1]);
      piece = piece.slice(f[0]).trim();
    }
    if (piece) out.push(piece);
  }
  return out;
}

function reshape(text) {
  const plain = uncommented(text).trim();
  if (/^CREATE\s+(OR\s+REPLACE\s+)?(PROCEDURE|FUNCTION)\b/i.test(plain)) return routine(plain) || [text];
  if (/^CREATE\s+(OR\s+REPLACE\s+)?TRIGGER\b/i.test(plain)) return trigger(plain) || [text];
  if (/^(\w+\s*:\s*)?BEGIN\b/i.test(plain)) return block(plain);
  return [text];
}

module.exports = grammarCheck({
  load: nodeSqlParser('db2'),
  named,
  reshape,
  parse: (parser, statement) => parser.astify(callForm(statement), { database: 'db2' }),
  part: (text) => splitAt(text, ';'),
});

if (require.main === module) runCheck(module.exports, 'db2_check.js');
