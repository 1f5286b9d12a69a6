// Searching 5,000 players with 50,000 notes for two letters, against one
// linear scan of the names in the same run. Prints medians and their ratio;
// asserts nothing about time.
import { it } from "vitest";
import { buildNotesRows, searchPlayers } from "../../web/notes/notesData";
import {
  POT_TYPES,
  type PlayerNoteRecord,
  type PlayerRecord,
} from "../../web/notes/vocab";

const PLAYERS = Number(process.env.QB_BENCH_PLAYERS ?? 5_000);
const NOTES = Number(process.env.QB_BENCH_NOTES ?? 50_000);
const ROUNDS = Number(process.env.QB_BENCH_ROUNDS ?? 30);
const QUERY = process.env.QB_BENCH_QUERY ?? "ra";
const FRAME_MS = 1000 / 60;

// xorshift32: the same data on every run
function generator(seed: number) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x / 0x1_0000_0000;
  };
}

const WORDS = [
  "limps",
  "shoves",
  "river",
  "check",
  "raise",
  "bluff",
  "calls",
  "wide",
  "tight",
  "overbet",
  "tilted",
  "station",
  "folds",
  "turn",
  "barrel",
  "donk",
];
const TAGS = [
  "Bluff",
  "Tilt",
  "Preflop",
  "Overbet",
  "Hero call",
  "Limps",
  "C-bet",
];
const LINES = [null, "X-B", "B-B-B", "XC-XR", "C-C"];
const LETTERS = "abcdefghijklmnopqrstuvwxyz";

function makeData() {
  const rnd = generator(20261218);
  const pick = <T>(list: readonly T[]) => list[Math.floor(rnd() * list.length)];
  const word = (n: number) =>
    Array.from({ length: n }, () => LETTERS[Math.floor(rnd() * 26)]).join("");
  const t = "2026-01-01T00:00:00.000Z";
  const players: PlayerRecord[] = Array.from({ length: PLAYERS }, (_, i) => ({
    id: `p${i}`,
    user_id: "u",
    name: `${word(4 + (i % 6))}${i}`,
    aliases: i % 5 === 0 ? [word(7)] : [],
    site_id: null,
    stake_id: null,
    player_type: null,
    color: null,
    tags: i % 3 === 0 ? [pick(TAGS)] : [],
    summary: i % 4 === 0 ? `${pick(WORDS)} ${pick(WORDS)}` : null,
    is_starred: i % 50 === 0,
    created_at: t,
    updated_at: t,
  }));
  const notes: PlayerNoteRecord[] = Array.from({ length: NOTES }, (_, i) => ({
    id: `n${i}`,
    user_id: "u",
    player_id: `p${Math.floor(rnd() * PLAYERS)}`,
    note_date: "2026-01-01",
    stake_id: null,
    tags: [pick(TAGS)],
    body: Array.from({ length: 8 + (i % 12) }, () => pick(WORDS)).join(" "),
    is_pinned: false,
    pot_type: rnd() < 0.5 ? pick(POT_TYPES).key : null,
    line: pick(LINES),
    created_at: t,
    updated_at: t,
  }));
  return { players, notes };
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn: () => unknown): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

it("player search", () => {
  const { players, notes } = makeData();
  const rows = buildNotesRows(players, notes, [], [], []);
  const names = players.map((p) => p.name);
  let sink = 0;
  // warm up both
  for (let i = 0; i < 3; i++) {
    sink += searchPlayers(rows, QUERY, "").results.length;
    sink += names.filter((n) => n.toLowerCase().includes(QUERY)).length;
  }
  const scan: number[] = [];
  const search: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    scan.push(
      time(
        () =>
          (sink += names.filter((n) => n.toLowerCase().includes(QUERY)).length),
      ),
    );
    search.push(
      time(() => (sink += searchPlayers(rows, QUERY, "").results.length)),
    );
  }
  const s = median(search);
  const b = median(scan);
  const found = searchPlayers(rows, QUERY, "").results.length;
  console.log(
    `notes search: ${PLAYERS} players, ${NOTES} notes, query "${QUERY}" (${found} found): ` +
      `search ${s.toFixed(2)} ms, name scan ${b.toFixed(2)} ms, search / scan = ${(s / b).toFixed(2)}x; ` +
      `per keystroke ${s < FRAME_MS ? "within" : "over"} one frame (${FRAME_MS.toFixed(1)} ms) [${sink > 0 ? "ok" : "-"}]`,
  );
});
