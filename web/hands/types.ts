// Records produced by every hand-history reader.

export type HandFormat = 'pokerstars' | 'drivehud-xml' | 'drivehud-session';

export type PostKind = 'ante' | 'sb' | 'bb' | 'straddle' | 'dead-sb' | 'dead-bb' | 'sb+bb' | 'post';

export type ActionKind = 'fold' | 'check' | 'call' | 'bet' | 'raise';

export type StreetName = 'preflop' | 'flop' | 'turn' | 'river';

export type AwardKind = 'pot' | 'uncalled' | 'cashout';

/** Map keyed by screen name. Always created without a prototype, so any name is a safe key. */
export type NameMap<T> = Record<string, T>;

export interface HandSeat {
  seat: number;
  name: string;
  stack: number;
}

export interface HandPost {
  player: string;
  kind: PostKind;
  amount: number;
}

export interface StreetAction {
  player: string;
  kind: ActionKind;
  amount?: number;
  raiseTo?: number;
  allIn: boolean;
}

export interface HandStreet {
  name: StreetName;
  run: number;
  board: string[];
  actions: StreetAction[];
}

export interface HandShowdown {
  player: string;
  cards: string[] | null;
  description?: string;
}

export interface HandAward {
  player: string;
  amount: number;
  kind: AwardKind;
}

export interface HandTournament {
  id: string;
  buyIn?: string;
  level?: string;
}

export interface ParsedHand {
  format: HandFormat;
  site: string | null;
  handNumber: string;
  playedAt: string | null;
  game: string;
  smallBlind: number;
  bigBlind: number;
  ante: number;
  currency: string;
  tournament: HandTournament | null;
  tableName: string | null;
  maxSeats: number;
  buttonSeat: number;
  seats: HandSeat[];
  hero: string | null;
  heroCards: string[];
  knownCards: NameMap<string[]>;
  posts: HandPost[];
  streets: HandStreet[];
  showdowns: HandShowdown[];
  awards: HandAward[];
  totalPot: number;
  rake: number;
  board: string[];
  runBoards: string[][];
  rawText: string;
}

/** The players' part of a hand: who sat, who was the hero, what was posted, played, shown and won. */
export type HandPlay = Pick<
  ParsedHand,
  'seats' | 'hero' | 'heroCards' | 'knownCards' | 'posts' | 'streets' | 'showdowns' | 'awards'
>;
