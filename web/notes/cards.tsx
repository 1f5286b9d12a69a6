// Playing cards in a four-colour deck.

import { cn } from '@/ui/cn';

export const SUIT_SYMBOLS: ReadonlyMap<string, string> = new Map([
  ['s', '♠'],
  ['h', '♥'],
  ['d', '♦'],
  ['c', '♣'],
]);
export const SUIT_COLORS: ReadonlyMap<string, string> = new Map([
  ['h', '#AB3A3F'],
  ['d', '#265CBD'],
  ['c', '#27864D'],
  ['s', '#4B525E'],
]);
export const SUIT_NAMES: ReadonlyMap<string, string> = new Map([
  ['s', 'spades'],
  ['h', 'hearts'],
  ['d', 'diamonds'],
  ['c', 'clubs'],
]);
export const CARD_SIZES = { xs: 20, sm: 28, md: 34, lg: 38 } as const;
export type CardSize = keyof typeof CARD_SIZES;

const CARD_TEXT = '#F2F5FA';

/** Rank (upper-cased, "10" as T) and suit letter of a card text; an unknown suit is kept as written. */
export function splitCard(card: string): { rank: string; suit: string } {
  const text = card.trim();
  const suit = text.slice(-1);
  const rawRank = text.slice(0, -1);
  return { rank: rawRank === '10' ? 'T' : rawRank.toUpperCase(), suit };
}

export function cardFace(card: string): { rank: string; color: string; symbol: string; name: string } {
  const { rank, suit } = splitCard(card);
  const lower = suit.toLowerCase();
  return {
    rank,
    color: SUIT_COLORS.get(lower) ?? SUIT_COLORS.get('s')!,
    symbol: SUIT_SYMBOLS.get(lower) ?? suit,
    name: SUIT_NAMES.get(lower) ?? suit,
  };
}

export function PlayingCard({
  card,
  size = 'sm',
  className,
}: {
  card: string | null;
  size?: CardSize;
  className?: string;
}) {
  const h = CARD_SIZES[size] ?? CARD_SIZES.sm;
  const box = { height: h, width: Math.round(0.7 * h), borderRadius: Math.round(0.13 * h) };
  if (card === null) {
    return (
      <span
        role="img"
        aria-label="face-down card"
        className={cn('inline-block shrink-0', className)}
        style={{
          ...box,
          background: '#1A2A4A',
          border: '1px solid #2A3755',
          padding: 0.16 * h,
          boxSizing: 'border-box',
        }}
      >
        <span
          className="block h-full w-full"
          style={{ border: '1px solid rgba(45,125,246,0.47)', borderRadius: Math.round(0.06 * h) }}
        />
      </span>
    );
  }
  const face = cardFace(card);
  return (
    <span
      role="img"
      aria-label={`${face.rank} of ${face.name}`}
      title={`${face.rank}${face.symbol}`}
      className={cn('inline-flex shrink-0 select-none items-center justify-center font-bold leading-none', className)}
      style={{ ...box, background: face.color, color: CARD_TEXT, fontSize: 0.5 * h }}
    >
      {face.rank}
    </span>
  );
}

export function CardRow({
  cards,
  size = 'sm',
  className,
}: {
  cards: readonly (string | null)[];
  size?: CardSize;
  className?: string;
}) {
  return (
    <span className={cn('inline-flex gap-0.5', className)}>
      {cards.map((c, i) => (
        <PlayingCard key={i} card={c} size={size} />
      ))}
    </span>
  );
}

/** Card texts as small inline chips ("A♥"). */
export function InlineCards({ cards }: { cards: string | null | undefined }) {
  const list = (cards ?? '').split(/\s+/).filter((c) => c !== '');
  return (
    <span className="inline-flex gap-0.5">
      {list.map((c, i) => {
        const face = cardFace(c);
        return (
          <span
            key={i}
            title={c}
            className="rounded px-1 font-mono text-[11px] font-semibold leading-4"
            style={{ background: face.color, color: CARD_TEXT }}
          >
            {c.slice(0, -1)}
            {face.symbol}
          </span>
        );
      })}
    </span>
  );
}
