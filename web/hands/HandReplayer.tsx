// The hand replayer: a header with navigation, tabs and toggles, then the replay table with its
// controls, the details layout or the raw text.

import { useCallback, useEffect, useMemo, useReducer, useState } from 'react';
import type { CSSProperties, ReactNode } from 'react';
import { ChevronLeft, ChevronRight, Coins, Pause, Play, SkipBack, SkipForward } from 'lucide-react';
import { CARD_SIZES, PlayingCard } from '@/notes/cards';
import type { CardSize } from '@/notes/cards';
import { COLOR_LABEL_BY_KEY, NEUTRAL_COLOR, PLAYER_TYPE_BY_KEY } from '@/notes/vocab';
import { cn } from '@/ui/cn';
import { useIsMobile } from '@/ui/useIsMobile';
import { buildReplayFrames } from './frames';
import type { ReplayFrame, ReplayFrames } from './frames';
import { assignPositions } from './positions';
import { computeNetResults, normalizePlayerName } from './results';
import { FORMAT_LABELS, formatHandAmount, formatHandStakes } from './format';
import type { NameMap, ParsedHand } from './types';
import { dict, has } from './util';
import type { HandNav, KnownPlayer } from './HandReplayLoader';
import { RawHandText } from './RawHandText';
import { HandDetails } from './HandDetails';
import {
  AUTOPLAY_MS,
  BB_SETTING_KEY,
  READS_SETTING_KEY,
  REPLAYER_BUTTON_BG,
  REPLAYER_COLORS as C,
  STREET_LABELS,
  formatEquityBadge,
  frameEquity,
  moneyButtonLabel,
  notesCount,
  percent,
  playbackReducer,
  potBehind,
  readStoredToggle,
  replayKey,
  seatAnchor,
  seatsAroundTable,
  stackText,
  titleLine,
  towardsCentre,
  writeStoredToggle,
} from './replay';
import type { Anchor } from './replay';

export interface HandReplayerProps {
  hand: ParsedHand;
  focusName: string | null;
  knownPlayers?: ReadonlyMap<string, KnownPlayer>;
  nav: HandNav | null;
}

type Tab = 'replay' | 'details' | 'text';
const TABS: { key: Tab; label: string }[] = [
  { key: 'replay', label: 'Replay' },
  { key: 'details', label: 'Details' },
  { key: 'text', label: 'Text' },
];

type Amt = (x: number) => string;

function HeaderButton({
  active = false,
  children,
  ...rest
}: { active?: boolean; children: ReactNode } & React.ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type="button"
      {...rest}
      className="rounded px-2 py-1 text-xs font-medium disabled:cursor-default disabled:opacity-40"
      style={{ background: active ? C.accent : REPLAYER_BUTTON_BG, color: active ? '#FFFFFF' : C.text }}
    >
      {children}
    </button>
  );
}

export function HandReplayer({ hand, focusName, knownPlayers, nav }: HandReplayerProps) {
  const compact = useIsMobile();
  const [tab, setTab] = useState<Tab>('replay');
  const [bbSetting, setBbSetting] = useState(() => readStoredToggle(BB_SETTING_KEY, false));
  const [showReads, setShowReads] = useState(() => readStoredToggle(READS_SETTING_KEY, true));
  const inBigBlinds = bbSetting && hand.bigBlind > 0;
  const title = useMemo(() => titleLine(hand, formatHandStakes(hand)), [hand]);

  const positions = useMemo(() => assignPositions(hand), [hand]);
  const amt = useCallback<Amt>(
    (x) => formatHandAmount(x, { currency: hand.currency, bigBlind: hand.bigBlind, inBigBlinds }),
    [hand, inBigBlinds],
  );
  const who = useCallback(
    (name: string) => (name === hand.hero ? 'Hero' : has(positions, name) ? positions[name] : name),
    [hand, positions],
  );
  const replay = useMemo(() => buildReplayFrames(hand, { amt, who }), [hand, amt, who]);
  const last = replay.frames.length - 1;
  const net = useMemo(() => computeNetResults(hand).net, [hand]);
  const known = useMemo(() => {
    const out = dict<KnownPlayer>();
    if (!knownPlayers) return out;
    for (const s of hand.seats) {
      const entry = knownPlayers.get(normalizePlayerName(s.name));
      if (entry) out[s.name] = entry;
    }
    return out;
  }, [hand, knownPlayers]);

  const [playback, dispatch] = useReducer(playbackReducer, { index: 0, playing: false });
  const index = Math.min(playback.index, last);
  const frame = replay.frames[index];
  const seek = useCallback((to: number) => dispatch({ type: 'seek', to, last }), [last]);
  const togglePlay = useCallback(() => dispatch({ type: 'toggle', last }), [last]);

  useEffect(() => {
    if (!playback.playing) return;
    const timer = setInterval(() => dispatch({ type: 'tick', last }), AUTOPLAY_MS);
    return () => clearInterval(timer);
  }, [playback.playing, last]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = replayKey(e, tab === 'replay', nav !== null);
      if (!action) return;
      e.preventDefault();
      switch (action) {
        case 'prevHand':
          nav?.onPrev();
          break;
        case 'nextHand':
          nav?.onNext();
          break;
        case 'next':
          seek(index + 1);
          break;
        case 'prev':
          seek(index - 1);
          break;
        case 'first':
          seek(0);
          break;
        case 'last':
          seek(last);
          break;
        case 'play':
          togglePlay();
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tab, nav, index, last, seek, togglePlay]);

  const setBigBlinds = (on: boolean) => {
    setBbSetting(on);
    writeStoredToggle(BB_SETTING_KEY, on);
  };
  const toggleReads = () => {
    setShowReads(!showReads);
    writeStoredToggle(READS_SETTING_KEY, !showReads);
  };

  return (
    <div className="overflow-hidden rounded-md text-sm" style={{ background: C.bg, color: C.text }}>
      <div
        className="flex flex-wrap items-center gap-x-3 gap-y-2 px-3 py-2"
        style={{ background: C.panel, borderBottom: `1px solid ${C.border}` }}
      >
        <div className={compact ? 'w-full' : 'min-w-0 flex-1'}>
          <div
            className={compact ? 'font-semibold' : 'truncate font-semibold'}
            style={{ whiteSpace: compact ? 'pre-wrap' : 'pre' }}
            data-testid="hand-title"
            title={title}
          >
            {title}
          </div>
          <div className="text-xs" style={{ color: C.muted }}>
            {'Hand #' + hand.handNumber + ' · ' + FORMAT_LABELS[hand.format]}
          </div>
        </div>
        {nav && nav.count > 1 && (
          <div className="flex items-center gap-2">
            <HeaderButton title="Previous hand (PgUp / Ctrl+←)" disabled={nav.index <= 0} onClick={nav.onPrev}>
              ◀ Prev
            </HeaderButton>
            <span className="text-xs" style={{ color: C.muted }}>
              {'Hand ' + (nav.index + 1) + ' of ' + nav.count}
            </span>
            <HeaderButton title="Next hand (PgDn / Ctrl+→)" disabled={nav.index >= nav.count - 1} onClick={nav.onNext}>
              Next ▶
            </HeaderButton>
          </div>
        )}
        <div className="flex items-center gap-1" role="tablist">
          {TABS.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tab === t.key}
              onClick={() => setTab(t.key)}
              className="rounded px-2 py-1 text-xs font-medium"
              style={{
                background: tab === t.key ? C.accent : REPLAYER_BUTTON_BG,
                color: tab === t.key ? '#FFFFFF' : C.text,
              }}
            >
              {t.label}
            </button>
          ))}
        </div>
        <span className="h-5 w-px" style={{ background: C.border }} />
        <div className="flex items-center gap-1">
          {tab === 'replay' && (
            <HeaderButton
              active={showReads}
              aria-pressed={showReads}
              title="Show your reads on the players at the table"
              onClick={toggleReads}
            >
              Reads
            </HeaderButton>
          )}
          <HeaderButton active={!inBigBlinds} aria-pressed={!inBigBlinds} onClick={() => setBigBlinds(false)}>
            {moneyButtonLabel(hand)}
          </HeaderButton>
          {hand.bigBlind > 0 && (
            <HeaderButton active={inBigBlinds} aria-pressed={inBigBlinds} onClick={() => setBigBlinds(true)}>
              BB
            </HeaderButton>
          )}
        </div>
      </div>

      {tab === 'replay' && (
        <div>
          <div className="p-2 sm:p-3">
            <ReplayTable
              hand={hand}
              frame={frame}
              positions={positions}
              focusName={focusName}
              known={known}
              showReads={showReads}
              net={net}
              amt={amt}
              compact={compact}
              isLast={index >= last}
            />
          </div>
          <div
            title={frame.narrative}
            data-testid="replay-narrative"
            className={compact ? 'px-3 py-2 text-xs' : 'truncate px-3 py-2 text-sm'}
            style={{ background: C.panel2, borderTop: `1px solid ${C.border}` }}
          >
            {frame.narrative}
          </div>
          <ReplayControls
            replay={replay}
            index={index}
            last={last}
            street={frame.street}
            playing={playback.playing}
            seek={seek}
            togglePlay={togglePlay}
          />
        </div>
      )}
      {tab === 'details' && (
        <HandDetails
          hand={hand}
          replay={replay}
          positions={positions}
          focusName={focusName}
          known={known}
          net={net}
          amt={amt}
          who={who}
        />
      )}
      {tab === 'text' && (
        <div className="p-3">
          <RawHandText text={hand.rawText} dark />
        </div>
      )}
    </div>
  );
}

// ---------------------------------------------------------------------------
// Controls

function ReplayControls({
  replay,
  index,
  last,
  street,
  playing,
  seek,
  togglePlay,
}: {
  replay: ReplayFrames;
  index: number;
  last: number;
  street: ReplayFrame['street'];
  playing: boolean;
  seek: (i: number) => void;
  togglePlay: () => void;
}) {
  const iconButton = (label: string, onClick: () => void, icon: ReactNode) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="inline-flex h-8 w-8 items-center justify-center rounded"
      style={{ background: REPLAYER_BUTTON_BG, color: C.text }}
    >
      {icon}
    </button>
  );
  const streets = [
    ['FLOP', replay.streetStart.flop],
    ['TURN', replay.streetStart.turn],
    ['RIVER', replay.streetStart.river],
  ] as const;
  return (
    <div
      className="flex flex-wrap items-center gap-2 px-3 py-2"
      style={{ background: C.panel, borderTop: `1px solid ${C.border}` }}
    >
      <div className="flex items-center gap-1">
        {iconButton('First action (Home)', () => seek(0), <SkipBack className="h-4 w-4" />)}
        {iconButton('Previous action (←)', () => seek(index - 1), <ChevronLeft className="h-4 w-4" />)}
        {iconButton(
          'Play / pause (Space)',
          togglePlay,
          playing ? <Pause className="h-4 w-4" /> : <Play className="h-4 w-4" />,
        )}
        {iconButton('Next action (→)', () => seek(index + 1), <ChevronRight className="h-4 w-4" />)}
        {iconButton('Last action (End)', () => seek(last), <SkipForward className="h-4 w-4" />)}
      </div>
      <input
        type="range"
        aria-label="Replay position"
        min={0}
        max={last}
        step={1}
        value={index}
        onChange={(e) => seek(Number(e.target.value))}
        className="min-w-[120px] flex-1"
        style={{ accentColor: C.accent }}
      />
      <span className="text-xs tabular-nums" style={{ color: C.muted }} data-testid="replay-status">
        {STREET_LABELS[street] + ' · ' + (index + 1) + ' / ' + (last + 1)}
      </span>
      <div className="flex items-center gap-1">
        {streets.map(([label, at]) => (
          <button
            key={label}
            type="button"
            disabled={at === undefined}
            onClick={() => at !== undefined && seek(at)}
            className="rounded px-2 py-1 text-[11px] font-semibold disabled:cursor-default disabled:opacity-40"
            style={{ background: REPLAYER_BUTTON_BG, color: C.text }}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Table

export interface ReplayTableProps {
  hand: ParsedHand;
  frame: ReplayFrame;
  positions: NameMap<string>;
  focusName: string | null;
  known: NameMap<KnownPlayer>;
  showReads: boolean;
  net: NameMap<number>;
  amt: Amt;
  compact: boolean;
  isLast: boolean;
}

const at = (a: Anchor): CSSProperties => ({ left: percent(a.fx), top: percent(a.fy) });

// Half the widest compact plate (its name is cut at 64px): side seats on a narrow table are
// pulled in so that their plates stay whole.
const COMPACT_PLATE_HALF = 40;
const compactPlateLeft = (a: Anchor) =>
  `clamp(${COMPACT_PLATE_HALF}px, ${percent(a.fx)}, calc(100% - ${COMPACT_PLATE_HALF}px))`;
const plateAt = (a: Anchor, compact: boolean): CSSProperties =>
  compact ? { left: compactPlateLeft(a), top: percent(a.fy) } : at(a);

/**
 * A chip a fraction t of the way from a seat towards the centre. On a compact table it is
 * measured from where the plate really sits, and a seat level with the centre keeps it at
 * least `clear` pixels beside its plate's centre.
 */
function chipAt(a: Anchor, t: number, compact: boolean, clear: number): CSSProperties {
  const { fx, fy } = towardsCentre(a, t);
  if (!compact) return at({ fx, fy });
  const plate = compactPlateLeft(a);
  let left = `calc(${plate} * ${1 - t} + ${percent(0.5 * t)})`;
  if (Math.abs(a.fy - 0.5) < 0.2 && Math.abs(a.fx - 0.5) > 0.2) {
    left = a.fx > 0.5 ? `min(${left}, calc(${plate} - ${clear}px))` : `max(${left}, calc(${plate} + ${clear}px))`;
  }
  return { left, top: percent(fy) };
}

export function ReplayTable({
  hand,
  frame,
  positions,
  focusName,
  known,
  showReads,
  net,
  amt,
  compact,
  isLast,
}: ReplayTableProps) {
  const seats = seatsAroundTable(hand, focusName);
  const anchors = seats.map((_, k) => seatAnchor(k, seats.length));
  const equity = useMemo(() => frameEquity(hand, frame), [hand, frame]);
  const behind = potBehind(frame);
  const buttonAt = seats.findIndex((s) => s.seat === hand.buttonSeat);
  const box: CSSProperties = compact
    ? { aspectRatio: '4 / 3.4', maxWidth: 'calc(62vh * 4 / 3.4)' }
    : { aspectRatio: '16 / 9.6', maxWidth: 'calc(60vh * 16 / 9.6)', minHeight: 380 };
  return (
    <div className="relative mx-auto w-full" style={box} data-testid="replay-table">
      <div
        className="absolute rounded-[50%]"
        style={{ inset: '10% 7%', background: '#0B0E15', border: '2px solid #20283C' }}
      >
        <div
          className="absolute rounded-[50%]"
          style={{
            inset: '4%',
            background: 'radial-gradient(ellipse at center, #17654C 0%, #0F4D39 55%, #0A3528 100%)',
          }}
        />
      </div>
      <div
        className="absolute flex -translate-x-1/2 -translate-y-1/2 flex-col items-center gap-1"
        style={at({ fx: 0.5, fy: 0.5 })}
      >
        <div className="whitespace-nowrap text-sm font-semibold" data-testid="replay-pot">
          {'Pot\u00a0 ' + amt(frame.pot)}
        </div>
        <div
          className="flex items-center gap-1 text-xs"
          style={{ color: C.gold, visibility: behind > 0 ? 'visible' : 'hidden' }}
          data-testid="replay-pot-behind"
        >
          <Coins className="h-3.5 w-3.5" />
          {amt(behind)}
        </div>
        <div className="flex min-h-[28px] gap-1" data-testid="replay-board">
          {frame.board.map((c, i) => (
            <PlayingCard key={i} card={c} size={compact ? 'sm' : 'md'} />
          ))}
        </div>
      </div>
      {seats.map((s, k) => {
        const bet = has(frame.committed, s.name) ? frame.committed[s.name] : 0;
        if (bet <= 0) return null;
        return (
          <div
            key={'bet-' + s.name}
            className="absolute -translate-x-1/2 -translate-y-1/2 whitespace-nowrap rounded-full px-1.5 py-0.5 text-[11px] font-semibold"
            style={{
              ...chipAt(anchors[k], 0.34, compact, COMPACT_PLATE_HALF + 18),
              zIndex: 4,
              color: C.gold,
              background: 'rgba(10,14,26,0.7)',
            }}
          >
            {amt(bet)}
          </div>
        );
      })}
      {buttonAt >= 0 && (
        <div
          className={cn(
            'absolute flex -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full font-bold shadow',
            compact ? 'h-4 w-4 text-[9px]' : 'h-5 w-5 text-[10px]',
          )}
          style={{
            ...chipAt(anchors[buttonAt], 0.22, compact, COMPACT_PLATE_HALF + 12),
            zIndex: 4,
            background: '#FFFFFF',
            color: '#111111',
          }}
          data-testid="dealer-button"
        >
          D
        </div>
      )}
      {seats.map((s, k) => (
        <SeatPlate
          key={s.name}
          name={s.name}
          at={anchors[k]}
          hand={hand}
          frame={frame}
          position={has(positions, s.name) ? positions[s.name] : null}
          isFocus={focusName !== null && s.name === focusName}
          read={has(known, s.name) ? known[s.name] : null}
          showReads={showReads}
          equity={equity && has(equity, s.name) ? equity[s.name] : null}
          result={isLast ? (has(net, s.name) ? net[s.name] : 0) : null}
          amt={amt}
          compact={compact}
        />
      ))}
    </div>
  );
}

export interface SeatPlateProps {
  name: string;
  at: Anchor;
  hand: ParsedHand;
  frame: ReplayFrame;
  position: string | null;
  isFocus: boolean;
  read: KnownPlayer | null;
  showReads: boolean;
  equity: number | null;
  /** The net result on the last frame, else null. */
  result: number | null;
  amt: Amt;
  compact: boolean;
}

function typeEntry(read: KnownPlayer | null) {
  if (!read || !read.type) return null;
  return PLAYER_TYPE_BY_KEY.get(read.type) ?? { key: read.type, label: read.type, color: NEUTRAL_COLOR, hint: '' };
}

export function SeatPlate({
  name,
  at: anchor,
  hand,
  frame,
  position,
  isFocus,
  read,
  showReads,
  equity,
  result,
  amt,
  compact,
}: SeatPlateProps) {
  const isHero = name === hand.hero;
  const isActor = frame.actor === name;
  const folded = frame.folded.has(name);
  const type = typeEntry(read);
  const cards: (string | null)[] = has(frame.revealed, name)
    ? frame.revealed[name]
    : isHero && hand.heroCards.length > 0
      ? hand.heroCards
      : [null, null];
  const cardSize: CardSize = compact ? (isHero ? 'sm' : 'xs') : isHero ? 'lg' : 'sm';
  const label = isHero ? 'Hero' : position ? name + ' · ' + position : name;
  const nameColor = type ? type.color : isFocus ? C.link : C.text;
  const border = isActor ? C.accent : isFocus ? C.link : isHero ? C.accent2 : null;
  let below: ReactNode = null;
  if (result !== null && result > 0) below = <span style={{ color: C.green }}>{'+' + amt(result)}</span>;
  else if (result !== null && result < 0) below = <span style={{ color: C.red }}>{amt(result)}</span>;
  else if (has(frame.lastAction, name)) {
    below = <span style={{ color: C.muted }}>{frame.lastAction[name]}</span>;
  }
  // The plate itself sits on the anchor; the cards (and the read above them) rise from its top
  // edge and the last action hangs below it. The seat at the bottom centre holds its cards inside
  // the plate, beside the name, so that its bet and the button in front of it stay clear of them.
  const atBottom = anchor.fy > 0.85;
  const badge =
    equity === null ? null : (
      <span
        className={cn(
          'absolute whitespace-nowrap rounded px-1 text-[10px] font-bold',
          atBottom || !compact
            ? 'left-full top-1/2 ml-1 -translate-y-1/2'
            : 'bottom-full left-1/2 mb-0.5 -translate-x-1/2',
        )}
        style={{ background: C.accent, color: '#FFFFFF', zIndex: 2 }}
        data-testid="equity-badge"
      >
        {formatEquityBadge(equity)}
      </span>
    );
  const cardRow = (
    <div className="relative flex shrink-0 gap-0.5" data-testid="seat-cards">
      {cards.map((c, i) => (
        <PlayingCard key={i} card={c} size={cardSize} />
      ))}
      {!atBottom && badge}
    </div>
  );
  const readTag = showReads && !compact && !isHero ? <ReadTag read={read} /> : null;
  const nameAndStack = (
    <div className={atBottom ? 'text-left' : undefined}>
      <div
        className={
          compact ? 'max-w-[64px] truncate text-[10px] font-semibold' : 'max-w-[140px] truncate text-xs font-semibold'
        }
        style={{ color: nameColor }}
        title={label}
      >
        {label}
      </div>
      <div className={compact ? 'text-[10px]' : 'text-xs'} data-testid="seat-stack">
        {stackText(frame, name, amt)}
      </div>
    </div>
  );
  return (
    <div
      className="absolute -translate-x-1/2 -translate-y-1/2"
      style={{ ...plateAt(anchor, compact), zIndex: isActor ? 3 : 2, opacity: folded ? 0.42 : 1 }}
      data-testid="seat"
      data-name={name}
    >
      {atBottom ? (
        readTag && <div className="absolute bottom-full left-1/2 -translate-x-1/2">{readTag}</div>
      ) : (
        <div
          className="absolute bottom-full left-1/2 flex flex-col items-center"
          style={{ transform: `translate(-50%, ${Math.round(0.15 * CARD_SIZES[cardSize])}px)` }}
        >
          {readTag}
          {cardRow}
        </div>
      )}
      <div
        className={cn(
          'relative z-[1] text-center',
          compact ? 'min-w-[64px] rounded px-1.5 py-0.5' : 'min-w-[96px] rounded-md px-2 py-1',
          atBottom && 'flex items-center gap-2',
        )}
        style={{
          background: C.plate,
          border: border ? `2px solid ${border}` : `1px solid ${C.plateBorder}`,
        }}
      >
        {atBottom && cardRow}
        {nameAndStack}
        {atBottom && badge}
      </div>
      <div
        className={
          compact
            ? 'absolute left-1/2 top-full -translate-x-1/2 whitespace-nowrap text-[10px]'
            : 'absolute left-1/2 top-full mt-0.5 -translate-x-1/2 whitespace-nowrap text-[11px]'
        }
        data-testid="seat-below"
      >
        {below}
      </div>
    </div>
  );
}

function ReadTag({ read }: { read: KnownPlayer | null }) {
  if (!read) {
    return (
      <div
        className="mb-1 whitespace-nowrap rounded px-1.5 text-[10px]"
        style={{ background: C.plate, border: `1px solid ${C.plateBorder}`, color: C.muted }}
        title="Not in your notes"
      >
        No notes
      </div>
    );
  }
  const type = typeEntry(read);
  const typeLabel = type ? type.label : 'In notes';
  const dot = read.color ? COLOR_LABEL_BY_KEY.get(read.color) : undefined;
  const tooltip = read.tags.length > 0 ? typeLabel + ' · ' + read.tags.join(', ') : typeLabel;
  return (
    <div
      className="mb-1 flex items-center gap-1 whitespace-nowrap rounded px-1.5 text-[10px]"
      style={{ background: C.plate, border: `1px solid ${type ? type.color : C.plateBorder}`, color: C.text }}
      title={tooltip}
      data-testid="read-tag"
    >
      {dot && <span className="inline-block h-2 w-2 rounded-full" style={{ background: dot.hex }} />}
      <span style={{ color: type ? type.color : C.text }}>{typeLabel}</span>
      <span style={{ color: C.muted }}>{'· ' + notesCount(read.notes)}</span>
    </div>
  );
}
