// The details tab of the hand replayer: seats, dealt cards, blinds, each street with its actions
// and equity, the runs and the winnings.

import type { ReactNode } from 'react';
import { CardRow } from '@/notes/cards';
import { NEUTRAL_COLOR, PLAYER_TYPE_BY_KEY } from '@/notes/vocab';
import type { ReplayFrames } from './frames';
import type { NameMap, ParsedHand, StreetAction } from './types';
import { has } from './util';
import type { KnownPlayer } from './HandReplayLoader';
import {
  REPLAYER_COLORS as C,
  blindsText,
  detailsStreets,
  notesCount,
  positionRank,
  runResults,
  shownCards,
  stackInBigBlinds,
  winnings,
} from './replay';

export interface HandDetailsProps {
  hand: ParsedHand;
  replay: ReplayFrames;
  positions: NameMap<string>;
  focusName: string | null;
  known: NameMap<KnownPlayer>;
  net: NameMap<number>;
  amt: (x: number) => string;
  who: (name: string) => string;
}

function Section({ title, right, children }: { title?: string; right?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-md p-3" style={{ background: C.panel2, border: `1px solid ${C.border}` }}>
      {(title || right) && (
        <div className="mb-2 flex items-center justify-between gap-2">
          {title && (
            <h3 className="whitespace-pre text-xs font-semibold tracking-wide" style={{ color: C.muted }}>
              {title}
            </h3>
          )}
          {right}
        </div>
      )}
      {children}
    </section>
  );
}

function readText(read: KnownPlayer): { text: string; color: string } {
  const type = read.type ? PLAYER_TYPE_BY_KEY.get(read.type) : undefined;
  const label = read.type ? (type?.label ?? read.type) : 'In notes';
  const color = read.type ? (type?.color ?? NEUTRAL_COLOR) : C.text;
  return { text: label + ' · ' + notesCount(read.notes), color };
}

export function HandDetails({ hand, replay, positions, focusName, known, net, amt, who }: HandDetailsProps) {
  const position = (name: string) => (has(positions, name) ? positions[name] : null);
  const seats = [...hand.seats].sort(
    (a, b) => positionRank(position(a.name)) - positionRank(position(b.name)) || a.seat - b.seat,
  );
  const inSeatOrder = [...hand.seats].sort((a, b) => a.seat - b.seat);
  const others = inSeatOrder
    .filter((s) => !(s.name === hand.hero && hand.heroCards.length > 0))
    .map((s) => ({ name: s.name, cards: shownCards(hand, s.name) }))
    .filter((x): x is { name: string; cards: string[] } => x.cards !== null);
  const streets = detailsStreets(hand, replay);
  const runs = runResults(hand);
  const won = winnings(hand);
  const nameColor = (name: string) => (name === hand.hero ? C.green : name === focusName ? C.link : null);

  const actionText = (a: StreetAction): ReactNode => {
    let verb: string;
    let color: string = C.text;
    let weight = 400;
    switch (a.kind) {
      case 'fold':
        verb = 'folds';
        color = C.muted;
        break;
      case 'check':
        verb = 'checks';
        color = C.muted;
        break;
      case 'call':
        verb = 'calls ' + amt(a.amount ?? 0);
        break;
      case 'bet':
        verb = 'bets ' + amt(a.amount ?? 0);
        weight = 600;
        break;
      default:
        verb = 'raises ' + amt(a.raiseTo ?? a.amount ?? 0);
        weight = 600;
        break;
    }
    return (
      <span style={{ color: nameColor(a.player) ?? color, fontWeight: weight }}>
        {who(a.player) + ' ' + verb}
        {a.allIn && <b>{' all-in'}</b>}
      </span>
    );
  };

  return (
    <div className="space-y-3 p-3 text-sm" data-testid="hand-details">
      <Section>
        <div className="overflow-x-auto">
          <table className="w-full whitespace-nowrap text-left text-xs">
            <tbody>
              {seats.map((s) => {
                const read = has(known, s.name) ? readText(known[s.name]) : null;
                const result = has(net, s.name) ? net[s.name] : 0;
                return (
                  <tr key={s.name} style={{ borderTop: `1px solid ${C.border}` }}>
                    <td className="py-1 pr-3" style={{ color: C.muted }}>
                      {position(s.name) ?? ''}
                    </td>
                    <td
                      className="py-1 pr-3"
                      style={{
                        fontWeight: s.name === hand.hero ? 700 : 400,
                        color: s.name === hand.hero ? C.green : s.name === focusName ? C.link : C.text,
                      }}
                    >
                      {s.name + (s.name === hand.hero ? ' (Hero)' : '')}
                    </td>
                    <td className="py-1 pr-3 tabular-nums">{amt(s.stack)}</td>
                    <td className="py-1 pr-3 tabular-nums" style={{ color: C.muted }}>
                      {stackInBigBlinds(s.stack, hand.bigBlind)}
                    </td>
                    <td className="py-1 pr-3" style={{ color: read?.color }}>
                      {read?.text ?? ''}
                    </td>
                    <td
                      className="py-1 text-right tabular-nums"
                      style={{ color: result > 0 ? C.green : result < 0 ? C.red : C.muted }}
                      data-testid="details-net"
                    >
                      {(result > 0 ? '+' : '') + amt(result)}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </Section>

      {(hand.heroCards.length > 0 || others.length > 0) && (
        <Section>
          <div className="flex flex-wrap items-center gap-x-5 gap-y-2">
            {hand.hero && hand.heroCards.length > 0 && (
              <span className="flex items-center gap-2">
                <span style={{ color: C.muted }}>{'Dealt to ' + who(hand.hero)}</span>
                <CardRow cards={hand.heroCards} size="md" />
              </span>
            )}
            {others.map((o) => (
              <span key={o.name} className="flex items-center gap-2">
                <span style={{ color: C.muted }}>{who(o.name)}</span>
                <CardRow cards={o.cards} size="sm" />
              </span>
            ))}
          </div>
        </Section>
      )}

      {hand.posts.length > 0 && replay.frames.length > 0 && (
        <Section title="BLINDS & ANTES">
          <p>{blindsText(replay.frames[0].narrative)}</p>
        </Section>
      )}

      {streets.map((s, i) => (
        <Section
          key={i}
          title={s.street.name.toUpperCase() + '  ' + amt(s.pot)}
          right={s.street.name !== 'preflop' && s.board.length > 0 ? <CardRow cards={s.board} size="sm" /> : undefined}
        >
          <div className="flex flex-wrap items-start gap-3">
            <div className="min-w-0 flex-1">
              <p>
                {s.actions.length === 0 ? (
                  <span style={{ color: C.muted }}>(no action)</span>
                ) : (
                  s.actions.map((a, k) => (
                    <span key={k}>
                      {k > 0 && ', '}
                      {actionText(a)}
                    </span>
                  ))
                )}
              </p>
              {s.uncalled.map((u, k) => (
                <p key={k} className="italic" style={{ color: C.muted }}>
                  {'Uncalled ' + amt(u.amount) + ' returned to ' + who(u.player)}
                </p>
              ))}
            </div>
            {s.equity && (
              <div
                className="rounded px-2 py-1 text-xs"
                style={{ border: `1px solid ${C.border}` }}
                data-testid="details-equity"
              >
                <div className="mb-0.5 font-semibold" style={{ color: C.muted }}>
                  Equity Win
                </div>
                {s.equity.map((e) => (
                  <div key={e.player} className="flex justify-between gap-3 tabular-nums">
                    <span>{who(e.player)}</span>
                    <span style={{ color: C.accent }}>{(e.share * 100).toFixed(1) + '%'}</span>
                  </div>
                ))}
              </div>
            )}
          </div>
        </Section>
      ))}

      {runs.length > 0 && (
        <Section title={'RAN IT ' + runs.length + ' TIMES'}>
          <div className="space-y-1">
            {runs.map((r) => (
              <div key={r.run} className="flex flex-wrap items-center gap-2">
                <span className="font-semibold">{'Run ' + r.run}</span>
                {r.winner !== null && r.amount !== null && <span>{who(r.winner) + ' wins ' + amt(r.amount)}</span>}
                <CardRow cards={r.board} size="sm" />
              </div>
            ))}
          </div>
        </Section>
      )}

      {(won.length > 0 || hand.totalPot > 0 || hand.rake > 0) && (
        <Section>
          {won.map((w) => (
            <p key={w.player}>
              <span style={{ color: nameColor(w.player) ?? C.text }}>{who(w.player)}</span>
              {' won '}
              <span style={{ color: C.green }}>{amt(w.amount)}</span>
            </p>
          ))}
          {(hand.totalPot > 0 || hand.rake > 0) && (
            <p className="mt-1 text-xs" style={{ color: C.muted }}>
              {'Total pot ' + amt(hand.totalPot) + (hand.rake > 0 ? ' · Rake ' + amt(hand.rake) : '')}
            </p>
          )}
        </Section>
      )}
    </div>
  );
}
