// Parses statement texts with an independent T-SQL grammar (node-sql-parser, dialect
// transactsql). Usage: node tsql_check.js <gaps file> <statements file>
// The statements file holds one text a line. ODBC markers ("?") become @p1, @p2, ...
// first: the grammar takes only named ones. The test programs reach the same check
// through tests/support/grammar_server.js, one node for a run's many checks.
//
// A text the grammar rejects is a fault unless the gaps file excuses it: each of its lines
// names one construct the grammar lacks and what takes its place (the form, and how it
// is applied, in tests/support/grammar_check.js). A stand-in holding ";" parts the text
// into statements that are each checked as a body's.
// Exit status 1 when any text is reported, 2 on a usage or set-up error (the grammar's
// package missing, a gaps line not of that form).
'use strict';
const { grammarCheck, nodeSqlParser, runCheck } = require('../../tests/support/grammar_check');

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

// The pieces of a list at its top-level commas (outside literals and parentheses).
function topLevelSplit(text) {
  const out = [];
  let depth = 0;
  let inLiteral = false;
  let current = '';
  for (const c of text) {
    if (c === "'") inLiteral = !inLiteral;
    if (!inLiteral) {
      if (c === '(') ++depth;
      else if (c === ')') --depth;
      else if (c === ',' && depth === 0) {
        out.push(current.trim());
        current = '';
        continue;
      }
    }
    current += c;
  }
  if (current.trim()) out.push(current.trim());
  return out;
}

// Procedure calls in the one form the grammar's EXEC takes: arguments by name, no
// OUTPUT, no return value. An argument given by position gets the name @a<n>, and the
// value each argument passes is still parsed. The ODBC call escape ("{? = call name(...)}")
// is unwrapped into the same form, and so is a procedure called by its name alone as the
// first statement of a batch (sp_configure '...', 1).
const callEscape = /^\{\s*(@p\d+\s*=\s*)?call\s+([\w.\[\]]+)\s*(?:\((.*)\))?\s*\}$/i;
const execStatement = /^EXEC(?:UTE)?\s+(@\w+\s*=\s*)?([\w.\[\]#]+)(?:\s+(.*))?$/i;
const bareProcedure = /^(sp_\w+)(?:\s+(.*))?$/i;

function execForm(name, args) {
  const named = topLevelSplit(args || '').map((a, i) => {
    a = a.replace(/\s+OUTPUT$/i, '');
    return /^@\w+\s*=/.test(a) ? a : '@a' + (i + 1) + ' = ' + a;
  });
  return 'EXEC ' + name + (named.length ? ' ' + named.join(', ') : '');
}

function callForm(text) {
  let m = text.match(callEscape);
  if (m) return execForm(m[2], m[3]);
  m = text.match(execStatement);
  if (m && !/^AS$/i.test(m[2])) return execForm(m[2], m[3]);
  m = text.match(bareProcedure);
  if (m) return execForm(m[1], m[2]);
  return text;
}

// Forms the grammar lacks, checked here instead so that the rest of the text still goes
// through it: the header of a procedure (its name, parameters and AS), of a function,
// of a trigger or of a view (its name and column list), whose body is then parsed (a
// procedure's statement by statement, so a gap excuses one statement, not the whole
// body).
const procedureHeader =
  /^(CREATE|ALTER)\s+PROCEDURE\s+(\w+|\[\w+\])\.(\w+|\[\w+\])(\s+@\w+\s+\w+(\s+PRECISION)?(\s*\(\s*\d+\s*\))?(\s*=\s*-?\w+)?(\s+OUTPUT)?(\s*,\s*@\w+\s+\w+(\s+PRECISION)?(\s*\(\s*\d+\s*\))?(\s*=\s*-?\w+)?(\s+OUTPUT)?)*)?(\s+WITH\s+EXECUTE\s+AS\s+\w+)?\s+AS\s+/i;

// A procedure body as plain statements: split at each ";" outside literals, then at the
// block words BEGIN (not BEGIN TRAN), END, ELSE and those of TRY and CATCH blocks; an IF's
// or a WHILE's condition is checked on its own, as the condition of "SELECT 1 WHERE", and
// its statement follows.
const statementStart =
  /\b(UPDATE|DELETE|INSERT|SELECT|SET|DECLARE|BEGIN|RETURN|OPEN|FETCH|CLOSE|DEALLOCATE|COMMIT|ROLLBACK|SAVE|RAISERROR|TRUNCATE|EXECUTE|EXEC)\b(?!\()/i;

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
  let close = null;
  for (const c of body) {
    if (close) {
      if (c === close) close = null;
    } else if (c === "'") {
      close = "'";
    } else if (c === '[') {
      close = ']';
    }
    if (c === ';' && !close) {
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
        out.push('SELECT 1 WHERE ' + (next < 0 ? rest : rest.slice(0, next)).trim());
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

const name = '(\\w+|\\[[^\\]]+\\])';
const viewHeader = new RegExp(
  '^CREATE\\s+VIEW\\s+' + name + '(\\.' + name + ')?\\s*(\\(\\s*' + name + '(\\s*,\\s*' + name + ')*\\s*\\))?\\s+AS\\s+',
  'i');

// A trigger body's statements follow one another without a semicolon: each is parted
// from the one before where a word that only starts a statement stands outside
// parentheses and literals (SET of a variable or session option, FETCH not of an
// OFFSET, INSERT, UPDATE and DELETE not of a cursor's FOR UPDATE nor UPDATE(column)),
// and at a SELECT that follows a statement other than a query, an INSERT's or a
// cursor's declaration.
// The comments of a body go first (the log keeps a line comment as a block comment),
// and its runs of blanks (its indentation) become one.
const bodyStatementWord =
  /^(DECLARE|IF|WHILE|RETURN|OPEN|CLOSE|DEALLOCATE|EXECUTE|EXEC|RAISERROR|SET(?=\s+(@|NOCOUNT\b|CONTEXT_INFO\b|XACT_ABORT\b))|FETCH|INSERT|UPDATE(?!\s*\()|DELETE)\b/i;

function partBodyStatements(piece) {
  const out = [];
  let depth = 0;
  let inLiteral = false;
  let start = 0;
  let previous = '';
  for (let i = 0; i < piece.length; ++i) {
    const c = piece[i];
    if (c === "'") inLiteral = !inLiteral;
    if (inLiteral) continue;
    if (c === '(') ++depth;
    else if (c === ')') --depth;
    else if (depth === 0 && /\w/.test(c) && (i === 0 || /\W/.test(piece[i - 1]))) {
      const word = piece.slice(i).match(/^\w+/)[0];
      const current = piece.slice(start, i).trim();
      const query = /^SELECT$/i.test(word) && !/^(SELECT|INSERT|WITH)\b/i.test(current) &&
        !/^DECLARE\s+\w+\s+CURSOR\b/i.test(current) && !/^(UNION|ALL|EXCEPT|INTERSECT)$/i.test(previous);
      const m = piece.slice(i).match(bodyStatementWord) || query;
      const follows = /^(FOR|OF|ROWS|ON)$/i.test(previous);
      if (m && i > start && !follows && current) {
        out.push(piece.slice(start, i).trim());
        start = i;
      }
      previous = word;
      i += word.length - 1;
    }
  }
  if (piece.slice(start).trim()) out.push(piece.slice(start).trim());
  return out;
}

function splitTriggerBody(body) {
  const plain = body.replace(/\/\*[\s\S]*?\*\//g, ' ').replace(/\s+/g, ' ');
  const out = [];
  for (const piece of splitStatements(plain)) {
    for (const part of partBodyStatements(piece)) out.push(...splitStatements(part));
  }
  return out;
}

function reshape(text) {
  const trigger = text.match(triggerHeader);
  if (trigger) return splitTriggerBody(text.slice(trigger[0].length));
  const view = text.match(viewHeader);
  if (view) return [text.slice(view[0].length)];
  const fn = text.match(functionHeader);
  if (fn) {
    const body = text.slice(fn[0].length);
    const returned = body.match(/^RETURN\s*\(([\s\S]*)\)\s*$/i);
    return returned ? [returned[1]] : splitStatements(body);
  }
  const header = text.match(procedureHeader);
  if (header) return splitStatements(text.slice(header[0].length));
  // A batch of several statements, as a procedure's body, and a statement under an IF.
  return (/^DECLARE\b/i.test(text) && text.includes(';')) || /^(IF|WHILE)\b/i.test(text) ? splitStatements(text) : [text];
}

module.exports = grammarCheck({
  load: nodeSqlParser('transactsql'),
  named,
  reshape,
  parse: (parser, statement) => parser.astify(callForm(statement), { database: 'transactsql' }),
  part: splitStatements,
});

if (require.main === module) runCheck(module.exports, 'tsql_check.js');
