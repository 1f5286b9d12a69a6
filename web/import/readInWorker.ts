// Reads a chosen file in the import worker, with a size check before reading
// and a time limit after which the worker is ended.
import { MAX_WORKBOOK_BYTES, WORKBOOK_TOO_LARGE, type AnalyzedWorkbook } from './workbook';

export const READ_TIMEOUT_MS = 30_000;
export const READ_TIMED_OUT = 'Reading the workbook took too long and was stopped.';

export async function readWorkbookFile(file: Blob, timeoutMs = READ_TIMEOUT_MS): Promise<AnalyzedWorkbook> {
  if (file.size > MAX_WORKBOOK_BYTES) throw new Error(WORKBOOK_TOO_LARGE);
  const bytes = await file.arrayBuffer();
  const worker = new Worker(new URL('./workbook.worker.ts', import.meta.url), { type: 'module' });
  try {
    return await new Promise<AnalyzedWorkbook>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(READ_TIMED_OUT)), timeoutMs);
      worker.onmessage = (e: MessageEvent<{ ok: boolean; result?: AnalyzedWorkbook; error?: string }>) => {
        clearTimeout(timer);
        if (e.data.ok && e.data.result) resolve(e.data.result);
        else reject(new Error(e.data.error ?? 'The workbook could not be read.'));
      };
      worker.onerror = (e) => {
        clearTimeout(timer);
        reject(new Error(e.message || 'The workbook could not be read.'));
      };
      worker.postMessage(bytes, [bytes]);
    });
  } finally {
    worker.terminate();
  }
}
