// Hand-history benchmark, bundled and run under node by run.sh.
//
//   node bench.mjs generate <file> <hands>   write a text file of generated hands
//   node bench.mjs parse <file>              read it back; hands per second, and a line-split baseline
//   node bench.mjs eval <count> <seed>       seven-card evaluations per second on seeded random hands

import { readFileSync, writeFileSync } from 'node:fs';
import { parseHands } from '../../web/hands/parseHands';
import { evaluateSeven } from '../../web/hands/evaluator';
// xorshift32: the native reference uses the same generator, so both score the same hands.
import { xorshift32 } from '../../web/hands/fixtures/reference';

const RANKS = '23456789TJQKA';
const SUITS = 'cdhs';
const NAMES = ['ashgrove', 'Bell Tower', 'cinder_7', 'Dapple', 'eastwick', 'fenmoor', 'Gull', 'harrow99', 'ivy.lane'];

function generate(file: string, count: number) {
  const next = xorshift32(2026);
  const pick = (n: number) => next() % n;
  const deck = Array.from({ length: 52 }, (_, i) => RANKS[i >> 2] + SUITS[i & 3]);
  const out: string[] = ['Generated hands for the parser benchmark', ''];
  for (let h = 0; h < count; h++) {
    for (let k = 0; k < 17; k++) {
      const i = k + pick(52 - k);
      [deck[k], deck[i]] = [deck[i], deck[k]];
    }
    const n = 2 + pick(5);
    const button = 1 + pick(n);
    const offset = pick(NAMES.length);
    const players = Array.from({ length: n }, (_, i) => NAMES[(offset + i) % NAMES.length]);
    const stacks = players.map(() => 50 + pick(20000) / 100);
    const sb = players[button % n];
    const bb = players[(button + 1) % n];
    const hour = pick(24);
    out.push(
      `PokerStars Hand #${300000000000 + h}: Hold'em No Limit ($0.50/$1.00 USD) - 2026/${String(1 + pick(12)).padStart(2, '0')}/${String(1 + pick(28)).padStart(2, '0')} ${hour}:${String(pick(60)).padStart(2, '0')}:00 ET`,
      `Table 'Bench ${pick(500)}' 6-max Seat #${button} is the button`,
      ...players.map((p, i) => `Seat ${i + 1}: ${p} ($${stacks[i].toFixed(2)} in chips)`),
      `${sb}: posts small blind $0.50`,
      `${bb}: posts big blind $1`,
      '*** HOLE CARDS ***',
      `Dealt to ${players[0]} [${deck[0]} ${deck[1]}]`,
    );
    const opener = players[(button + 2) % n];
    out.push(`${opener}: raises $2 to $3`);
    for (const p of players) if (p !== opener && p !== bb) out.push(`${p}: folds`);
    out.push(`${bb}: calls $2`);
    out.push(`*** FLOP *** [${deck[4]} ${deck[5]} ${deck[6]}]`, `${bb}: checks`, `${opener}: bets $4`, `${bb}: calls $4`);
    out.push(`*** TURN *** [${deck[4]} ${deck[5]} ${deck[6]}] [${deck[7]}]`, `${bb}: checks`, `${opener}: checks`);
    out.push(`*** RIVER *** [${deck[4]} ${deck[5]} ${deck[6]} ${deck[7]}] [${deck[8]}]`, `${bb}: bets $10`, `${opener}: raises $20 to $30`, `${bb}: folds`);
    out.push('Uncalled bet ($20) returned to ' + opener, `${opener} collected $27.50 from pot`, `${opener}: doesn't show hand`);
    out.push('*** SUMMARY ***', 'Total pot $28.50 | Rake $1', `Board [${deck.slice(4, 9).join(' ')}]`);
    players.forEach((p, i) => {
      const role = p === sb ? ' (small blind)' : p === bb ? ' (big blind)' : '';
      out.push(p === opener ? `Seat ${i + 1}: ${p}${role} collected ($27.50)` : `Seat ${i + 1}: ${p}${role} folded`);
    });
    out.push('', '');
  }
  writeFileSync(file, out.join('\n'));
}

function parse(file: string) {
  const text = readFileSync(file, 'utf8');
  // Baseline: the least any reader must do, splitting the text into lines.
  let t0 = performance.now();
  let lines = 0;
  for (let r = 0; r < 5; r++) lines = text.split(/\r\n?|\n/).length;
  const splitMs = (performance.now() - t0) / 5;
  parseHands(text.slice(0, 200_000)); // warm-up
  t0 = performance.now();
  const hands = parseHands(text);
  const parseMs = performance.now() - t0;
  const perSecond = hands.length / (parseMs / 1000);
  console.log(`parse: ${hands.length} hands (${lines} lines, ${(text.length / 1e6).toFixed(1)} MB) in ${parseMs.toFixed(0)} ms`);
  console.log(`parse: ${Math.round(perSecond).toLocaleString('en-US')} hands/s, ${(text.length / 1e6 / (parseMs / 1000)).toFixed(1)} MB/s`);
  console.log(`parse: ${(parseMs / splitMs).toFixed(1)}x the time of splitting the text into lines (${splitMs.toFixed(1)} ms)`);
}

function evaluate(count: number, seed: number) {
  const next = xorshift32(seed);
  const hands = new Uint8Array(count * 7);
  const deck = new Uint8Array(52);
  for (let i = 0; i < 52; i++) deck[i] = i;
  for (let h = 0; h < count; h++) {
    for (let k = 0; k < 7; k++) {
      const i = k + (next() % (52 - k));
      const t = deck[k];
      deck[k] = deck[i];
      deck[i] = t;
      hands[h * 7 + k] = deck[k];
    }
  }
  const seven = new Int32Array(7);
  const run = (n: number) => {
    let sum = 0;
    for (let h = 0; h < n; h++) {
      const base = h * 7;
      for (let k = 0; k < 7; k++) seven[k] = hands[base + k];
      sum = (sum + evaluateSeven(seven)) % 4294967296;
    }
    return sum;
  };
  run(Math.min(count, 200_000)); // warm-up
  const t0 = performance.now();
  const checksum = run(count);
  const ms = performance.now() - t0;
  console.log(`eval-ts: ${count} evaluations in ${ms.toFixed(0)} ms, ${Math.round(count / (ms / 1000))} per second, checksum ${checksum}`);
}

const [command, a, b] = process.argv.slice(2);
if (command === 'generate') generate(a, Number(b));
else if (command === 'parse') parse(a);
else if (command === 'eval') evaluate(Number(a), Number(b));
else {
  console.error('usage: bench.mjs generate <file> <hands> | parse <file> | eval <count> <seed>');
  process.exit(2);
}
