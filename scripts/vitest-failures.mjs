// Prints the failed tests of a Vitest JSON report, one line each with the
// first line of the error, for the summary at the end of a test run.
import { readFileSync } from 'node:fs';
import { relative } from 'node:path';

const [file, project] = process.argv.slice(2);
let report;
try {
  report = JSON.parse(readFileSync(file, 'utf8'));
} catch {
  console.log(`${project}: no test report (the run stopped before its end)`);
  process.exit(0);
}
const lines = [];
for (const result of report.testResults ?? []) {
  const name = relative(process.cwd(), result.name);
  if (result.status === 'failed' && !(result.assertionResults ?? []).some((a) => a.status === 'failed')) {
    lines.push(`${project}: ${name}: ${(result.message ?? 'failed').split('\n')[0]}`);
  }
  for (const a of result.assertionResults ?? []) {
    if (a.status !== 'failed') continue;
    const first = (a.failureMessages?.[0] ?? '').split('\n')[0].slice(0, 240);
    lines.push(`${project}: ${name} > ${a.fullName}: ${first}`);
  }
}
const shown = lines.slice(0, 25);
if (lines.length > shown.length) shown.push(`${project}: ... and ${lines.length - shown.length} more`);
console.log(shown.join('\n'));
