// Reads hand histories without holding up the page: a small text is parsed at once, a larger
// one (or file) in a dedicated worker, with a time limit after which the worker is ended.

import type { ParsedHand } from './types';
import { parseHands } from './parseHands';
import type { ParseReply } from './parseMessages';
import { copyDict } from './util';

/** Texts of at least this many characters (files of this many bytes) are read in a worker. */
export const WORKER_MIN_SIZE = 100_000;
export const PARSE_TIMEOUT_MS = 120_000;
export const PARSE_TIMED_OUT = 'Reading the hand history took too long and was stopped.';
export const PARSE_FAILED = 'The hand history could not be read.';

export interface ReadHandsOptions {
  /** Ends the reading (and the worker); the promise then rejects with the signal's reason. */
  signal?: AbortSignal;
  timeoutMs?: number;
}

/** Every hand in a pasted text or a chosen file, as `parseHands` gives them. */
export async function readHands(source: string | Blob, options: ReadHandsOptions = {}): Promise<ParsedHand[]> {
  const size = typeof source === 'string' ? source.length : source.size;
  if (size >= WORKER_MIN_SIZE) return parseHandsInWorker(source, options);
  const text = typeof source === 'string' ? source : await source.text();
  options.signal?.throwIfAborted();
  return parseHands(text);
}

export async function parseHandsInWorker(
  source: string | Blob,
  { signal, timeoutMs = PARSE_TIMEOUT_MS }: ReadHandsOptions = {},
): Promise<ParsedHand[]> {
  signal?.throwIfAborted();
  const worker = new Worker(new URL('./parse.worker.ts', import.meta.url), { type: 'module' });
  let stop = () => {};
  try {
    const answer = await new Promise<ParsedHand[] | 'xml'>((resolve, reject) => {
      const hands: ParsedHand[] = [];
      const timer = setTimeout(() => reject(new Error(PARSE_TIMED_OUT)), timeoutMs);
      const onAbort = () => reject(signal?.reason ?? new Error('Aborted'));
      signal?.addEventListener('abort', onAbort);
      stop = () => {
        clearTimeout(timer);
        signal?.removeEventListener('abort', onAbort);
      };
      worker.onmessage = (e: MessageEvent<ParseReply>) => {
        const reply = e.data;
        if (reply.kind === 'hands') {
          for (const hand of reply.hands) {
            // A copy made by structured clone has a prototype again; names such as
            // "constructor" must stay plain keys, as in the map the parser made.
            hand.knownCards = copyDict(hand.knownCards);
            hands.push(hand);
          }
        } else if (reply.kind === 'done') {
          if (reply.count === hands.length) resolve(hands);
          else reject(new Error(PARSE_FAILED));
        } else if (reply.kind === 'xml') {
          resolve('xml');
        } else {
          reject(new Error(reply.error || PARSE_FAILED));
        }
      };
      worker.onerror = (e) => reject(new Error(e.message || PARSE_FAILED));
      worker.onmessageerror = () => reject(new Error(PARSE_FAILED));
      worker.postMessage(source);
    });
    if (answer !== 'xml') return answer;
  } finally {
    stop();
    worker.terminate();
  }
  // XML is read with the document parser, which only the page has.
  const text = typeof source === 'string' ? source : await source.text();
  signal?.throwIfAborted();
  return parseHands(text);
}
