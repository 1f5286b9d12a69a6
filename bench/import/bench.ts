// Workbook import benchmark, bundled and run under node by run.sh: a generated
// 20,000-row session workbook read, classified and extracted as the import
// worker does, against the spreadsheet library's plain read of the same bytes.
import { Worker } from 'node:worker_threads';
import * as XLSX from '@e965/xlsx';
import { readAndAnalyze } from '../../web/import/workbook';
import { extractSessionRows } from '../../web/import/matching';

const ROWS = Number(process.argv[2] ?? 20000);
const RUNS = Number(process.argv[3] ?? 5);

function makeWorkbook(): Uint8Array {
  const rows: unknown[][] = [['Date', 'Start BR', 'End BR', 'Hands', 'Duration', 'Game', 'Notes']];
  for (let i = 0; i < ROWS; i++) {
    rows.push([43000 + (i % 2000), 1000 + (i % 97), 1010 + (i % 89), 100 + (i % 400), 30 + (i % 300), i % 3 ? 'NLH' : 'PLO', i % 5 ? null : `note ${i}`]);
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), 'Sessions');
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
}

function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// The library's own read of the file, nothing more (its row count from the sheet's range).
function plainRead(bytes: Uint8Array): number {
  const book = XLSX.read(bytes, { type: 'array' });
  const range = XLSX.utils.decode_range(book.Sheets[book.SheetNames[0]]['!ref'] ?? 'A1');
  return range.e.r - range.s.r;
}

function importRead(bytes: Uint8Array): number {
  const { workbook, analyses } = readAndAnalyze(bytes);
  const a = analyses[0];
  return extractSessionRows(workbook.sheets[0], a.columnMappings, a.durationUnit, workbook.date1904).length;
}

// The import runs in a worker and sends plain arrays back: time the round
// trip through a worker thread, structured clone included.
function inWorker(bytes: Uint8Array): Promise<number> {
  return new Promise((resolve, reject) => {
    const w = new Worker(new URL(import.meta.url), { workerData: { bytes }, argv: ['worker'] });
    w.once('message', (n: number) => {
      void w.terminate();
      resolve(n);
    });
    w.once('error', reject);
  });
}

async function main() {
  if (process.argv[2] === 'worker') {
    const { parentPort, workerData } = await import('node:worker_threads');
    const { workbook, analyses } = readAndAnalyze(workerData.bytes as Uint8Array);
    const rows = extractSessionRows(workbook.sheets[0], analyses[0].columnMappings, analyses[0].durationUnit, workbook.date1904);
    parentPort!.postMessage(structuredClone(rows).length);
    return;
  }
  const bytes = makeWorkbook();
  const plain: number[] = [];
  const ours: number[] = [];
  const worker: number[] = [];
  for (let r = 0; r < RUNS; r++) {
    let t = performance.now();
    const a = plainRead(bytes);
    plain.push(performance.now() - t);
    t = performance.now();
    const b = importRead(bytes);
    ours.push(performance.now() - t);
    t = performance.now();
    const c = await inWorker(bytes);
    worker.push(performance.now() - t);
    if (a !== ROWS || b !== ROWS || c !== ROWS) throw new Error(`row counts differ: ${a} ${b} ${c}`);
  }
  const p = median(plain);
  console.log(`import: ${ROWS} rows, ${(bytes.length / 1e6).toFixed(2)} MB, median of ${RUNS}`);
  console.log(`import: plain library read ${p.toFixed(0)} ms; read + classify + extract ${median(ours).toFixed(0)} ms; same in a worker ${median(worker).toFixed(0)} ms`);
  console.log(`import: read + classify + extract / plain read = ${(median(ours) / p).toFixed(2)}x; in a worker = ${(median(worker) / p).toFixed(2)}x`);
}

void main();
