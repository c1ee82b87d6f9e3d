// Parses statement texts with an independent Oracle grammar (@guanmingchiu/sqlparser-ts,
// dialect oracle). Usage: node ora_sql_check.js <gaps file> <statements file>
// The statements file holds one text a line. The test programs reach the same check
// through tests/support/grammar_server.js, one node for a run's many checks.
//
// A text the grammar rejects is a fault unless the gaps file excuses it. A line of that
// file names one construct the grammar lacks and says what takes its place:
//     <regular expression> => <stand-in> # why
// (an empty stand-in removes the construct; "$1" and the like name the expression's
// groups). Each line whose expression matches the rejected text rewrites every match;
// the text must then parse, so a gap excuses its construct and nothing else. The grammar
// parses no PL/SQL: the check reads a block's frame itself (below) and parses the
// statements inside it one at a time.
// Exit status 1 when any text is reported, 2 on a usage or set-up error (the grammar's
// package missing, a gaps line not of that form).
'use strict';
const { grammarCheck, runCheck, SetupError } = require('../../tests/support/grammar_check');

async function load() {
  let grammar;
  try {
    grammar = require('@guanmingchiu/sqlparser-ts');
  } catch (e) {
    throw new SetupError('@guanmingchiu/sqlparser-ts is not installed (scripts/deps installs it): ' + e.message);
  }
  try {
    await grammar.init();
  } catch (e) {
    throw new SetupError('the grammar did not start: ' + e.message);
  }
  return grammar;
}

// PL/SQL, which the grammar lacks, is read here down to the SQL it holds: a block's frame
// (DECLARE, BEGIN, EXCEPTION and its handlers, END) and the frames of IF, ELSIF, ELSE,
// LOOP, WHILE, FOR and FORALL are taken off, and what is left is parsed a statement at a
// time: the SQL statements as they are, a condition as that of "SELECT 1 FROM dual
// WHERE", a loop's bounds and a declaration's initial value as a select list, a cursor's
// query and the text of an EXECUTE IMMEDIATE of a literal as statements. The PL/SQL
// statements that are not SQL (an assignment, a call, RAISE, EXIT, OPEN, FETCH, CLOSE)
// are the gaps file's constructs. The same reading serves the bodies of triggers,
// procedures, functions, packages and type bodies, after their headers.

// The text with its comments taken out (a literal or a quoted name keeps what it holds).
function uncommented(text) {
  let out = '';
  for (let i = 0; i < text.length; ) {
    const c = text[i];
    if (c === "'" || c === '"') {
      let j = i + 1;
      while (j < text.length && !(text[j] === c && text[j + 1] !== c)) j += text[j] === c ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
      out += ' ';
    } else if (c === '-' && text[i + 1] === '-') {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Where `word` (a regular expression's source) first stands outside parentheses,
// literals and quoted names at or after `from`: its index and length, or null.
function topLevel(text, word, from = 0) {
  // A word stands apart from the words beside it; a sign (";", "..") needs no blank.
  const re = new RegExp('^(?:' + word + ')', 'i');
  const isWord = (c) => c !== undefined && /[\w$#]/.test(c);
  let depth = 0;
  for (let i = from; i < text.length; ++i) {
    const c = text[i];
    if (c === "'" || c === '"') {
      let j = i + 1;
      while (j < text.length && !(text[j] === c && text[j + 1] !== c)) j += text[j] === c ? 2 : 1;
      i = j;
    } else if (c === '(') ++depth;
    else if (c === ')') --depth;
    else if (depth === 0) {
      const m = text.slice(i).match(re);
      if (!m) continue;
      const word = isWord(m[0][0]);
      if (word && (isWord(text[i - 1]) || isWord(text[i + m[0].length]))) continue;
      return { at: i, length: m[0].length };
    }
  }
  return null;
}

// The text's pieces at each top-level ";" (outside literals and quoted names).
function semicolonSplit(text) {
  const pieces = [];
  let start = 0;
  for (let at = topLevel(text, ';'); at; at = topLevel(text, ';', start)) {
    pieces.push(text.slice(start, at.at));
    start = at.at + 1;
  }
  pieces.push(text.slice(start));
  return pieces.map((p) => p.trim()).filter((p) => p);
}

const subprogram =
  /^(?:(?:OVERRIDING|FINAL|INSTANTIABLE|NOT|MAP|ORDER|MEMBER|STATIC|CONSTRUCTOR)\s+)*(PROCEDURE|FUNCTION)\s+[\w$#."]+\s*(\((?:[^()]|\([^()]*\))*\))?(\s*RETURN\s+[\w$#.%"]+(\s+AS\s+RESULT)?)?(\s+(DETERMINISTIC|PIPELINED|PARALLEL_ENABLE|AUTHID\s+\w+))*\s*(IS|AS)\b/i;
const forwardSubprogram =
  /^(?:(?:OVERRIDING|FINAL|INSTANTIABLE|NOT|MAP|ORDER|MEMBER|STATIC|CONSTRUCTOR)\s+)*(PROCEDURE|FUNCTION)\s+[\w$#."]+\s*(\((?:[^()]|\([^()]*\))*\))?(\s*RETURN\s+[\w$#.%"]+(\s+AS\s+RESULT)?)?(\s+(DETERMINISTIC|PIPELINED|PARALLEL_ENABLE))*\s*$/i;

// A declaration: a cursor's query, a variable's or constant's initial value; a type, an
// exception, a pragma and a variable without a value hold no SQL.
function declaration(piece, out) {
  let m = piece.match(/^CURSOR\s+[\w$#]+\s*(\((?:[^()]|\([^()]*\))*\))?\s+IS\s+([\s\S]+)$/i);
  if (m) return out.push(m[2]);
  if (/^(PRAGMA|TYPE|SUBTYPE)\b/i.test(piece) || /^[\w$#]+\s+EXCEPTION$/i.test(piece)) return;
  if (forwardSubprogram.test(piece)) return;
  m = piece.match(/^[\w$#]+\s+(CONSTANT\s+)?[\w$#.%"]+(\s*\([\d\s,]*(BYTE|CHAR)?\))?(\s+NOT\s+NULL)?(\s*(:=|\bDEFAULT\b)\s*([\s\S]+))?$/i);
  if (m) {
    if (m[7]) out.push('SELECT ' + m[7] + ' FROM dual');
    return;
  }
  out.push(piece);
}

// The statements of PL/SQL text, its frames taken off.
function plsqlStatements(text, declaring = false) {
  const out = [];
  for (let piece of semicolonSplit(uncommented(text))) {
    for (;;) {
      piece = piece.trim();
      let m;
      if ((m = piece.match(/^<<[\w$#]+>>/))) piece = piece.slice(m[0].length);
      else if ((m = piece.match(/^DECLARE\b/i))) {
        declaring = true;
        piece = piece.slice(m[0].length);
      } else if ((m = piece.match(/^BEGIN\b/i))) {
        declaring = false;
        piece = piece.slice(m[0].length);
      } else if ((m = piece.match(subprogram))) {
        declaring = true;
        piece = piece.slice(m[0].length);
      } else if ((m = piece.match(/^(EXCEPTION|ELSE|LOOP)\b/i))) piece = piece.slice(m[0].length);
      else if ((m = piece.match(/^WHEN\b/i)) && topLevel(piece, 'THEN')) piece = piece.slice(topLevel(piece, 'THEN').at + 4);
      else if ((m = piece.match(/^(IF|ELSIF|WHILE)\b/i))) {
        const end = topLevel(piece, m[1].toUpperCase() === 'WHILE' ? 'LOOP' : 'THEN');
        if (!end) break;
        out.push('SELECT 1 FROM dual WHERE ' + piece.slice(m[0].length, end.at).trim());
        piece = piece.slice(end.at + end.length);
      } else if ((m = piece.match(/^(FOR|FORALL)\s+[\w$#]+\s+IN(\s+REVERSE\b)?\s*/i))) {
        const loop = m[1].toUpperCase() === 'FOR';
        const rest = piece.slice(m[0].length);
        const range = topLevel(rest, '\\.\\.');
        const end = loop ? topLevel(rest, 'LOOP') : null;
        const bounds = loop ? rest.slice(0, end ? end.at : rest.length) : rest;
        if (range && (!loop || (end && range.at < end.at))) {
          // FORALL's statement follows its upper bound: the first statement word.
          const tail = bounds.slice(range.at + 2);
          const next = loop ? null : topLevel(tail, 'INSERT|UPDATE|DELETE|MERGE|EXECUTE');
          const upper = next ? tail.slice(0, next.at) : tail;
          out.push('SELECT ' + bounds.slice(0, range.at).trim() + ', ' + upper.trim() + ' FROM dual');
          piece = loop ? rest.slice(end.at + end.length) : next ? tail.slice(next.at) : '';
        } else if (loop && end) {
          const source = rest.slice(0, end.at).trim();
          const query = source.match(/^\(([\s\S]*)\)$/);
          if (query) out.push(query[1]);
          piece = rest.slice(end.at + end.length);
        } else break;
      } else break;
    }
    if (!piece) continue;
    // END, END IF, END LOOP, END CASE and END <name> close a frame.
    if (/^END(\s+(IF|LOOP|CASE))?(\s+[\w$#"]+)?$/i.test(piece)) continue;
    if (declaring) {
      declaration(piece, out);
      continue;
    }
    // The text of an EXECUTE IMMEDIATE of a literal is a statement of its own.
    const immediate = piece.match(/^EXECUTE\s+IMMEDIATE\s+'((?:[^']|'')*)'(\s+USING\s+[\s\S]*)?$/i);
    if (immediate) {
      out.push(...reshape(immediate[1].replace(/''/g, "'").trim()));
      continue;
    }
    out.push(piece);
  }
  return out;
}

// Headers read here: a trigger's (its table and its WHEN condition parsed), a stored
// procedure's or function's, and a package body's or type body's; the body that follows
// is PL/SQL.
const triggerHeader =
  /^CREATE\s+(OR\s+REPLACE\s+)?TRIGGER\s+[\w$#."]+\s+(BEFORE|AFTER|INSTEAD\s+OF)\s+[\s\S]*?\bON\s+([\w$#."]+)(\s+REFERENCING(\s+(NEW|OLD)\s+AS\s+[\w$#]+)+)?(\s+FOR\s+EACH\s+ROW)?(\s+WHEN\s*\(((?:[^()]|\((?:[^()]|\([^()]*\))*\))*)\))?\s*(?=DECLARE\b|BEGIN\b|CALL\b)/i;
const routineHeader =
  /^CREATE\s+(OR\s+REPLACE\s+)?(PROCEDURE|FUNCTION)\s+[\w$#."]+\s*(\((?:[^()]|\([^()]*\))*\))?(\s*RETURN\s+[\w$#.%"]+)?(\s+AUTHID\s+(DEFINER|CURRENT_USER))?(\s+(DETERMINISTIC|PIPELINED|PARALLEL_ENABLE))*\s+(IS|AS)\b/i;
const bodyHeader = /^CREATE\s+(OR\s+REPLACE\s+)?(PACKAGE|TYPE)\s+BODY\s+[\w$#."]+\s+(IS|AS)\b/i;
const packageHeader = /^CREATE\s+(OR\s+REPLACE\s+)?PACKAGE\s+[\w$#."]+(\s+AUTHID\s+(DEFINER|CURRENT_USER))?\s+(IS|AS)\b/i;

// The pieces of a list at its top-level commas.
function commaSplit(text) {
  const pieces = [];
  let start = 0;
  for (let at = topLevel(text, ','); at; at = topLevel(text, ',', start)) {
    pieces.push(text.slice(start, at.at));
    start = at.at + 1;
  }
  pieces.push(text.slice(start));
  return pieces.map((p) => p.trim()).filter((p) => p);
}

// A type's header: an object type's attributes are parsed as a composite type's, its
// methods' signatures holding no SQL; a table or varray type's element type as the one
// attribute's.
const objectType =
  /^CREATE\s+(OR\s+REPLACE\s+)?TYPE\s+([\w$#."]+)(\s+FORCE)?(\s+AUTHID\s+\w+)?\s+(?:(?:AS|IS)\s+OBJECT|UNDER\s+[\w$#."]+)\s*\(/i;
const collectionType =
  /^CREATE\s+(OR\s+REPLACE\s+)?TYPE\s+([\w$#."]+)(\s+FORCE)?\s+(?:AS|IS)\s+(?:TABLE|VARRAY\s*\(\s*\d+\s*\)|VARYING\s+ARRAY\s*\(\s*\d+\s*\))\s+OF\s+([\s\S]+?)\s*;?\s*$/i;
const method = /^(MAP|ORDER|MEMBER|STATIC|CONSTRUCTOR|OVERRIDING|FINAL|INSTANTIABLE|NOT)\b/i;

function typeStatements(m, text) {
  const open = m[0].length - 1;
  let close = -1;
  for (let depth = 0, i = open; i < text.length && close < 0; ++i) {
    if (text[i] === "'") i = text.indexOf("'", i + 1);
    else if (text[i] === '(') ++depth;
    else if (text[i] === ')' && --depth === 0) close = i;
  }
  if (close < 0) return [text];
  const attributes = commaSplit(text.slice(open + 1, close)).filter((item) => !method.test(item));
  return attributes.length ? ['CREATE TYPE ' + m[2] + ' AS (' + attributes.join(', ') + ')'] : ['SELECT 1 FROM ' + m[2]];
}

function reshape(text) {
  let t = text.match(collectionType);
  if (t) return ['CREATE TYPE ' + t[2] + ' AS (element ' + t[4] + ')'];
  if ((t = text.match(objectType))) return typeStatements(t, text);
  if (/^\s*(DECLARE|BEGIN)\b/i.test(text) && /\bEND\s*;\s*$/i.test(text)) return plsqlStatements(text);
  let m = text.match(triggerHeader);
  if (m) {
    const out = ['SELECT 1 FROM ' + m[3]];
    if (m[9]) out.push('SELECT 1 FROM dual WHERE ' + m[9]);
    return out.concat(plsqlStatements(text.slice(m[0].length)));
  }
  if ((m = text.match(routineHeader))) return plsqlStatements(text.slice(m[0].length), true);
  if ((m = text.match(bodyHeader))) return plsqlStatements(text.slice(m[0].length), true);
  if ((m = text.match(packageHeader))) return plsqlStatements(text.slice(m[0].length), true);
  return [text];
}

// The texts go to the grammar as they are: no markers to name, no stand-in parts a
// text.
module.exports = grammarCheck({
  load,
  named: (text) => text,
  reshape,
  parse: (grammar, statement) => grammar.parse(statement, 'oracle'),
  part: (text) => [text],
});

if (require.main === module) runCheck(module.exports, 'ora_sql_check.js');
