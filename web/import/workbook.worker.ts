// Dedicated worker that reads an imported workbook. Only plain arrays and
// analyses leave it (structured clone).
import { readAndAnalyze } from './workbook';

self.onmessage = (e: MessageEvent<ArrayBuffer>) => {
  try {
    (self as unknown as Worker).postMessage({ ok: true, result: readAndAnalyze(new Uint8Array(e.data)) });
  } catch (err) {
    (self as unknown as Worker).postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) });
  }
};
