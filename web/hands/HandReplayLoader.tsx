// Shows one stored hand text in the replayer, or the text itself when no reader understands it.

import { Loader2 } from 'lucide-react';
import { useMemo } from 'react';
import { parseHands } from './parseHands';
import type { ParsedHand } from './types';
import { RawHandText } from './RawHandText';
import { HandReplayer } from './HandReplayer';

/** What the player's notes say about one opponent, looked up by normalised screen name. */
export interface KnownPlayer {
  name: string;
  type: string | null;
  color: string | null;
  tags: readonly string[];
  notes: number;
}

export interface HandNav {
  index: number;
  count: number;
  onPrev: () => void;
  onNext: () => void;
}

export interface HandReplayLoaderProps {
  rawText: string | null;
  loading: boolean;
  error: string | null;
  focusName: string | null;
  knownPlayers?: ReadonlyMap<string, KnownPlayer>;
  nav: HandNav | null;
}

export function firstHand(text: string): ParsedHand | null {
  try {
    return parseHands(text)[0] ?? null;
  } catch {
    return null;
  }
}

export function HandReplayLoader({ rawText, loading, error, focusName, knownPlayers, nav }: HandReplayLoaderProps) {
  const hand = useMemo(() => (rawText ? firstHand(rawText) : null), [rawText]);
  if (loading) {
    return (
      <p className="flex items-center gap-2 text-sm text-muted-foreground">
        <Loader2 className="h-4 w-4 animate-spin" />
        Loading hand…
      </p>
    );
  }
  if (error) return <p className="text-sm text-destructive">{error}</p>;
  if (!rawText) return null;
  if (!hand) {
    return (
      <div className="space-y-2">
        <p className="text-sm text-muted-foreground">
          This hand couldn't be parsed for the replayer — here is the original text.
        </p>
        <RawHandText text={rawText} />
      </div>
    );
  }
  return (
    <HandReplayer
      key={hand.format + ':' + hand.handNumber}
      hand={hand}
      focusName={focusName}
      knownPlayers={knownPlayers}
      nav={nav}
    />
  );
}
