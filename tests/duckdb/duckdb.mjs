// A stand-in for the DuckDB shell's "duckdb -csv -c SQL" on DuckDB's Node
// client: the query's rows as CSV, a header line first.
import { DuckDBInstance } from '@duckdb/node-api';

const args = process.argv.slice(2);
if (args.length !== 3 || args[0] !== '-csv' || args[1] !== '-c') {
  process.stderr.write('usage: duckdb.mjs -csv -c SQL\n');
  process.exit(2);
}
const field = (v) => {
  if (v === null || v === undefined) return '';
  const s = String(v);
  return /[",\r\n]/.test(s) ? '"' + s.replaceAll('"', '""') + '"' : s;
};
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
const reader = await connection.runAndReadAll(args[2]);
const lines = [reader.columnNames().map(field).join(',')];
for (const row of reader.getRows()) lines.push(row.map(field).join(','));
process.stdout.write(lines.join('\n') + '\n');
