// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Blob as NodeBlob } from 'node:buffer';
import type { ParsedHand } from './types';
import { parseHands } from './parseHands';
import { answerParse, HANDS_PER_MESSAGE, type ParseReply } from './parseMessages';
import { PARSE_FAILED, PARSE_TIMED_OUT, WORKER_MIN_SIZE, parseHandsInWorker, readHands } from './parseInWorker';
import six from './fixtures/six-handed.txt?raw';
import multi from './fixtures/multi-hand.txt?raw';
import twice from './fixtures/run-twice.txt?raw';
import tournament from './fixtures/tournament.txt?raw';
import handXml from './fixtures/hands.xml?raw';
import sessionXml from './fixtures/session.xml?raw';

type Behaviour = 'answer' | 'silent' | 'crash' | 'short';

/**
 * Stands in for the browser's worker: runs the worker's own handler and hands each reply back
 * as a structured-clone copy in a later task, as a real worker would.
 */
class FakeWorker {
  static made: FakeWorker[] = [];
  static behaviour: Behaviour = 'answer';
  onmessage: ((e: { data: ParseReply }) => void) | null = null;
  onerror: ((e: { message: string }) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  terminated = false;
  constructor(
    readonly url: URL,
    readonly options: WorkerOptions,
  ) {
    FakeWorker.made.push(this);
  }
  postMessage(source: string | Blob) {
    const behaviour = FakeWorker.behaviour;
    if (behaviour === 'silent') return;
    if (behaviour === 'crash') {
      setTimeout(() => this.onerror?.({ message: 'Uncaught RangeError: out of memory' }));
      return;
    }
    void answerParse(source, (reply) => {
      if (behaviour === 'short' && reply.kind === 'hands') return;
      const copy = structuredClone(reply);
      setTimeout(() => {
        if (!this.terminated) this.onmessage?.({ data: copy });
      });
    });
  }
  terminate() {
    this.terminated = true;
  }
}

beforeEach(() => {
  FakeWorker.made = [];
  FakeWorker.behaviour = 'answer';
  vi.stubGlobal('Worker', FakeWorker);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

/** Many hands, each with its own number, so that they take several messages. */
const many = (count: number) =>
  Array.from({ length: count }, (_, i) => six.replace('Hand #254000000001', `Hand #${900000 + i}`)).join('\n\n');

// Player names that are also names of Object's own members.
const oddNames = six.replaceAll('harbor_9', 'constructor').replaceAll('quietfern', '__proto__');

describe('reading hands in a worker', () => {
  it.each([
    ['a six-handed hand', six],
    ['several hands with junk between them', multi],
    ['a hand run twice', twice],
    ['a tournament hand', tournament],
    ['names that are also Object members', oddNames],
    ['more hands than one message holds', many(HANDS_PER_MESSAGE * 2 + 7)],
    ['hand XML, read on the page', handXml],
    ['session XML, read on the page', sessionXml],
    ['a text without hands', 'nothing here\n'],
  ])('gives what the page reader gives: %s', async (_, text) => {
    const expected = parseHands(text);
    expect(await parseHandsInWorker(text)).toStrictEqual(expected);
    expect(await parseHandsInWorker(new NodeBlob([text]) as unknown as Blob)).toStrictEqual(expected);
    expect(FakeWorker.made.every((w) => w.terminated && w.options.type === 'module')).toBe(true);
    expect(FakeWorker.made[0].url.pathname.endsWith('/parse.worker.ts')).toBe(true);
  });

  it('keeps names such as "constructor" as plain keys of the known cards', async () => {
    const [hand] = await parseHandsInWorker(oddNames);
    expect(Object.getPrototypeOf(hand.knownCards)).toBeNull();
    expect(hand.knownCards['__proto__']).toEqual(['Ah', 'Kd']);
    expect(hand.knownCards['constructor']).toBeUndefined();
  });

  it('sends hands in batches of a fixed size, in order', async () => {
    const replies: ParseReply[] = [];
    await answerParse(many(HANDS_PER_MESSAGE + 1), (r) => replies.push(r));
    expect(replies.map((r) => (r.kind === 'hands' ? r.hands.length : r.kind))).toEqual([HANDS_PER_MESSAGE, 1, 'done']);
    const numbers = replies.flatMap((r) => (r.kind === 'hands' ? r.hands.map((h: ParsedHand) => h.handNumber) : []));
    expect(numbers[0]).toBe('900000');
    expect(numbers.at(-1)).toBe(String(900000 + HANDS_PER_MESSAGE));
  });

  it.each([
    ['the worker fails', 'crash' as const, 'Uncaught RangeError: out of memory'],
    ['hands went missing on the way', 'short' as const, PARSE_FAILED],
    ['the worker never answers', 'silent' as const, PARSE_TIMED_OUT],
  ])('rejects and ends the worker when %s', async (_, behaviour, message) => {
    FakeWorker.behaviour = behaviour;
    await expect(parseHandsInWorker(six, { timeoutMs: 5 })).rejects.toThrow(message);
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  it('stops when the reading is called off', async () => {
    FakeWorker.behaviour = 'silent';
    const control = new AbortController();
    const reading = parseHandsInWorker(six, { signal: control.signal });
    control.abort(new Error('closed'));
    await expect(reading).rejects.toThrow('closed');
    expect(FakeWorker.made[0].terminated).toBe(true);
    await expect(parseHandsInWorker(six, { signal: control.signal })).rejects.toThrow('closed');
    expect(FakeWorker.made).toHaveLength(1);
  });

  it('reads small texts at once and larger ones in a worker', async () => {
    const small = six;
    const large = six + '\n' + ' '.repeat(WORKER_MIN_SIZE);
    expect(small.length).toBeLessThan(WORKER_MIN_SIZE);
    expect(await readHands(small)).toStrictEqual(parseHands(small));
    expect(await readHands(new NodeBlob([small]) as unknown as Blob)).toStrictEqual(parseHands(small));
    expect(FakeWorker.made).toHaveLength(0);
    expect(await readHands(large)).toStrictEqual(parseHands(large));
    expect(await readHands(new NodeBlob([large]) as unknown as Blob)).toStrictEqual(parseHands(large));
    expect(FakeWorker.made).toHaveLength(2);
  });
});
