// Parses statement texts with an independent T-SQL grammar (node-sql-parser, dialect
// transactsql). Usage: node tsql_check.js <gaps file> <statements file>
// The statements file holds one text a line. ODBC markers ("?") become @p1, @p2, ...
// first: the grammar takes only named ones. A text the grammar rejects is reported
// unless a line of the gaps file (a regular expression, then " # " and why) matches it.
// Exit status 1 when any is reported, 2 on a usage or set-up error.
'use strict';
const fs = require('fs');

let Parser;
try {
  ({ Parser } = require('node-sql-parser'));
} catch (e) {
  console.error('node-sql-parser is not installed (scripts/deps installs it): ' + e.message);
  process.exit(2);
}
if (process.argv.length !== 4) {
  console.error('usage: node tsql_check.js <gaps file> <statements file>');
  process.exit(2);
}

const gaps = fs.readFileSync(process.argv[2], 'utf8').split('\n')
  .map((l) => l.trim())
  .filter((l) => l && !l.startsWith('#'))
  .map((l) => new RegExp(l.split(' # ')[0].trim(), 'i'));

// "?" outside string literals, quoted and bracketed names becomes @p<n>.
function named(sql) {
  let out = '';
  let n = 0;
  let close = null;
  for (const c of sql) {
    if (close) {
      if (c === close) close = null;
      out += c;
    } else if (c === "'" || c === '"') {
      close = c;
      out += c;
    } else if (c === '[') {
      close = ']';
      out += c;
    } else if (c === '?') {
      out += '@p' + ++n;
    } else {
      out += c;
    }
  }
  return out;
}

// Forms the grammar lacks, checked here instead so that the rest of the text still goes
// through it: the ODBC call escape, and the header of a procedure (its name, parameters
// and AS) or of a view (its name and column list), whose body is then parsed (a
// procedure's statement by statement, so a gap excuses one statement, not the whole
// body). Clauses the grammar does not know ("WITH FILLFACTOR = n", a filegroup
// "ON [name]", the lock hints "WITH (tablockx, holdlock)") are taken out first, and the
// type names it lacks become their T-SQL synonyms (SYSNAME after a name is NVARCHAR(128), DOUBLE
// PRECISION is FLOAT).
const callEscape = /^\{\s*(@p\d+\s*=\s*)?call\s+[\w.\[\]]+\s*(\(\s*((@p\d+|-?\d+)\s*(,\s*(@p\d+|-?\d+)\s*)*)?\))?\s*\}$/i;
const procedureHeader =
  /^(CREATE|ALTER)\s+PROCEDURE\s+(\w+|\[\w+\])\.(\w+|\[\w+\])(\s+@\w+\s+\w+(\s*\(\s*\d+\s*\))?(\s*=\s*-?\w+)?(\s+OUTPUT)?(\s*,\s*@\w+\s+\w+(\s*\(\s*\d+\s*\))?(\s*=\s*-?\w+)?(\s+OUTPUT)?)*)?(\s+WITH\s+EXECUTE\s+AS\s+\w+)?\s+AS\s+/i;

// A procedure body as plain statements: split at each ";" outside literals, then at the
// block words BEGIN (not BEGIN TRAN), END, ELSE and those of TRY and CATCH blocks; an IF's or a WHILE's condition is
// checked on its own as "IF <condition> SELECT 1" and its statement follows.
const statementStart = /\b(UPDATE|DELETE|INSERT|SELECT|SET|DECLARE|BEGIN|RETURN|OPEN|FETCH|CLOSE|DEALLOCATE|COMMIT|EXECUTE|EXEC)\b/i;

// Where the statement after a condition starts: the first statement word that stands
// outside parentheses, so that a subquery of the condition stays in it; -1 when none.
function statementOutsideParentheses(text) {
  let depth = 0;
  let inLiteral = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === "'") inLiteral = !inLiteral;
    if (inLiteral) continue;
    if (c === '(') ++depth;
    else if (c === ')') --depth;
    else if (depth === 0 && (i === 0 || /\W/.test(text[i - 1]))) {
      const m = text.slice(i).match(statementStart);
      if (m && m.index === 0) return i;
    }
  }
  return -1;
}

function splitStatements(body) {
  const pieces = [];
  let current = '';
  let inLiteral = false;
  for (const c of body) {
    if (c === "'") inLiteral = !inLiteral;
    if (c === ';' && !inLiteral) {
      pieces.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  pieces.push(current);
  const out = [];
  for (const piece of pieces) {
    for (let part of piece.split(/\b(?:ELSE|END(?:\s+(?:TRY|CATCH))?|BEGIN(?:\s+(?:TRY|CATCH)|(?!\s+TRAN\b)))\b/i)) {
      part = part.trim();
      while (/^(IF|WHILE)\b/i.test(part)) {
        const rest = part.slice(part.match(/^\w+/)[0].length);
        const next = statementOutsideParentheses(rest);
        out.push('IF ' + (next < 0 ? rest : rest.slice(0, next)).trim() + ' SELECT 1');
        part = next < 0 ? '' : rest.slice(next).trim();
      }
      if (part) out.push(part);
    }
  }
  return out;
}

// A function's header: its name, parameters and return type; a table function's body is
// the SELECT it returns, a scalar one's its statements.
const functionHeader =
  /^CREATE\s+FUNCTION\s+\w+\.\w+\s*\((?:[^()]|\([^()]*\))*\)\s+RETURNS\s+(TABLE|\w+(\s*\(\s*\d+\s*\))?)\s+AS\s+/i;

// A trigger's header: its name, table (or view) and events, FOR or INSTEAD OF; its body is
// checked statement by statement.
const triggerHeader =
  /^(CREATE|ALTER)\s+TRIGGER\s+\w+(\.\w+)?\s+ON\s+[\w.\[\]]+\s+(FOR|INSTEAD\s+OF)\s+(INSERT|UPDATE|DELETE)(\s*,\s*(INSERT|UPDATE|DELETE))*\s+AS\s+/i;

const viewHeader = /^CREATE\s+VIEW\s+\w+(\.\w+)?\s*(\(\s*\w+(\s*,\s*\w+)*\s*\))?\s+AS\s+/i;

function reshape(text) {
  text = text.replace(/\s+WITH\s+FILLFACTOR\s*=\s*\d+/gi, '').replace(/\s+ON\s+\[\w+\](?!\.)/gi, '');
  text = text.replace(/\s+WITH\s*\(\s*(tablockx|holdlock)(\s*,\s*(tablockx|holdlock))*\s*\)/gi, '');
  text = text.replace(/(?<=[\w@]\s+)SYSNAME\b/gi, 'NVARCHAR(128)').replace(/\bDOUBLE\s+PRECISION\b/gi, 'FLOAT');
  const trigger = text.match(triggerHeader);
  if (trigger) return splitStatements(text.slice(trigger[0].length));
  const view = text.match(viewHeader);
  if (view) return [text.slice(view[0].length)];
  if (callEscape.test(text)) return [];
  const fn = text.match(functionHeader);
  if (fn) {
    const body = text.slice(fn[0].length);
    const returned = body.match(/^RETURN\s*\(([\s\S]*)\)\s*$/i);
    return returned ? [returned[1]] : splitStatements(body);
  }
  const header = text.match(procedureHeader);
  if (header) return splitStatements(text.slice(header[0].length));
  // A batch of several statements, as a procedure's body.
  return /^DECLARE\b/i.test(text) && text.includes(';') ? splitStatements(text) : [text];
}

const parser = new Parser();
let reported = 0;
const seen = new Set();
for (const sql of fs.readFileSync(process.argv[3], 'utf8').split('\n')) {
  if (!sql.trim() || seen.has(sql)) continue;
  seen.add(sql);
  const text = named(sql);
  for (const statement of reshape(text)) {
    try {
      parser.astify(statement, { database: 'transactsql' });
    } catch (e) {
      // A gap is one line: a text's line breaks (trigger bodies) count as blanks there.
      const oneLine = statement.replace(/[\r\n]/g, ' ');
      if (gaps.some((g) => g.test(statement) || g.test(oneLine))) continue;
      ++reported;
      const where = statement === text ? '' : '\n  in: ' + text;
      console.log('rejected: ' + statement + where + '\n  ' + String(e.message).split('\n')[0].slice(0, 200));
    }
  }
}
process.exit(reported ? 1 : 0);
